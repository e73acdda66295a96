#pragma once

#include "gpu/sharing/sharedobject.h"

namespace gpu {

/// The device as a keyed mutex sees it.
class IMutexOwner {
public:
    /// Unique in the process.
    virtual uint32_t GetOwnerNumber() const = 0;

    /// Runs the action once the work recorded so far has finished.
    virtual void AfterRecordedWork(std::function<void()> action) = 0;

protected:
    ~IMutexOwner() = default;
};

/// The mutex of one opened resource. The shared owner word holds the owning process and device,
/// so that a waiter can find out that the owner has died.
class CKeyedMutex final : public IKeyedMutex {
public:
    CKeyedMutex(IObject& resource, IMutexOwner& owner, std::shared_ptr<CSharedObject> pShared);

    /// Abandons the mutex if it is still held through this object.
    ~CKeyedMutex() override;

    void AddRef() override { m_resource.AddRef(); }
    void Release() override { m_resource.Release(); }

    EResult AcquireSync(uint64_t ulKey, Timeout_t timeout) override;
    EResult ReleaseSync(uint64_t ulKey) override;

private:
    EResult TryAcquire(uint64_t ulKey, bool bProbeOwner);

    IObject& m_resource;
    IMutexOwner& m_owner;
    const std::shared_ptr<CSharedObject> m_pShared;
    SyncState_t& m_state;
    const uint64_t m_ulSelf;
    std::atomic<bool> m_bAcquiredHere = false;
};

} // namespace gpu
