#pragma once

#include "gpu/refreshclock.h"
#include "gpu/vulkan/immediatecontext.h"
#include "gpu/vulkan/windowsurface.h"
#include "os/event.h"

namespace gpu {

/// The back buffer is an ordinary texture, which a present blits to the window's next image. The
/// queue's thread makes the Vulkan present, since a software driver blocks in it.
class CSwapChain final : public CChild<ISwapChain> {
public:
    CSwapChain(const ResourceSite_t& site, CImmediateContext& context, const SwapChainDesc_t& desc);
    ~CSwapChain() override;
    EResult Init();

    const SwapChainDesc_t& GetDesc() const override { return m_desc; }
    ITexture& GetBackBuffer() const override { return *m_pBackBuffer; }
    EResult ResizeBuffers(uint32_t unWidth, uint32_t unHeight, EFormat eFormat) override;
    EResult Present(uint32_t unSyncInterval) override;
    EResult TestPresent() override;

private:
    /// The Vulkan swap chain, which follows the window's size.
    struct Chain_t {
        CUniqueSwapchainKHR swapchain;
        VkExtent2D extent{};
        bool bSynchronized = false;
        std::vector<VkImage> images;
        std::vector<CUniqueSemaphore> filled; ///< One for each image.
        CUniqueSemaphore acquired;
    };

    EResult QueryWindow(VkSurfaceCapabilitiesKHR& capabilities) const;
    EResult Rebuild(const VkSurfaceCapabilitiesKHR& capabilities, bool bSynchronized);
    EResult AcquireImage(bool bSynchronized, uint32_t& unImage);
    void RecordBlit(VkImage target);
    void Show(uint32_t unImage);

    const ResourceSite_t m_site;
    CImmediateContext& m_context;
    SwapChainDesc_t m_desc;
    CHold<CTexture> m_pBackBuffer;
    CWindowSurface m_surface;
    Chain_t m_chain;
    CRefreshClock m_clock;
    int64_t m_nLastRefresh = 0;

    /// Reset while the queue's thread has a present to make. It may use the members until then.
    const std::shared_ptr<os::CEvent> m_pShown =
        std::make_shared<os::CEvent>(os::EReset::Manual, true);
    bool m_bOutOfDate = true;
};

} // namespace gpu
