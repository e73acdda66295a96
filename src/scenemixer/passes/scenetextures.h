#pragma once

#include "scenemixer/passes/distortparams.h"
#include "scenemixer/passes/renderframestate.h"
#include "scenemixer/passes/texturetriple.h"
#include "vrcommon/sharedstate/scenetextureindex.h"

/// The scene application's textures, and the index block that tells the shaders which of them to
/// show and how it was rendered. The block is a copy of the application's own, made on the GPU's
/// timeline, or else written here from the layers.
class CSceneTextures {
public:
    /// What to draw an eye from. Of several textures, the block names one when the draws run.
    struct Eye_t {
        std::array<IVRRenderer::Texture*, CTextureTriple::k_unCount> byEntry{};
        bool bChosenOnGpu = false;
        vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
    };

    explicit CSceneTextures(IVRRenderer& renderer) : m_renderer(renderer) {}

    vr::EVRInitError Init();

    void BeginFrame(const DistortParams_t& params, uint32_t unTargetVsync);
    /// Opens the layer's textures, and has the block describe it.
    void SetLayer(vr::EVREye eEye, const RenderFrameState& frame, const SceneLayer_t& layer);
    void SetEyeTransform(vr::EVREye eEye, const vr::HmdMatrix34_t& xfHead) {
        m_headPoses[eEye] = xfHead;
    }

    /// How the application's textures are viewed, for a layer that asks for the colour space.
    TextureView_t GetView(vr::EColorSpace eLayer) const {
        // Decoding each texel before filtering takes a software GPU several times as long: its
        // shaders read the texels as stored, and pass them on encoded where nothing changes them.
        return m_bSoftwareGpu ? std::nullopt : TextureView_t(eLayer);
    }

    // These hold until the eye's next layer.
    Eye_t GetEye(vr::EVREye eEye) const;
    /// The one that was submitted last; may be null.
    IVRRenderer::Texture* GetTexture(vr::EVREye eEye) const {
        return m_textures[eEye].Get(m_layers[eEye].textures.unIndex);
    }
    const SceneLayer_t& GetLayer(vr::EVREye eEye) const { return m_layers[eEye]; }
    /// The eye's textures by entry of the block, whichever of them the frames use.
    std::array<IVRRenderer::Texture*, CTextureTriple::k_unCount>
    GetTextures(vr::EVREye eEye) const {
        std::array<IVRRenderer::Texture*, CTextureTriple::k_unCount> textures{};
        for (uint32_t i = 0; i < textures.size(); ++i)
            textures[i] = m_textures[eEye].Get(i);
        return textures;
    }
    /// In standing space.
    const vr::HmdMatrix34_t& GetHeadPose(vr::EVREye eEye) const { return m_headPoses[eEye]; }
    IVRRenderer::ConstantBuffer* GetIndexBlock() const { return m_block; }
    /// A copy of that part of the block. Indexing constants is very slow on a software GPU.
    IVRRenderer::ConstantBuffer* GetEyeRecord(vr::EVREye eEye, uint32_t unEntry) const {
        return m_eyeRecords[eEye][unEntry];
    }

    void ReadBack(bool bGpuFinished);
    const SceneTextureIndexConstantBuffer_t& GetPresented() const { return m_presented; }

private:
    enum class ESource { None, Application, Layers };

    void CopyApplicationBlock();
    void WriteSceneTextureIndex(vr::EVREye eEye, const RenderFrameState& frame);
    bool MapApplicationBlock();
    void TracePresent(uint32_t unPreviousIndex) const;

    IVRRenderer& m_renderer;
    bool m_bSoftwareGpu = false;
    PerEye_t<SceneLayer_t> m_layers;
    PerEye_t<CTextureTriple> m_textures;
    PerEye_t<vr::HmdMatrix34_t> m_headPoses{k_identityMatrix34, k_identityMatrix34};

    COwnedConstantBuffer m_block;
    PerEye_t<std::array<COwnedConstantBuffer, CTextureTriple::k_unCount>> m_eyeRecords;
    COwnedConstantBuffer m_readableBlock;
    COwnedConstantBuffer m_applicationBlock;
    vr::SharedTextureHandle_t m_ulApplicationBlock = 0;
    ESource m_eSource = ESource::None;
    SceneTextureFrame_t m_ownFrame;
    SceneTextureIndexConstantBuffer_t m_ownBlock{};

    SceneTextureIndexConstantBuffer_t m_presented{};
    uint32_t m_unTargetVsync = 0;
    bool m_bReadBackPending = false;
    bool m_bMispredicted = false;
};
