#pragma once

#include "tandril/tracking.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <array>
#include <optional>

struct Reprojection_t;

/// What the frames are drawn into before their motion is estimated, and the masks of the parts of
/// each eye that the lens hides. The newest frame of an eye is downsampled into its ring slot, its
/// hidden parts are masked, and the frame before it is carried to the newest one's pose; the pair
/// is then converted into the engine's input and reference textures. Render thread only.
class CMotionInput {
public:
    static constexpr uint32_t k_unEyes = 2;
    static constexpr uint32_t k_unSlots = 4;
    /// Of the eye's visible area, which the hidden-area mask is laid over.
    static constexpr uint32_t k_unMaskGridSize = 48;
    static constexpr float k_flInitialAttenuation = 5.0f;

    /// What the distortion pass draws an extrapolated eye with, besides the vectors.
    struct EyeResources_t {
        IVRRenderer::VertexBuffer* pGridVertices = nullptr; ///< One vertex per vector, 16 bytes.
        IVRRenderer::IndexBuffer* pGridIndices = nullptr;   ///< 32-bit.
        uint32_t unGridIndexCount = 0;
        IVRRenderer::Texture** ppFilterTexture = nullptr; ///< The distortion pass's own slot.
        /// Of the vectors' size, for the filters on the way there.
        std::array<IVRRenderer::Texture*, 2> scratch{};
        IVRRenderer::Texture* pAttenuation = nullptr;
        /// Grey levels of mean difference per pixel: where the trust in a match starts to fall,
        /// and how much further it is gone.
        std::array<float, 2> attenuation{};
    };

    /// The newest frame of an eye, as the distortion pass hands it over.
    struct Frame_t {
        IVRRenderer::Texture* pScene = nullptr;
        /// The eye's record of the texture index block for that texture's entry.
        IVRRenderer::ConstantBuffer* pEyeRecord = nullptr;
        IVRRenderer::ConstantBuffer* pLatched = nullptr;
        /// From the index block of the frame before, which the reference is moved from.
        vr::HmdMatrix44_t matReferenceWorldToEye{};
        vr::HmdMatrix44_t matReferenceInverseProjection{};
        uint32_t unPreparation = 0;
    };

    /// Makes the slots' textures, the pipeline objects, and each eye's masks and meshes for the
    /// estimation's input size and vector grid. False, with the first failure logged and what was
    /// made kept for Release, when any of it fails.
    bool Create(IVRRenderer& renderer, uint32_t unWidth, uint32_t unHeight, uint32_t unGridWidth,
                uint32_t unGridHeight);
    void Release();

    /// Rebuilds the eye's hidden-area mask and meshes, carried from the base projection into the
    /// new one when given.
    bool BuildEyeMasks(uint32_t unEye, const Reprojection_t* pReprojection);

    /// Downsamples the eye's newest frame into the slot, masks it, and moves the previous slot's
    /// picture of the eye to its pose.
    void Prepare(uint32_t unEye, uint32_t unSlot, const Frame_t& frame);
    /// The slot's masked newest frame (0) or moved previous frame (1) into an engine's texture;
    /// to the luma of an NV12 texture when bNV12.
    void Convert(uint32_t unEye, uint32_t unSlot, uint32_t unWhich, IVRRenderer::Texture* pTarget,
                 bool bNV12);

    EyeResources_t GetEyeResources(uint32_t unEye);
    IVRRenderer::Texture* GetMaskedTexture(uint32_t unSlot, uint32_t unEye, uint32_t unWhich) const;

private:
    struct Mesh_t {
        COwnedVertexBuffer vertices;
        COwnedIndexBuffer indices;
        uint32_t unCount = 0; ///< Indices, or vertices of a strip.
    };
    struct Eye_t {
        Mesh_t visibleStrip; ///< 20-byte vertices.
        Mesh_t maskGrid;
        Mesh_t vectorGrid;
        COwnedTexture hiddenAreaMask;
        COwnedTexture filter;
        std::array<COwnedTexture, 2> scratch;
        COwnedTexture attenuation;
        std::array<float, 2> attenuationParameters{};
    };
    struct SlotEye_t {
        COwnedTexture downsampled;
        std::array<COwnedTexture, 2> masked;
        /// The same, read without their sRGB decoding: the conversion to luma wants the encoded
        /// values.
        std::array<COwnedTexture, 2> maskedEncoded;
        std::array<vr::SharedTextureHandle_t, 2> maskedHandles{};
    };

    bool CreateSlotTextures();
    bool CreatePipelineObjects();
    bool CreateEyeTextures(uint32_t unEye, uint32_t unAttenuationWidth,
                           uint32_t unAttenuationHeight);
    bool DrawHiddenAreaMask(uint32_t unEye, const Reprojection_t* pReprojection);
    bool BuildVisibleStrip(uint32_t unEye, const Reprojection_t* pReprojection);
    COwnedTexture CreateTexture(const char* pchName, uint32_t unWidth, uint32_t unHeight,
                                ETextureFormat eFormat, bool bRenderable, bool bShareable);
    DrawDesc DescribeStrip(uint32_t unEye, EVertexShader eVertexShader,
                           EPixelShader ePixelShader) const;
    DrawDesc DescribeMaskGrid(uint32_t unEye, IVRRenderer::BlendState* pBlend) const;
    void Target(IVRRenderer::Texture* pTarget);

    IVRRenderer* m_pRenderer = nullptr;
    uint32_t m_unWidth = 0;
    uint32_t m_unHeight = 0;
    uint32_t m_unGridWidth = 0;
    uint32_t m_unGridHeight = 0;
    std::array<Eye_t, k_unEyes> m_eyes;
    std::array<std::array<SlotEye_t, k_unEyes>, k_unSlots> m_slots;
    COwnedConstantBuffer m_constants;
    COwnedBlendState m_defaultBlend;
    COwnedBlendState m_alphaBlend;
    COwnedRasterizerState m_rasterizer;
    COwnedDepthStencilState m_noDepth;
    COwnedSampler m_sampler;
};
