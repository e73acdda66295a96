#pragma once

#include "vrcommon/d3drenderer/baserenderer.h"
#include "vrcommon/d3drenderer/d3d11.h"
#include "vrcommon/d3drenderer/texturedquad.h"

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <map>
#include <memory>

/// Draws, into a swap chain on one window, the picture that another process shares through an
/// overlay view and an image of the caller's over it, with an opacity. One caller at a time.
class CD3DRenderer final : public CBaseRenderer {
public:
    /// Column vectors, as Eigen keeps them; the constant block holds each transposed.
    using Matrix_t = Eigen::Matrix4f;

    /// At most this many pictures are held open at once: as many as the compositor's mirror
    /// rotates through.
    static constexpr size_t k_unMaxCachedViews = 5;

    CD3DRenderer() = default;
    ~CD3DRenderer() override;

    bool Init(int32_t nWidth, int32_t nHeight, uint64_t ulWindow) override;
    bool SetOverlayViewRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                            const vr::OverlayView_t* pView) override;
    bool SetOverlayView(const vr::OverlayView_t* pView) override;
    void ClearTextureCache() override;
    void Shutdown() override;
    bool Render() override;
    vr::NativeDevice_t* GetNativeDevice() override { return &m_nativeDevice; }
    bool Resize(int32_t nWidth, int32_t nHeight) override;
    void Clear(float flRed, float flGreen, float flBlue, float flAlpha) override;
    void SetOverlayImage(uint32_t unWidth, uint32_t unHeight, const void* pPixels) override;
    void SetOverlayImageRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                             float flAlpha) override;

    /// The pictures held open now.
    size_t GetCachedViewCount() const { return m_textureCache.size(); }

    /// Left-handed orthographic projection of that size, near 0.1 and far 1000.
    static Matrix_t MakeOrthographicProjection(float flWidth, float flHeight);
    /// Left-handed, from (0, 0, -1) towards the origin, y up.
    static Matrix_t MakeView();
    /// Scaled in x and y, then moved.
    static Matrix_t MakeWorld(float flOffsetX, float flOffsetY, float flScale);
    static RendererConstants_t MakeConstants(const Matrix_t& world, const Matrix_t& view,
                                             const Matrix_t& projection, bool bLinear);

private:
    struct CachedView_t {
        gpu::CRef<gpu::IShaderResourceView> pView;
        uint32_t unWidth = 0;
        uint32_t unHeight = 0;
        /// The view turns sRGB texels into linear values as it samples them.
        bool bDecodesSrgb = false;
    };

    bool CreateShaders(gpu::IDevice& device);
    bool OpenOverlayViewTexture(const vr::OverlayView_t& view);
    /// Before a newly opened picture enters the cache: pictures of another size belong to a mirror
    /// that is no longer rendered, and the oldest go when the cache is full.
    void EvictForNewTexture(uint32_t unWidth, uint32_t unHeight);
    void UpdateTransforms();
    bool SetShaderParameters(gpu::IContext& context, gpu::IShaderResourceView* pView, bool bLinear);
    /// bLinear: the shader takes the sampled values back to the texels' own, as linear light.
    void DrawQuad(gpu::IContext& context, const CTexturedQuad& quad, gpu::IBlendState* pBlend,
                  gpu::IShaderResourceView* pView, bool bLinear);
    void ReleaseQuads();

    vr::VRTextureBounds_t m_pictureBounds{0, 0, 1, 1};
    vr::NativeDevice_t m_nativeDevice{nullptr, vr::TextureType_DirectX};
    std::unique_ptr<CD3D11> m_pD3D11;
    std::unique_ptr<CTexturedQuad> m_pPictureQuad;
    std::unique_ptr<CTexturedQuad> m_pOverlayQuad;
    gpu::CRef<gpu::IShader> m_pVertexShader;
    gpu::CRef<gpu::IShader> m_pPixelShader;
    gpu::CRef<gpu::IInputLayout> m_pInputLayout;
    gpu::CRef<gpu::IBuffer> m_pConstantBuffer;
    gpu::CRef<gpu::ISamplerState> m_pSampler;
    gpu::CRef<gpu::ITexture> m_pOverlayTexture;
    gpu::CRef<gpu::IShaderResourceView> m_pOverlayTextureView;
    /// By shared handle; in the order they were opened, oldest first, within one size.
    std::map<uint64_t, CachedView_t> m_textureCache;
    std::vector<uint64_t> m_cacheOrder;
    gpu::IShaderResourceView* m_pCurrentPictureView = nullptr; ///< Borrowed from the cache.
    bool m_bCurrentPictureDecodesSrgb = false;
    Matrix_t m_world = Matrix_t::Identity();
    Matrix_t m_view = Matrix_t::Identity();
    Matrix_t m_projection = Matrix_t::Identity();
};
