#pragma once

#include "scenemixer/passes/distortparams.h"
#include "scenemixer/passes/passtypes.h"
#include "scenemixer/passes/renderframestate.h"
#include "scenemixer/passes/systemlayerframeparams.h"
#include "tandril/initerror.h"
#include "vrcommon/images/image.h"
#include "vrcommon/sharedstate/scenetextureindex.h"
#include "vrcommon/vrrenderer/ivrrenderer.h"

#include <memory>
#include <string_view>

namespace vr {
class IVRDriverDirectInternal;
}
struct SystemLayerSharedState_t;
class CDistortionSurfaces;
class CMotionSmoothing;
class CSimpleDraw;

/// What the graphics device lends the passes for as long as they live. The headset's interfaces
/// and the settings come from the process's interface context.
struct PassContext_t {
    IVRRenderer* pRenderer = nullptr; ///< A D3D11 one.
    const CSharedBlock<CompositorSharedState_t>* pCompositorState = nullptr;
    const CSharedBlock<SystemLayerSharedState_t>* pSystemLayerState = nullptr;
    vr::IVRDriverDirectInternal* pDriverDirect = nullptr; ///< Null unless the driver composes.
    /// One of the textures that frames will be drawn into; only its description counts. With one,
    /// PreparePanelPipelines has the GPU make the pipelines of a steady frame on the panel.
    IVRRenderer::Texture* pBackBuffer = nullptr;
    CMotionSmoothing* pMotionSmoothing = nullptr; ///< Null where the output cannot smooth motion.

    uint32_t unDisplayWidth = 0;
    uint32_t unDisplayHeight = 0;
    float flRenderScale = 1; ///< Of the pixel count, from the GPU's speed.
    bool bAchromaticDistortion = false;
    bool bRenderSystemLayerInDistortPass = false;
};

/// Everything that the compositor draws. After Init it belongs to the render thread.
///
/// A frame is BeginFrame; PreRender; for the left eye and then the right,
/// RenderSystemLayer and RenderDistort (the other way round while IsSystemLayerInDistortPass);
/// EndFrame; DrawDebugText if wanted. On a deferred context, LateLatchHmdPose may follow until the
/// commands are executed.
class CComposition {
public:
    CComposition();
    /// Before the renderer is destroyed.
    ~CComposition();

    /// Logs the first failure and returns its code. Nothing else may be called after a failure.
    vr::EVRInitError Init(const PassContext_t& context);
    /// Between frames: with a back buffer, draws each kind of frame on the panel once, so that the
    /// next frame of each kind makes no pipeline. The GPU compiles them while the caller goes on;
    /// a shareable texture made meanwhile waits for it.
    void PreparePanelPipelines();

    /// @name A frame
    ///@{
    /// The back buffer is cleared and not viewed as sRGB; it is null when the driver composes.
    /// The parameters are the left eye's. A further call before EndFrame does nothing.
    void BeginFrame(const DistortParams_t& params, IVRRenderer::Texture* pBackBuffer,
                    uint32_t unTargetVsync);
    /// Makes what both eyes' system layers draw from, such as the overlays' mips.
    void PreRender(const RenderFrameState& frame, const SystemLayerFrameParams& params);
    /// Whether it drew: a system layer with nothing in it costs nothing.
    bool RenderSystemLayer(vr::EVREye eEye, const RenderFrameState& frame,
                           const SystemLayerFrameParams& params);
    /// Puts the eye on the back buffer, or hands it to the driver, and draws its mirrors.
    void RenderDistort(vr::EVREye eEye, const RenderFrameState& frame,
                       const DistortParams_t& params, bool bSystemLayerDrawn);
    void EndFrame();
    /// Lines of text in front of each eye.
    void DrawDebugText(std::string_view svText);
    /// The head's poses at the start and the end of the scan-out, in the frame's tracking origin.
    void LateLatchHmdPose(const RenderFrameState& frame, const vr::HmdMatrix34_t& xfStart,
                          const vr::HmdMatrix34_t& xfEnd);
    /// The head pose, in standing space, that the application rendered the eye's newest frame
    /// with. It counts whenever the texture index block does not.
    void SetEyeTransform(vr::EVREye eEye, const vr::HmdMatrix34_t& xfHead);
    /// Lines for the next frame's system layer.
    CSimpleDraw& GetSimpleDraw();
    /// The stage models that the system layer drew in the last whole frame.
    const std::vector<std::string>& GetDrawnStageModels() const;
    bool IsSystemLayerInDistortPass() const;
    /// The frame recorded since the last present shows the picture before it again, a copy with
    /// no draws on the panel.
    bool IsFrameShownAgain() const;
    ///@}

    /// @name Around a present
    ///@{
    /// Once for each present: the frame just drawn becomes what the panel last showed, and the
    /// picture that a frame with the same draws shows again.
    void FlipGhostCorrection();
    /// Once for each present: learns which of the application's frames the GPU used, provided that
    /// the present has waited for the GPU.
    void ReadBackSceneTextureIndex(bool bGpuFinished);
    /// What that found. The current index is out of range while no frame is known.
    const SceneTextureIndexConstantBuffer_t& GetPresentedTextureIndex() const;
    /// Does nothing unless there is a new picture. The frame's commands must have been executed.
    void PresentMirrorWindow();
    /// The GPU has finished the frame: tells the watchers of the headset view.
    void CompleteMirrorOverlay();
    /// A present has been waited for; two of those also complete the mirror overlay.
    void CountDownMirrorOverlay();
    ///@}

    /// @name The lenses and the panel
    ///@{
    bool CreateDistortionSurfaces(bool bAchromatic);
    void ReadFsrSettings();
    /// The text is left alone for a headset without mura correction.
    bool LoadMCImage(const MuraFeather_t& feather, std::string* psError = nullptr);
    const CDistortionSurfaces& GetDistortionSurfaces() const;
    ///@}

    /// @name A driver that composes by itself
    ///@{
    /// No error without such a driver.
    vr::EVRInitError RefreshDriverDirectResolveTextures();
    EDriverDirectLayerMode GetDriverDirectLayerMode() const;
    /// The driver's choice of the system layer's next textures.
    void SetCurrentResolveIndices(const PerEye_t<uint32_t>& indices);
    IVRRenderer::Texture* GetResolveTexture(vr::EVREye eEye) const;
    /// One texel with a keyed mutex, for frames that bring no sync texture of their own.
    IVRRenderer::Texture* GetFallbackSyncTexture() const;
    /// The application's texture that the eye's last RenderDistort was given; may be null.
    IVRRenderer::Texture* GetSceneTexture(vr::EVREye eEye) const;
    ///@}

    /// @name Mirrors and pictures
    ///@{
    /// Without a window, only releases the present one.
    void CreateMirrorSwapChain(const MirrorWindow_t* pWindow, EMirrorMode eMode);
    void ResizeMirrorSwapChain(uint32_t unWidth, uint32_t unHeight);
    /// For the shared state.
    vr::SharedTextureHandle_t GetMirrorTextureHandle(vr::EVREye eEye) const;
    vr::SharedTextureHandle_t GetFrameInfoHandle() const;

    /// A part of the application's last frame, at its own resolution. Waits for the GPU.
    std::optional<Image_t> GetTexture(vr::EVREye eEye,
                                      const vr::VRTextureBounds_t& crop = vr::k_fullTextureBounds);
    /// Writes PNG files whose names start with the prefix. A raw capture numbers its frames, and
    /// ends with a null prefix.
    void DumpTextures(const char* pchPathPrefix, bool bAllLayers, bool bRaw);
    ///@}

private:
    struct Members_t;
    std::unique_ptr<Members_t> m_p;
};
