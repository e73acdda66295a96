#pragma once

#include "appcore/compositor/textures/sharedtextureset.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/passes/downsamplerenderer.h"
#include "vrcommon/vrrenderer/passes/msaaresolverenderer.h"

namespace vr {
class IVRSystem;
}

/// One slice of a texture.
struct TextureSlice_t {
    gpu::ITexture& texture;
    uint32_t unSlice = 0;

    const gpu::TextureDesc_t& GetDesc() const { return texture.GetDesc(); }
    uint32_t GetSubresource() const {
        return gpu::GetSubresource(0, unSlice, GetDesc().unMipLevels);
    }
};

/// What takes more than a copy to bring a gpu-layer texture over: resolving its samples, and
/// shrinking a picture that is far larger than the headset can show. It works on the texture's own
/// device, and leaves that device's state as it was.
class CSceneTextureFilter {
public:
    /// Whether the system, the headset and the user all allow Draw.
    static bool IsSupersampleFilteringAllowed(vr::IVRSystem& system);

    /// Needed before Draw. Does nothing when they are this device's already.
    bool SetUpRenderers(gpu::IDevice& device, vr::IVRSystem& system);

    /// Draws the part within the bounds to the target's top left corner and rewrites them, if that
    /// is called for. Otherwise false, with nothing changed.
    bool Draw(TextureSlice_t source, gpu::ITexture& target, vr::VRTextureBounds_t& bounds);

    /// The source with one sample, in a texture that is good until the next call. Null on failure.
    gpu::ITexture* Resolve(TextureSlice_t source, gpu::EFormat eFormat);

    void Release();

private:
    void ChooseMaxSize(vr::IVRSystem& system);
    bool Downsample(TextureSlice_t source, gpu::ITexture& target, vr::VRTextureBounds_t& bounds);
    bool ResolveAndDownsample(TextureSlice_t source, gpu::ITexture& target,
                              vr::VRTextureBounds_t& bounds);

    std::unique_ptr<CD3D11VRRenderer> m_pRenderer;
    CDownsampleRenderer m_downsample;
    CMsaaResolveRenderer m_resolve;
    TextureSize_t m_maxSize;
    /// The most recent first: two eyes may differ in size.
    std::array<gpu::CRef<gpu::ITexture>, 2> m_resolved;
};
