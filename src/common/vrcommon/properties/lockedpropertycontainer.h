#pragma once

#include "tandril/handles.h"
#include "tandril/propertyids.h"

#include <cstdint>
#include <optional>

/// The other containers that a read looks in: each is the invalid handle when there is none.
struct ContainerLinks_t {
    vr::PropertyContainerHandle_t ulOverride; ///< Looked in before the container itself.
    vr::PropertyContainerHandle_t ulParent;   ///< Looked in after it.
};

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

    /// Nothing when a stuck writer hides them. `ulSelf` is this container's own handle.
    virtual std::optional<ContainerLinks_t> ReadLinks(vr::PropertyContainerHandle_t ulSelf);

    /// Keeps out the writers of all processes, and makes readers see the changes as one. False,
    /// with nothing begun, when another process keeps the writers out for too long.
    virtual bool BeginWrite() = 0;
    /// Only after a BeginWrite that answered true.
    virtual void EndWrite() = 0;

    virtual ~ILockedPropertyContainer() = default;

protected:
    /// The other container that a property names: the invalid handle when it names none, and
    /// nothing when a stuck writer hides it.
    std::optional<vr::PropertyContainerHandle_t> ReadLink(vr::PropertyContainerHandle_t ulSelf,
                                                          vr::ETrackedDeviceProperty eLink);

    /// A property keeps its type. False, with a warning, when a write would change it: the old
    /// type lies in the container's shared entry, which any process that opens it may write.
    static bool CheckTypeIsKept(vr::ETrackedDeviceProperty eProperty, vr::PropertyTypeTag unOldTag,
                                vr::PropertyTypeTag unNewTag);

    /// The room that a value takes: values lie on four-byte boundaries.
    static constexpr uint64_t PaddedSize(uint64_t ulSize) { return (ulSize + 3) / 4 * 4; }
};

/// A container's write section, as a scope. Nothing may be written through a guard that is false.
class [[nodiscard]] CPropertyContainerWriteGuard {
public:
    explicit CPropertyContainerWriteGuard(ILockedPropertyContainer& container)
        : m_container(container), m_bBegun(container.BeginWrite()) {}
    ~CPropertyContainerWriteGuard() {
        if (m_bBegun)
            m_container.EndWrite();
    }

    explicit operator bool() const { return m_bBegun; }

    CPropertyContainerWriteGuard(const CPropertyContainerWriteGuard&) = delete;
    CPropertyContainerWriteGuard& operator=(const CPropertyContainerWriteGuard&) = delete;

private:
    ILockedPropertyContainer& m_container;
    const bool m_bBegun;
};
