#pragma once

#include "gpu/device.h"
#include "vrcommon/vrrenderer/renderertypes.h"

/// What AsD3D11 gives: the gpu objects behind each resource.
namespace D3D11VRRenderer {

template <class TSelf, class TBase>
struct Resource : TBase {
    TSelf* AsD3D11() final { return static_cast<TSelf*>(this); }
};

/// A resource that is one gpu object.
template <class TSelf, class TBase, class TNative>
struct NativeResource : Resource<TSelf, TBase> {
    gpu::CRef<TNative> pNative;
};

struct VertexBuffer final
    : NativeResource<VertexBuffer, VRRenderer::VertexBufferBase, gpu::IBuffer> {};
struct IndexBuffer final : NativeResource<IndexBuffer, VRRenderer::IndexBufferBase, gpu::IBuffer> {
};
struct ConstantBuffer final
    : NativeResource<ConstantBuffer, VRRenderer::ConstantBufferBase, gpu::IBuffer> {};
struct Sampler final : NativeResource<Sampler, VRRenderer::SamplerBase, gpu::ISamplerState> {};
struct RasterizerState final
    : NativeResource<RasterizerState, VRRenderer::RasterizerStateBase, gpu::IRasterizerState> {};
struct BlendState final : NativeResource<BlendState, VRRenderer::BlendStateBase, gpu::IBlendState> {
};
struct DepthStencilState final
    : NativeResource<DepthStencilState, VRRenderer::DepthStencilStateBase,
                     gpu::IDepthStencilState> {};
struct EventQuery final : NativeResource<EventQuery, VRRenderer::EventQueryBase, gpu::IQuery> {};
struct GPUCountingSemaphore final
    : NativeResource<GPUCountingSemaphore, VRRenderer::GPUCountingSemaphoreBase, gpu::IFence> {};

/// Each view may be null, and so is pTexture where only a render-target view is wrapped.
struct Texture final : Resource<Texture, VRRenderer::TextureBase> {
    gpu::CRef<gpu::ITexture> pTexture;
    gpu::CRef<gpu::IShaderResourceView> pShaderResourceView;
    gpu::CRef<gpu::IRenderTargetView> pRenderTargetView;
    gpu::CRef<gpu::IDepthStencilView> pDepthStencilView;
    gpu::CRef<gpu::IUnorderedAccessView> pUnorderedAccessView;
    uint32_t unSubresource = 0; ///< the one that is unWidth by unHeight and that read-backs copy
};

/// One gpu object of a resource; null for no resource, and for one of the other renderer.
template <class TBase, class TResource, class TNative>
TNative* GetNative(TBase* pResource, gpu::CRef<TNative> TResource::*pMember) {
    const TResource* pD3D11 = pResource ? pResource->AsD3D11() : nullptr;
    return pD3D11 ? (pD3D11->*pMember).Get() : nullptr;
}

template <class TBase>
auto* GetNative(TBase* pResource) {
    return GetNative(pResource, &std::remove_pointer_t<decltype(pResource->AsD3D11())>::pNative);
}

inline gpu::ITexture* GetNative(VRRenderer::TextureBase* pTexture) {
    return GetNative(pTexture, &Texture::pTexture);
}

/// Null without a gpu object.
template <class TResource, class TNative>
TResource* Wrap(gpu::CRef<TNative> pNative) {
    if (!pNative)
        return nullptr;
    auto* pResource = new TResource;
    pResource->pNative = std::move(pNative);
    return pResource;
}

} // namespace D3D11VRRenderer
