/*
 * Opens the panel, keeps the senders' textures open and puts pictures on the panel. DrawAndPresent
 * keeps a fixed order: take the guard's mutex, lock the device's context, let the caller draw,
 * release the mutex, wait for the GPU, unlock and present. A mutex that cannot be had in time ends
 * this before anything is drawn.
 */
#include "driver_null/outputs/paneloutput.h"

using namespace std::chrono_literals;

namespace {

constexpr size_t k_unMaxOpenTextures = 3;

/// A frame that the GPU has not finished by then is dropped.
constexpr gpu::Timeout_t k_acquireTimeout = 1s;

} // namespace

std::unique_ptr<CTimedPanel> CPanelOutput::OpenPanel() {
    auto pPanel = CTimedPanel::Create(CPanelConnector::Find());
    return pPanel && pPanel->CreateSurfaces(gpu::EFormat::R8G8B8A8_UNorm) ? std::move(pPanel)
                                                                          : nullptr;
}

gpu::CRef<gpu::ITexture> CPanelOutput::OpenTexture(vr::SharedTextureHandle_t ulTexture) {
    const auto hTexture = static_cast<gpu::SharedHandle_t>(ulTexture);
    for (const gpu::CRef<gpu::ITexture>& pTexture : m_opened) {
        if (pTexture->GetSharedHandle() == hTexture)
            return pTexture;
    }
    auto pTexture = hTexture ? m_pPanel->GetDevice().OpenSharedTexture(hTexture) : nullptr;
    if (pTexture)
        m_opened.push_back(pTexture);
    // A texture found above keeps its place in the list, so the one opened first goes, not the one
    // unused for longest.
    if (m_opened.size() > k_unMaxOpenTextures)
        m_opened.erase(m_opened.begin());
    return pTexture;
}

std::optional<uint64_t> CPanelOutput::DrawAndPresent(gpu::ITexture* pGuard, const Draw& draw) {
    gpu::IKeyedMutex* const pMutex = pGuard ? pGuard->GetKeyedMutex() : nullptr;
    if (pMutex) {
        const gpu::EResult eResult = pMutex->AcquireSync(0, k_acquireTimeout);
        // Abandoned means that the last holder went away without releasing; the mutex is ours all
        // the same.
        if (eResult != gpu::EResult::Ok && eResult != gpu::EResult::Abandoned)
            return std::nullopt;
    }

    auto lock = m_pPanel->LockContext();
    gpu::IContext& context = m_pPanel->GetDevice().GetImmediateContext();
    draw(context, m_pPanel->GetCurrentSurface());
    if (pMutex)
        pMutex->ReleaseSync(0);

    // Only a finished picture can go out; and the sender may draw into its textures again.
    context.WaitForIdle();
    lock.unlock();
    return m_pPanel->Present();
}
