#pragma once

#include "tandril/propertyids.h"

#include <cstdint>

/// One set of properties, for one thread at a time: the manager's lock sees to that. Changes are
/// made between BeginWrite and EndWrite. No output pointer may be null.
class ILockedPropertyContainer {
public:
    /// Size and tag are also reported when the buffer is null or too small.
    virtual vr::ETrackedPropertyError ReadProperty(vr::ETrackedDeviceProperty eProperty,
                                                   void* pBuffer, uint32_t unBufferSize,
                                                   uint32_t* punSize,
                                                   vr::PropertyTypeTag* punTag) = 0;
    virtual vr::ETrackedPropertyError WriteProperty(vr::ETrackedDeviceProperty eProperty,
                                                    const void* pValue, uint32_t unSize,
                                                    vr::PropertyTypeTag unTag, bool* pbChanged) = 0;
    virtual vr::ETrackedPropertyError SetPropertyError(vr::ETrackedDeviceProperty eProperty,
                                                       vr::ETrackedPropertyError eError,
                                                       bool* pbChanged) = 0;
    virtual vr::ETrackedPropertyError RemoveProperty(vr::ETrackedDeviceProperty eProperty,
                                                     bool* pbExisted) = 0;
    virtual bool NotifiesChanges() const = 0;

    /// Keeps out the writers of all processes, and makes readers see the changes as one.
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;

    virtual ~ILockedPropertyContainer() = default;

protected:
    /// A property keeps its type. False, with an assert, when a write would change it.
    static bool CheckTypeIsKept(vr::PropertyTypeTag unOldTag, vr::PropertyTypeTag unNewTag);

    /// The room that a value takes: values lie on four-byte boundaries.
    static constexpr uint64_t PaddedSize(uint64_t ulSize) { return (ulSize + 3) / 4 * 4; }
};

/// A container's write section, as a scope.
class [[nodiscard]] CPropertyContainerWriteGuard {
public:
    explicit CPropertyContainerWriteGuard(ILockedPropertyContainer& container)
        : m_container(container) {
        m_container.BeginWrite();
    }
    ~CPropertyContainerWriteGuard() { m_container.EndWrite(); }

    CPropertyContainerWriteGuard(const CPropertyContainerWriteGuard&) = delete;
    CPropertyContainerWriteGuard& operator=(const CPropertyContainerWriteGuard&) = delete;

private:
    ILockedPropertyContainer& m_container;
};
