#pragma once

#include "scenemixer/passes/composition.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/ownedresource.h"

namespace support {

/// The compositor's passes without the compositor, in this process, on the headset of a server that
/// runs already. It also plays the scene application. Throws when it cannot start.
class CCompositionRig {
public:
    CCompositionRig();
    ~CCompositionRig();

    /// Of the context, only the switches and the driver count.
    void StartPasses(PassContext_t context = {});

    /// Makes the picture one of the eye's three textures, and the one that is submitted. The
    /// texture is typeless, unless it is to have the typed sRGB format that the client library
    /// shares 8-bit textures in.
    void Submit(vr::EVREye eEye, const Image_t& picture, uint32_t unIndex = 0,
                bool bTypedSrgb = false);
    /// Goes over to the asynchronous cycle, in which the application's GPU has finished that
    /// texture.
    void FinishOnGpu(uint32_t unIndex, const vr::HmdMatrix34_t& xfHead = k_identityMatrix34);

    /// Records one frame, which begins with the back buffer's clear as the compositor's frames do;
    /// Execute hands it to the GPU and waits.
    void Record(bool bClear = true);
    void Execute();
    /// Draws the next frames into the next of three back buffers, as the panel's go round, until
    /// the next call. The others keep their pictures.
    void TurnBackBuffers();
    static constexpr uint32_t k_unBackBuffersRound = 3;

    gpu::CRef<gpu::IDevice> pDevice;
    CD3D11VRRenderer renderer;
    CSharedBlock<CompositorSharedState_t> compositorState;
    CSharedBlock<SystemLayerSharedState_t> systemLayerState;
    COwnedTexture backBuffer;
    std::unique_ptr<CComposition> pPasses;

    // What the next frame is made from.
    RenderFrameState frame;
    PerEye_t<DistortParams_t> eyes;
    SystemLayerFrameParams systemLayer;

private:
    gpu::CRef<gpu::IContext> m_pDeferredContext;
    PerEye_t<std::array<COwnedTexture, vr::SharedTextureSet_t::k_unTextureCount>> m_textures;
    std::array<COwnedTexture, k_unBackBuffersRound - 1> m_otherBackBuffers;
    COwnedConstantBuffer m_indexBuffer;
    uint64_t m_ulIndexBuffer = 0;
};

} // namespace support
