/*
 * Declares the graphics binding that owns a session's composition client and gives swapchains
 * access to it, which they keep by reference, so the binding must outlive them.
 */
#pragma once

#include "appcore/openxr/bindings/binding.h"
#include "lattice/compositionclient.h"
#include "outside/openxrdirect3d.h"
#include "outside/openxrplatform.h"

class CQxrGraphicsRequirementsZentra;

/// A Vulkan or Direct3D 11 session of the Zentra back-end, with a composition client of its own.
class CQxrGraphicsBindingZentra final : public IXrBinding {
public:
    explicit CQxrGraphicsBindingZentra(const CQxrGraphicsRequirementsZentra& requirements)
        : m_requirements(requirements) {}

    XrResult Init(const XrBaseInStructure& graphicsBinding) override;
    // The span looks into m_formats, so it is good only while the binding lives and the vector is
    // left unchanged.
    std::span<const int64_t> GetSwapchainFormats() const override { return m_formats; }
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;

    lattice::CCompositionClient& GetClient() { return m_client; }
    bool IsVulkan() const { return m_bVulkan; }

private:
    XrResult InitD3D11(const XrGraphicsBindingD3D11KHR& binding);
    XrResult InitVulkan2(const XrGraphicsBindingVulkan2KHR& binding);

    // Held by reference, so the requirements object must outlive this one.
    const CQxrGraphicsRequirementsZentra& m_requirements;
    lattice::CCompositionClient m_client;
    bool m_bVulkan = false;
    std::vector<int64_t> m_formats;
};
