#pragma once

#include "tandril/containerhandles.h"
#include "tandril/propertyids.h"

#include <cstdint>

namespace vr {

/// One read of a batch.
struct PropertyRead_t {
    ETrackedDeviceProperty eProperty;
    void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;        ///< Out.
    uint32_t unRequiredSize;      ///< Out.
    ETrackedPropertyError eError; ///< Out.
};
static_assert(sizeof(PropertyRead_t) == 32);

enum EPropertyWriteType : uint32_t {
    PropertyWrite_Set = 0,
    PropertyWrite_Erase = 1,
    PropertyWrite_SetError = 2,
};

/// One write of a batch.
struct PropertyWrite_t {
    ETrackedDeviceProperty eProperty;
    EPropertyWriteType eWriteType;
    ETrackedPropertyError eSetError; ///< What readers get after `PropertyWrite_SetError`.
    const void* pBuffer;
    uint32_t unBufferSize;
    PropertyTypeTag unTag;
    ETrackedPropertyError eError; ///< Out.
};
static_assert(sizeof(PropertyWrite_t) == 40);

/// Typed values in containers that every process can read. A batch's result is about the
/// container; each record carries its own.
class IVRProperties {
public:
    virtual ETrackedPropertyError ReadPropertyBatch(PropertyContainerHandle_t ulContainer,
                                                    PropertyRead_t* pBatch, uint32_t unCount) = 0;
    virtual ETrackedPropertyError WritePropertyBatch(PropertyContainerHandle_t ulContainer,
                                                     PropertyWrite_t* pBatch, uint32_t unCount) = 0;
    virtual const char* GetPropertyErrorName(ETrackedPropertyError eError) = 0;
    virtual PropertyContainerHandle_t
    DeviceIndexToPropertyContainer(TrackedDeviceIndex_t unDevice) = 0;
    /// Whether a container that another process made is opened on first use.
    virtual bool OpensExistingContainers() = 0;

protected:
    ~IVRProperties() = default;
};

inline constexpr char IVRProperties_Version[] = "IVRProperties_001";

} // namespace vr
