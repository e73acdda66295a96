#pragma once

#include "gpu/sharing/sharedobject.h"
#include "gpu/vulkan/holdable.h"

namespace gpu {

/// A counter in shared memory, or in the object itself when it is not shared.
class CFence final : public CChild<IFence> {
public:
    CFence(IDevice& device, std::shared_ptr<CSharedObject> pShared)
        : CChild(device), m_pShared(std::move(pShared)),
          m_state(m_pShared ? m_pShared->GetSync() : m_ownState) {}

    SharedHandle_t GetSharedHandle() const override {
        return m_pShared ? m_pShared->GetHandle() : 0;
    }
    uint64_t GetCompletedValue() const override { return m_state.ulValue; }
    bool WaitForValue(uint64_t ulValue, Timeout_t timeout) override;

    void SetValue(uint64_t ulValue) override;

private:
    const std::shared_ptr<CSharedObject> m_pShared;
    SyncState_t m_ownState;
    SyncState_t& m_state;
};

} // namespace gpu
