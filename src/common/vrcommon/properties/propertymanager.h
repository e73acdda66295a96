#pragma once

#include "tandril/internal/propertiesinternal.h"
#include "tandril/properties.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/properties/fixedsizepropertycontainer.h"
#include "vrcommon/properties/propertycontainer.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class IPropertyChangeListener {
public:
    /// Called on the writing thread after its batch, with none of the manager's locks held.
    virtual void OnPropertyChanged(vr::PropertyContainerHandle_t ulContainer,
                                   vr::ETrackedDeviceProperty eProperty) = 0;

protected:
    ~IPropertyChangeListener() = default;
};

/// A container with its manager's lock held; empty when there is no such container.
class [[nodiscard]] CLockedContainer {
public:
    CLockedContainer(std::unique_lock<std::mutex> lock, ILockedPropertyContainer* pContainer)
        : m_lock(std::move(lock)), m_pContainer(pContainer) {}

    explicit operator bool() const { return m_pContainer != nullptr; }
    ILockedPropertyContainer& operator*() const { return *m_pContainer; }
    ILockedPropertyContainer* operator->() const { return m_pContainer; }

private:
    std::unique_lock<std::mutex> m_lock;
    ILockedPropertyContainer* m_pContainer;
};

/// A process's view of all property containers, for any thread. This is the server's, which knows
/// the containers that it has created.
///
/// A read looks in the container's override container, then in the container itself, then in its
/// parent. Reads allocate nothing once the container's segments are mapped.
class CPropertyManager : public vr::IVRProperties, public vr::IVRPropertiesInternal {
public:
    using Handle = vr::PropertyContainerHandle_t;

    /// The name of a shared container's objects, its write lock among them.
    static std::string SharedContainerName(Handle ulContainer);

    /// Needs the shared resource namespace. Calling it again, as for a new server, lets go of all
    /// shared containers.
    bool Init();

    /// Hears of changes that this process makes to containers marked by SetContainerNotify.
    void SetChangeListener(IPropertyChangeListener* pListener) { m_pListener = pListener; }
    void SetContainerNotify(Handle ulContainer, bool bNotify);

    vr::ETrackedPropertyError ReadPropertyBatch(Handle ulContainer, vr::PropertyRead_t* pBatch,
                                                uint32_t unCount) override;
    vr::ETrackedPropertyError WritePropertyBatch(Handle ulContainer, vr::PropertyWrite_t* pBatch,
                                                 uint32_t unCount) override;
    const char* GetPropertyErrorName(vr::ETrackedPropertyError eError) override;
    Handle DeviceIndexToPropertyContainer(vr::TrackedDeviceIndex_t unDevice) override;
    bool OpensExistingContainers() override { return false; }

    vr::ETrackedPropertyError AttachFixedSizeContainer(Handle* pulContainer, void* pBuffer,
                                                       uint32_t unSize) override;
    vr::ETrackedPropertyError CreateFixedSizeContainer(Handle* pulContainer, void* pBuffer,
                                                       uint32_t unSize) override;
    vr::ETrackedPropertyError ReleaseFixedSizeContainer(Handle ulContainer) override;
    vr::ETrackedPropertyError CreateSharedContainer(Handle ulContainer) override;
    vr::ETrackedPropertyError DestroySharedContainer(Handle ulContainer) override;

    /// The shared containers that this process holds, in ascending order.
    std::vector<Handle> GetContainerHandles() const;

    /// The values of the shared container itself, without override and parent.
    std::vector<PropertyValue_t> DumpContainer(Handle ulContainer);

    /// The shared container's, which a client opens here if need be. Nothing while it is written,
    /// or when there is no such container. Its links are not followed.
    std::optional<uint32_t> GetQuietSequence(Handle ulContainer);

    /// The holder keeps out every other caller: make no call to the manager while it lives.
    CLockedContainer LockContainer(Handle ulContainer);

    virtual ~CPropertyManager() = default;

private:
    bool OpenCreationMutex();
    /// Under the manager's lock. False when another process keeps it.
    bool TakeCreationMutex();
    CPropertyContainer* FindSharedContainer(Handle ulContainer);
    /// The container kept alive for a caller that waits for it without the manager's lock.
    std::shared_ptr<CPropertyContainer> HoldSharedContainer(Handle ulContainer);
    CPropertyContainer* OpenSharedContainer(Handle ulContainer, EContainerOpenMode eMode);
    vr::ETrackedPropertyError AddFixedSizeContainer(Handle* pulContainer, void* pBuffer,
                                                    uint32_t unSize, bool bReadOnly);

    /// Leaves the lock on the mutex that guards this kind of container, keeping it if it has it.
    ILockedPropertyContainer* FindContainer(Handle ulContainer, std::unique_lock<std::mutex>& lock);

    std::atomic<IPropertyChangeListener*> m_pListener = nullptr;

    mutable std::mutex m_sharedLock;
    std::unique_ptr<IPC::IMutex> m_pCreationMutex; ///< Makes a container's objects appear as one.
    std::atomic<bool> m_bCreationStalled =
        false; ///< Another process kept it, as this one last found.
    bool m_bIsInitialized = false;
    std::unordered_map<Handle, std::shared_ptr<CPropertyContainer>> m_sharedContainers;
    /// The containers found last, by a hash of their handle, so that a read seldom needs the
    /// map. Emptied whenever a container leaves the map.
    struct RecentContainer_t {
        Handle ulContainer = vr::k_ulInvalidPropertyContainer;
        CPropertyContainer* pContainer = nullptr;
    };
    std::array<RecentContainer_t, 64> m_recentContainers{};
    RecentContainer_t& RecentSlotOf(Handle ulContainer);

    std::mutex m_fixedLock;
    uint32_t m_unNextFixedNumber = 1;
    std::unordered_map<Handle, CFixedSizePropertyContainer> m_fixedContainers;
};

/// The manager of every other process: it opens the server's containers as they are first used.
class CClientPropertyManager final : public CPropertyManager {
public:
    bool OpensExistingContainers() override { return true; }
};
