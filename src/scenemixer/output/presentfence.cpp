#include "scenemixer/output/presentfence.h"

bool CPresentFence::SignalAfterWork(uint64_t ulSharedHandle, uint64_t ulValue) {
    const gpu::CRef<gpu::IFence> pFence = Open(ulSharedHandle);
    return pFence && m_device.GetImmediateContext().Signal(*pFence, ulValue) == gpu::EResult::Ok;
}

bool CPresentFence::SignalNow(uint64_t ulSharedHandle, uint64_t ulValue) {
    const gpu::CRef<gpu::IFence> pFence = Open(ulSharedHandle);
    if (pFence)
        pFence->SetValue(ulValue);
    return bool(pFence);
}

gpu::CRef<gpu::IFence> CPresentFence::Open(uint64_t ulSharedHandle) {
    const std::scoped_lock lock(m_mutex);
    if (ulSharedHandle != std::exchange(m_hPresentFenceImported, ulSharedHandle)) {
        const auto hShared = static_cast<gpu::SharedHandle_t>(ulSharedHandle);
        m_pPresentFence = hShared ? m_device.OpenSharedFence(hShared) : nullptr;
    }
    return m_pPresentFence;
}
