#pragma once

#include "tandril/geometry.h"
#include "tandril/paths.h"
#include "tandril/properties.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace vr {

/// The tag that values of a type are stored with. Specialise it for a record of your own.
template <class T>
struct PropertyTagOf_t;

#define VR_PROPERTY_TYPE(Type, tag)                                                                \
    template <>                                                                                    \
    struct PropertyTagOf_t<Type> : std::integral_constant<PropertyTypeTag, tag> {}

VR_PROPERTY_TYPE(float, k_unFloatPropertyTag);
VR_PROPERTY_TYPE(int32_t, k_unInt32PropertyTag);
VR_PROPERTY_TYPE(uint64_t, k_unUint64PropertyTag);
VR_PROPERTY_TYPE(bool, k_unBoolPropertyTag);
VR_PROPERTY_TYPE(double, k_unDoublePropertyTag);
VR_PROPERTY_TYPE(HmdMatrix34_t, k_unHmdMatrix34PropertyTag);
VR_PROPERTY_TYPE(HmdMatrix44_t, k_unHmdMatrix44PropertyTag);
VR_PROPERTY_TYPE(HmdVector2_t, k_unHmdVector2PropertyTag);
VR_PROPERTY_TYPE(HmdVector3_t, k_unHmdVector3PropertyTag);
VR_PROPERTY_TYPE(HmdVector4_t, k_unHmdVector4PropertyTag);
VR_PROPERTY_TYPE(HmdQuad_t, k_unHmdQuadPropertyTag);

/// What one read found. Tag and size are also known when the buffer was too small.
struct PropertyInfo_t {
    ETrackedPropertyError eError = TrackedProp_Success;
    PropertyTypeTag unTag = k_unInvalidPropertyTag;
    uint32_t unSize = 0;
};

/// Typed reads and writes of single values, for CPropertyAccessor and CPathAccessor.
///
/// An error is the batch's if it has one, else the record's. A value of another type reads as
/// TrackedProp_WrongDataType. Every `peError` may be null.
template <class Accessor, class Key>
class CTypedAccessor {
public:
    using Container = PropertyContainerHandle_t;

    template <class T>
    std::optional<T> TryGet(Container ulContainer, Key key,
                            ETrackedPropertyError* peError = nullptr,
                            PropertyTypeTag unTag = PropertyTagOf_t<T>::value) const {
        static_assert(std::is_trivially_copyable_v<T>);
        // The writer may have left any byte in a bool.
        std::conditional_t<std::is_same_v<T, bool>, uint8_t, T> value{};
        const PropertyInfo_t info = ReadTagged(ulContainer, key, &value, sizeof(value), unTag);
        if (!Report(info.eError, peError))
            return std::nullopt;
        return static_cast<T>(value);
    }

    /// Zero on any error.
    template <class T>
    T Get(Container ulContainer, Key key, ETrackedPropertyError* peError = nullptr) const {
        return TryGet<T>(ulContainer, key, peError).value_or(T{});
    }

    /// Empty on any error.
    template <class T>
    std::vector<T> GetArray(Container ulContainer, Key key,
                            ETrackedPropertyError* peError = nullptr,
                            PropertyTypeTag unTag = PropertyTagOf_t<T>::value) const {
        return ReadWhole<std::vector<T>>(ulContainer, key, unTag, peError);
    }

    /// Empty on any error.
    std::string GetString(Container ulContainer, Key key, ETrackedPropertyError* peError = nullptr,
                          PropertyTypeTag unTag = k_unStringPropertyTag) const {
        auto sValue = ReadWhole<std::string>(ulContainer, key, unTag, peError);
        sValue.resize(std::strlen(sValue.c_str()));
        return sValue;
    }

    /// Whether a value of any type is stored.
    bool Has(Container ulContainer, Key key) const {
        return Self().Read(ulContainer, key, nullptr, 0).eError == TrackedProp_BufferTooSmall;
    }

    template <class T>
    ETrackedPropertyError Set(Container ulContainer, Key key, const T& value,
                              PropertyTypeTag unTag = PropertyTagOf_t<T>::value) const {
        return SetArray(ulContainer, key, std::span(&value, 1), unTag);
    }

    template <class T>
    ETrackedPropertyError SetArray(Container ulContainer, Key key, std::span<const T> values,
                                   PropertyTypeTag unTag = PropertyTagOf_t<T>::value) const {
        static_assert(std::is_trivially_copyable_v<T>);
        if (values.size_bytes() > UINT32_MAX)
            return TrackedProp_OutOfMemory;
        return Write(ulContainer, key, values.data(), static_cast<uint32_t>(values.size_bytes()),
                     unTag);
    }

    /// The terminator is stored too.
    ETrackedPropertyError SetString(Container ulContainer, Key key, const char* pchValue,
                                    PropertyTypeTag unTag = k_unStringPropertyTag) const {
        if (!pchValue)
            return TrackedProp_InvalidOperation;
        return SetArray(ulContainer, key, std::span(pchValue, std::strlen(pchValue) + 1), unTag);
    }
    ETrackedPropertyError SetString(Container ulContainer, Key key, const std::string& sValue,
                                    PropertyTypeTag unTag = k_unStringPropertyTag) const {
        return SetString(ulContainer, key, sValue.c_str(), unTag);
    }

    ETrackedPropertyError Write(Container ulContainer, Key key, const void* pValue, uint32_t unSize,
                                PropertyTypeTag unTag) const {
        return Self().Submit(ulContainer, key, MakeWrite(PropertyWrite_Set, pValue, unSize, unTag));
    }

    /// Makes readers get this error in place of a value.
    ETrackedPropertyError SetError(Container ulContainer, Key key,
                                   ETrackedPropertyError eError) const {
        return Self().Submit(ulContainer, key,
                             MakeWrite(PropertyWrite_SetError, nullptr, 0, {}, eError));
    }

    ETrackedPropertyError Erase(Container ulContainer, Key key) const {
        return Self().Submit(ulContainer, key, MakeWrite(PropertyWrite_Erase));
    }

protected:
    /// Every member is named, so that code built with all warnings on hears nothing of this.
    static PropertyWrite_t MakeWrite(EPropertyWriteType eType, const void* pValue = nullptr,
                                     uint32_t unSize = 0, PropertyTypeTag unTag = {},
                                     ETrackedPropertyError eSetError = TrackedProp_Success) {
        return {.eProperty = {},
                .eWriteType = eType,
                .eSetError = eSetError,
                .pBuffer = pValue,
                .unBufferSize = unSize,
                .unTag = unTag,
                .eError = TrackedProp_Success};
    }

    template <class Record>
    static PropertyInfo_t InfoOf(ETrackedPropertyError eBatchError, const Record& record) {
        return {ErrorOf(eBatchError, record), record.unTag, record.unRequiredSize};
    }

    template <class Record>
    static ETrackedPropertyError ErrorOf(ETrackedPropertyError eBatchError, const Record& record) {
        return eBatchError != TrackedProp_Success ? eBatchError : record.eError;
    }

private:
    const Accessor& Self() const { return static_cast<const Accessor&>(*this); }

    static bool Report(ETrackedPropertyError eError, ETrackedPropertyError* peError) {
        if (peError)
            *peError = eError;
        return eError == TrackedProp_Success;
    }

    PropertyInfo_t ReadTagged(Container ulContainer, Key key, void* pBuffer, uint32_t unSize,
                              PropertyTypeTag unTag) const {
        PropertyInfo_t info = Self().Read(ulContainer, key, pBuffer, unSize);
        const bool bFound =
            info.eError == TrackedProp_Success || info.eError == TrackedProp_BufferTooSmall;
        if (bFound && info.unTag != unTag)
            info.eError = TrackedProp_WrongDataType;
        return info;
    }

    template <class Sequence>
    Sequence ReadWhole(Container ulContainer, Key key, PropertyTypeTag unTag,
                       ETrackedPropertyError* peError) const {
        constexpr size_t k_unElementSize = sizeof(typename Sequence::value_type);
        constexpr uint32_t k_unFirstTrySize = 1024;

        // The value may grow between two tries.
        Sequence values;
        PropertyInfo_t info{.eError = TrackedProp_BufferTooSmall, .unSize = k_unFirstTrySize};
        for (uint32_t unTried = 0;
             info.eError == TrackedProp_BufferTooSmall && info.unSize > unTried;) {
            unTried = info.unSize;
            values.resize((unTried + k_unElementSize - 1) / k_unElementSize);
            info = ReadTagged(ulContainer, key, values.data(), unTried, unTag);
        }
        if (!Report(info.eError, peError))
            return {};
        return Sequence(values.begin(),
                        values.begin() + std::min(values.size(), info.unSize / k_unElementSize));
    }
};

/// Single properties, by id. Cheap to make and to copy. Without an interface, everything fails
/// with TrackedProp_CouldNotContactServer.
class CPropertyAccessor : public CTypedAccessor<CPropertyAccessor, ETrackedDeviceProperty> {
public:
    using Property = ETrackedDeviceProperty;
    using Error = ETrackedPropertyError;

    explicit CPropertyAccessor(IVRProperties* pProperties = nullptr) : m_pProperties(pProperties) {}

    Container TrackedDeviceToPropertyContainer(TrackedDeviceIndex_t unDevice) const {
        return m_pProperties ? m_pProperties->DeviceIndexToPropertyContainer(unDevice)
                             : k_ulInvalidPropertyContainer;
    }

    /// Reads a value of any type.
    PropertyInfo_t Read(Container ulContainer, Property eProperty, void* pBuffer,
                        uint32_t unBufferSize) const {
        if (!m_pProperties)
            return {.eError = TrackedProp_CouldNotContactServer};
        PropertyRead_t read{eProperty, pBuffer, unBufferSize, {}, 0, TrackedProp_Success};
        return InfoOf(m_pProperties->ReadPropertyBatch(ulContainer, &read, 1), read);
    }

#define VR_NAMED_ACCESSORS(Name, Type)                                                             \
    Type Get##Name##Property(Container ulContainer, Property eProperty, Error* peError = nullptr)  \
        const {                                                                                    \
        return Get<Type>(ulContainer, eProperty, peError);                                         \
    }                                                                                              \
    Error Set##Name##Property(Container ulContainer, Property eProperty, const Type& value)        \
        const {                                                                                    \
        return Set(ulContainer, eProperty, value);                                                 \
    }

    // GetBoolProperty, SetBoolProperty, GetFloatProperty and so on.
    VR_NAMED_ACCESSORS(Bool, bool)
    VR_NAMED_ACCESSORS(Float, float)
    VR_NAMED_ACCESSORS(Int32, int32_t)
    VR_NAMED_ACCESSORS(Uint64, uint64_t)
    VR_NAMED_ACCESSORS(Matrix34, HmdMatrix34_t)
#undef VR_NAMED_ACCESSORS

    std::string GetStringProperty(Container ulContainer, Property eProperty,
                                  Error* peError = nullptr) const {
        return GetString(ulContainer, eProperty, peError);
    }

    template <class Text>
    Error SetStringProperty(Container ulContainer, Property eProperty, const Text& text) const {
        return SetString(ulContainer, eProperty, text);
    }

private:
    friend CTypedAccessor;

    Error Submit(Container ulContainer, Property eProperty, PropertyWrite_t write) const {
        if (!m_pProperties)
            return TrackedProp_CouldNotContactServer;
        write.eProperty = eProperty;
        return ErrorOf(m_pProperties->WritePropertyBatch(ulContainer, &write, 1), write);
    }

    IVRProperties* m_pProperties;
};

/// An argument that is a path's handle or its text. A handle is the faster.
struct PathKey_t {
    PathKey_t(PathHandle_t ulHandle) : ulPath(ulHandle) {}
    PathKey_t(const char* pchText) : pchPath(pchText) {}
    PathKey_t(const std::string& sText) : pchPath(sText.c_str()) {}

    PathHandle_t ulPath = k_ulInvalidPathHandle;
    const char* pchPath = nullptr;
};

/// Single values, by path. Cheap to make and to copy. Without an interface, everything fails with
/// TrackedProp_CouldNotContactServer.
class CPathAccessor : public CTypedAccessor<CPathAccessor, PathKey_t> {
public:
    explicit CPathAccessor(IVRPaths* pPaths = nullptr) : m_pPaths(pPaths) {}

    /// An accessor whose writes post VREvent_PathValueWritten.
    CPathAccessor Notifying() const {
        CPathAccessor notifying = *this;
        notifying.m_bNotify = true;
        return notifying;
    }

    /// The invalid handle on any error.
    PathHandle_t ToHandle(PathKey_t path) const {
        if (!path.pchPath)
            return path.ulPath;
        if (!m_pPaths ||
            m_pPaths->StringToHandle(&path.ulPath, path.pchPath) != TrackedProp_Success)
            return k_ulInvalidPathHandle;
        return path.ulPath;
    }

    /// Empty on any error.
    std::string ToString(PathHandle_t ulPath, ETrackedPropertyError* peError = nullptr) const {
        constexpr uint32_t k_unFirstTrySize = 1024;
        std::string sPath;
        uint32_t unSize = k_unFirstTrySize;
        auto eError = m_pPaths ? TrackedProp_BufferTooSmall : TrackedProp_CouldNotContactServer;
        while (eError == TrackedProp_BufferTooSmall && unSize > sPath.size()) {
            sPath.resize(unSize);
            eError = m_pPaths->HandleToString(ulPath, sPath.data(), unSize, &unSize);
        }
        if (peError)
            *peError = eError;
        return eError == TrackedProp_Success ? sPath.c_str() : "";
    }

    /// Reads a value of any type.
    PropertyInfo_t Read(Container ulContainer, PathKey_t path, void* pBuffer,
                        uint32_t unBufferSize) const {
        if (!m_pPaths)
            return {.eError = TrackedProp_CouldNotContactServer};
        PathBatchRead_t read{.ulPath = path.ulPath,
                             .pBuffer = pBuffer,
                             .unBufferSize = unBufferSize,
                             .unTag = {},
                             .unRequiredSize = 0,
                             .eError = TrackedProp_Success,
                             .pchPath = path.pchPath};
        return InfoOf(m_pPaths->ReadPathBatch(ulContainer, &read, 1), read);
    }

private:
    friend CTypedAccessor;

    ETrackedPropertyError Submit(Container ulContainer, PathKey_t path,
                                 const PropertyWrite_t& value) const {
        if (!m_pPaths)
            return TrackedProp_CouldNotContactServer;
        PathBatchWrite_t write{.ulPath = path.ulPath,
                               .eWriteType = value.eWriteType,
                               .eSetError = value.eSetError,
                               .pBuffer = value.pBuffer,
                               .unBufferSize = value.unBufferSize,
                               .unTag = value.unTag,
                               .eError = TrackedProp_Success,
                               .pchPath = path.pchPath,
                               .bNotify = m_bNotify};
        return ErrorOf(m_pPaths->WritePathBatch(ulContainer, &write, 1), write);
    }

    IVRPaths* m_pPaths;
    bool m_bNotify = false;
};

} // namespace vr
