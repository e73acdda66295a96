/*
 * Declares the swapchain that joins the common OpenXR swapchain base to a composition client's
 * swapchain, borrowing the client from the graphics binding and owning the swapchain itself.
 */
#pragma once

#include "appcore/openxr/bindings/zentra/bindingzentra.h"

/// The OpenXR face of one of the composition client's swapchains.
class CQxrSwapchainZentra final : public CQxrSwapchainBase {
public:
    CQxrSwapchainZentra(CQxrSession& session, const XrSwapchainCreateInfo& info,
                        CQxrGraphicsBindingZentra& binding)
        : CQxrSwapchainBase(session, info), m_client(binding.GetClient()),
          m_bVulkan(binding.IsVulkan()) {}

    XrResult Init(const XrSwapchainCreateInfo& info) override;
    XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                             XrSwapchainImageBaseHeader* pImages) override;

    // Needs a successful Init, since m_pSwapchain is null until then.
    uint32_t GetSerial() const { return m_pSwapchain->GetSerial(); }

private:
    XrResult OnAcquire(uint32_t unIndex) override;
    XrResult OnWait(uint32_t unIndex, std::chrono::milliseconds timeout) override;
    XrResult OnRelease(uint32_t unIndex) override;

    lattice::CCompositionClient& m_client;
    // Copied at construction, and decides which image structure EnumerateImages fills.
    const bool m_bVulkan;
    std::unique_ptr<lattice::CCompositionClient::CSwapchain> m_pSwapchain;
};
