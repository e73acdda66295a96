#pragma once

#include "appcore/openxr/bindings/tandrilbinding.h"
#include "appcore/openxr/core/arguments.h"
#include "gpu/device.h"
#include "outside/openxrdirect3d.h"

#include <vector>

using TextureList = std::vector<gpu::CRef<gpu::ITexture>>;

/// The DXGI formats that swapchains can have on that device, the preferred ones first.
std::vector<int64_t> ProbeSwapchainFormats(const gpu::IDevice& device);

// The two ways in which a Direct3D 11 swapchain is refused. Both log why.
XrResult CheckD3D11FaceCount(const XrSwapchainCreateInfo& info);
XrResult FailD3D11Image(uint32_t unIndex);

/// Answers xrEnumerateSwapchainImages with that API's structure.
template <class Image>
XrResult EnumerateTextures(const TextureList& textures, uint32_t unCapacity, uint32_t* punCount,
                           XrSwapchainImageBaseHeader* pImages) {
    return Enumerate(textures, unCapacity, punCount, reinterpret_cast<Image*>(pImages),
                     [](Image& element, const gpu::CRef<gpu::ITexture>& pTexture) {
                         element.texture = pTexture.Get();
                     });
}

/// What the Direct3D sessions of the Tandril back-end share: a device of the gpu layer. The runtime
/// uses its immediate context only under the binding's lock and while a frame is begun.
class CQxrGraphicsBindingD3D : public IXrBindingTandril {
public:
    XrResult Init(const XrBaseInStructure& graphicsBinding) override;
    std::span<const int64_t> GetSwapchainFormats() const override { return m_formats; }

    gpu::IDevice& GetDevice() const { return *m_pDevice; }

private:
    gpu::CRef<gpu::IDevice> m_pDevice;
    std::vector<int64_t> m_formats;
};
