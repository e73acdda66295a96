/*
 * Routes each frame through passes that put the application's scene and the system layer on the
 * panel, or hand them to a driver that composes by itself, and then draws the mirrors. The passes
 * live together in Members_t and are built from one another, so the order of its fields matters.
 * BeginFrame stores the back buffer, target vsync and scene flag that the calls for each eye read
 * later. RenderDistort gathers an eye's layers, asks whether the kept picture can be shown again,
 * records the latch constants, and only then submits, copies or draws. The calls around a present
 * carry what was shown into the next frame.
 */
#include "scenemixer/passes/composition.h"

#include "scenemixer/passes/debugtextpass.h"
#include "scenemixer/passes/driverdirectpass.h"
#include "scenemixer/passes/framecapture.h"
#include "scenemixer/passes/keptpanel.h"
#include "scenemixer/passes/mirrorpass.h"
#include "scenemixer/passes/motionsmoothingpass.h"
#include "scenemixer/passes/systemlayerpass.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;
using D3D11VRRenderer::GetNative;

namespace {

/// What a render target needs so that a pipeline cannot tell it from the back buffer: its format,
/// samples and views, but not its size, so that the draws that make the pipelines cover only a
/// corner of the panel and cost the GPU next to nothing but the compiles.
struct BackBufferDesc_t {
    gpu::TextureDesc_t texture;
    gpu::ViewDesc_t view;
};

/// Empty where the back buffer has no view to draw into.
std::optional<BackBufferDesc_t> DescribeBackBuffer(IVRRenderer::Texture& backBuffer) {
    gpu::ITexture* pBackBuffer = GetNative(&backBuffer);
    gpu::IRenderTargetView* pView =
        GetNative(&backBuffer, &D3D11VRRenderer::Texture::pRenderTargetView);
    if (!pBackBuffer || !pView)
        return std::nullopt;
    BackBufferDesc_t desc{pBackBuffer->GetDesc(), pView->GetDesc()};
    // Only a larger size is cut: a 2000 by 1000 back buffer gives a 16 by 16 target, while an 8 by
    // 8 one would stay as it is.
    desc.texture.unWidth = std::min(desc.texture.unWidth, 16u);
    desc.texture.unHeight = std::min(desc.texture.unHeight, 16u);
    desc.texture.unBindFlags = gpu::Bind_RenderTarget;
    desc.texture.unMiscFlags = 0;
    return desc;
}

// A failure at either step gives an owner that holds null, which the caller tests. The view is
// made from the back buffer's own view description, so a view format that differs from the
// texture's is kept too.
COwnedTexture MakeBackBufferStandIn(IVRRenderer& renderer, const BackBufferDesc_t& desc) {
    // The cast holds because PassContext_t asks for a D3D11 renderer.
    gpu::IDevice& device = *static_cast<gpu::IDevice*>(renderer.GetNativeDevice());
    const gpu::CRef<gpu::ITexture> pTexture = device.CreateTexture(desc.texture);
    const gpu::CRef<gpu::IRenderTargetView> pStandIn =
        pTexture ? device.CreateRenderTargetView(*pTexture, desc.view) : nullptr;
    return {renderer,
            pStandIn ? renderer.ImportTextureFromNativeRenderTarget(pStandIn.Get()) : nullptr};
}

} // namespace

// Fields are initialized in the order they are declared, and later ones take earlier ones as
// arguments. Moving a pass above something it is built from would hand it an object that does not
// exist yet. Destruction runs the other way, so the passes go before what they were built from.
struct CComposition::Members_t {
    explicit Members_t(const PassContext_t& passContext) : context(passContext) {
        // The body runs after the fields are initialized, so the surfaces, scene and textures
        // passed here exist. Without a driver the optional stays empty, and the methods below test
        // it to choose between panel and driver.
        if (context.pDriverDirect)
            driverDirectPass.emplace(*context.pDriverDirect, surfaces, scene, systemLayerTextures);
    }

    EVRInitError CreateSystemLayerTargets(SystemLayerSize_t size);
    void PreparePanelPipelines();

    // A copy, so the caller's struct need not outlive Init, but the renderer and the shared blocks
    // that it points to must outlive this object.
    const PassContext_t context;
    const uint32_t unWidth = context.unDisplayWidth;
    const uint32_t unHeight = context.unDisplayHeight;
    // A driver overrides the setting, since it receives the system layer as textures. The value
    // stays fixed for the life of the object, and with it the order of RenderDistort and
    // RenderSystemLayer within an eye.
    const bool bSystemLayerOnPanel =
        context.bRenderSystemLayerInDistortPass && !context.pDriverDirect;
    IVRRenderer& renderer = *context.pRenderer;

    CPassResources resources{renderer};
    CDistortionSurfaces surfaces{resources, unWidth, unHeight};
    CCorrectionImages corrections{renderer, unWidth, unHeight};
    CSystemLayerTextures systemLayerTextures{renderer, context.pDriverDirect};
    CSceneTextures scene{renderer};
    CLateLatch latch{renderer, surfaces, scene.GetPresented()};

    CSystemLayerPass systemLayerPass{resources, surfaces, systemLayerTextures};
    CDistortPass distortPass{resources, surfaces, scene, latch, corrections};
    std::optional<CDriverDirectPass> driverDirectPass;
    CMirrorPass mirrorPass{renderer, distortPass, surfaces, *context.pCompositorState,
                           *context.pSystemLayerState};
    CDebugTextPass debugTextPass{resources, surfaces, unWidth, unHeight};
    CFrameCapture capture{renderer, distortPass, scene, systemLayerTextures};
    CMotionSmoothingPass motion{renderer, context.pMotionSmoothing, scene};
    CKeptPanel keptPanel{renderer};

    // Of the frame being drawn.
    bool bInFrame = false;
    // Taken from the parameters of BeginFrame, because RenderSystemLayer may need it before
    // RenderDistort has given the scene its layer.
    bool bHasScene = false;
    bool bMirrorOverlay = false;
    // EndFrame leaves this set, because DrawDebugText draws into it afterwards.
    IVRRenderer::Texture* pBackBuffer = nullptr;
    uint32_t unTargetVsync = 0;

    /// Of the panel's frames, where the passes make their pipelines before the first.
    std::optional<BackBufferDesc_t> panelTarget;
};

// A system layer drawn straight onto the panel needs no textures of its own size, so size goes
// unused there. It needs the inverse distortion textures and a depth buffer as large as the
// display instead.
EVRInitError CComposition::Members_t::CreateSystemLayerTargets(SystemLayerSize_t size) {
    if (!bSystemLayerOnPanel) {
        const EVRInitError eError = systemLayerTextures.Create(size);
        return eError ? FailInit(eError, "Failed to create system layer") : eError;
    }
    const EVRInitError eError = surfaces.inverse.CreateTextures(renderer);
    return eError ? eError : systemLayerPass.CreateBackBufferDepth(unWidth, unHeight);
}

/// Draws once, into a stand-in for the back buffer, each kind of eye that steady frames put on the
/// panel: the application's scene as it comes, under a fade, hidden, and under the system layer,
/// each through the panel mask where it reaches. The GPU makes their pipelines now rather than in
/// the middle of the first frame of each kind, which it would otherwise hold up. Run again once
/// correction images are loaded, which those frames then read through pipelines of their own.
void CComposition::Members_t::PreparePanelPipelines() {
    // Empty with a driver that composes, without a back buffer in the context, or where that one
    // had no view.
    if (!panelTarget)
        return;
    const COwnedTexture target = MakeBackBufferStandIn(renderer, *panelTarget);
    // Small, but not a power of two in either direction, as an application's textures are.
    const COwnedTexture shared = MakeTexture(renderer, 3, 3, DescribeColorTarget("Scene", true));
    // Opened through a shared handle and with the scene's own view settings, the way an
    // application's texture arrives, so that the draws below match those of real frames.
    const COwnedTexture sceneTexture = {
        renderer, shared ? ImportSharedTexture(renderer, renderer.GetTextureSharedHandle(shared),
                                               scene.GetView(ColorSpace_Auto))
                         : nullptr};
    // Not an error: the frames then make their pipelines when they first need them.
    if (!target || !sceneTexture)
        return;

    const DistortParams_t params;
    EyeLayers_t layers{.scene = {.byEntry = {sceneTexture.Get()}}};
    // In order: no cover, a scene cover with 0.5 in its fourth component for the fade, and a view
    // cover with 1 there for the hidden scene.
    for (const Covers_t& covers :
         {Covers_t{}, Covers_t{.scene = {0, 0, 0, 0.5f}}, Covers_t{.view = {0, 0, 0, 1}}}) {
        layers.covers = covers;
        distortPass.DrawOnPanel(layers, params, target);
    }
    // The last round left the view covered, while this draw is of the plain scene under the system
    // layer. It is skipped where there is no resolve texture.
    layers.covers = {};
    if ((layers.pSystemLayer = systemLayerTextures.GetResolveTexture(Eye_Left)))
        distortPass.DrawOnPanel(layers, params, target);
    // The corrected pass left its values for the next frame.
    corrections.ClearLastFrames();
    // The GPU compiles while the compositor goes on starting.
    renderer.Flush();
}

CComposition::CComposition() = default;
CComposition::~CComposition() = default;

// Stops at the first failure and leaves the later members without their Init. The order counts:
// the members must exist before the immediate scope can take their renderer, and the system
// layer's size must be settled before its targets and the mirrors are made.
EVRInitError CComposition::Init(const PassContext_t& context) {
    m_p = std::make_unique<Members_t>(context);
    const CImmediateScope immediate(m_p->renderer);
    if (const auto eError = m_p->resources.Init())
        return eError;
    if (const auto eError = m_p->latch.Init())
        return eError;
    if (const auto eError = m_p->scene.Init())
        return eError;

    SystemLayerSize_t size;
    vr_internal::SceneMixerSystemInternal()->GetNativeRenderTargetSize(&size.unWidth,
                                                                       &size.unHeight);
    size = ChooseSystemLayerSize(size, context.flRenderScale);
    if (const auto eError = m_p->CreateSystemLayerTargets(size))
        return eError;
    // The public method opens an immediate scope of its own inside this one and reports only
    // success or failure, so the error code is added here.
    if (!CreateDistortionSurfaces(context.bAchromaticDistortion))
        return FailInit(VRInitError_Compositor_CreateDistortionSurfaces,
                        "Failed to create distortion surfaces\n");

    if (const auto eError = m_p->debugTextPass.Init())
        return eError;
    if (const auto eError = m_p->mirrorPass.Init(size))
        return eError;
    if (const auto eError = m_p->corrections.InitGhostCorrection())
        return eError;
    // Only the description is kept, not the texture. PreparePanelPipelines works from it whenever
    // it is called later.
    if (context.pBackBuffer && !context.pDriverDirect)
        m_p->panelTarget = DescribeBackBuffer(*context.pBackBuffer);
    return VRInitError_None;
}

// Adds the immediate scope that the draws need. LoadMCImage already holds one and calls the inner
// method directly.
void CComposition::PreparePanelPipelines() {
    const CImmediateScope immediate(m_p->renderer);
    m_p->PreparePanelPipelines();
}

void CComposition::BeginFrame(const DistortParams_t& params, IVRRenderer::Texture* pBackBuffer,
                              uint32_t unTargetVsync) {
    // Reads the old flag and sets it in one step. The first call sees false and goes on; a repeat
    // sees true and leaves the frame's back buffer and vsync as they were, until EndFrame clears
    // the flag.
    if (std::exchange(m_p->bInFrame, true))
        return;
    m_p->bHasScene = params.layer.HasTexture();
    m_p->pBackBuffer = pBackBuffer;
    m_p->unTargetVsync = unTargetVsync;
    m_p->scene.BeginFrame(params, unTargetVsync);
    m_p->motion.BeginFrame(params, unTargetVsync);
    // A driver's frames do not go through the kept panel, so it is told of no back buffer, in line
    // with the test in RenderDistort.
    m_p->keptPanel.BeginFrame(m_p->driverDirectPass ? nullptr : pBackBuffer);
}

void CComposition::PreRender(const RenderFrameState& frame, const SystemLayerFrameParams& params) {
    m_p->systemLayerPass.PreRender(frame, params);
}

bool CComposition::RenderSystemLayer(EVREye eEye, const RenderFrameState& frame,
                                     const SystemLayerFrameParams& params) {
    // Both eyes must agree, and on the panel this runs after the left eye's mirrors were drawn.
    if (eEye == (m_p->bSystemLayerOnPanel ? Eye_Right : Eye_Left))
        m_p->bMirrorOverlay = params.bMirrorOverlay;
    if (m_p->bSystemLayerOnPanel) {
        // Asked for the left eye only, so that the message appears once a frame.
        if (eEye == Eye_Left && !params.sTextureDumpFolder.empty())
            LogInfo("The system layer is drawn onto the panel and has no textures to write\n");
        return m_p->systemLayerPass.RenderOnPanel(eEye, frame, params, m_p->pBackBuffer);
    }
    // With a driver the distortion pass does not draw the eye, so fades and covers have to go into
    // the system layer's texture. Otherwise the distortion pass applies them, and they are left
    // out here.
    const bool bDrawn = m_p->systemLayerPass.RenderToTexture(
        eEye, frame, params,
        m_p->driverDirectPass ? ComputeCovers(frame, m_p->bHasScene) : Covers_t{});
    // The eyes take turns with the textures, so each is written as soon as it is drawn.
    if (bDrawn && !params.sTextureDumpFolder.empty()) {
        // Writing image files can take far longer than a frame, so the watchdog is held off until
        // this block ends.
        const CThreadWatchdogSuspension suspension;
        m_p->systemLayerTextures.DumpSystemLayerTextures(eEye, params.sTextureDumpFolder,
                                                         params.bMultisample);
    }
    return bDrawn;
}

void CComposition::RenderDistort(EVREye eEye, const RenderFrameState& frame,
                                 const DistortParams_t& params, bool bSystemLayerDrawn) {
    // Must come first: GetEye and GetTexture below read what this sets for the eye.
    m_p->scene.SetLayer(eEye, frame, params.layer);

    // A picture that the application has already distorted is mapped straight to the panel instead
    // of being reprojected through the lenses.
    const bool bPredistorted = params.layer.eSubmitFlags & Submit_LensDistortionAlreadyApplied;
    EyeLayers_t layers{.eEye = eEye,
                       .scene = m_p->scene.GetEye(eEye),
                       .eSceneMapping =
                           bPredistorted ? ESceneMapping::Panel : ESceneMapping::Reprojected,
                       .xfStandingFromTracking = frame.xfStandingFromTracking,
                       .pSystemLayer = bSystemLayerDrawn ? GetResolveTexture(eEye) : nullptr,
                       .covers = ComputeCovers(frame, m_p->scene.GetTexture(eEye))};
    // Before the fingerprint and the draws, so that both work from the same scene.
    m_p->motion.Extrapolate(eEye, layers.scene);

    const LatchedEyeConstants* pKeptPicture = nullptr;
    if (m_p->pBackBuffer && !m_p->driverDirectPass) {
        // Stays empty while the system layer is drawn straight onto the panel, because those draws
        // come later and are not in the sketch. Match is called even then, with nothing to
        // compare.
        std::optional<CDrawFingerprint> fingerprint;
        if (!m_p->bSystemLayerOnPanel &&
            (fingerprint = m_p->distortPass.SketchOnPanel(layers, params)))
            fingerprint->Add(m_p->systemLayerPass.GetPictureCount(eEye));
        pKeptPicture = m_p->keptPanel.Match(eEye, fingerprint);
    }
    // After Match, whose kept constants it takes, and before GetLatched, which is read below to
    // decide whether the kept picture will do.
    m_p->latch.Record(eEye, frame, m_p->unTargetVsync, pKeptPicture);

    const Viewport_t& viewport = m_p->surfaces[eEye].viewport;
    if (m_p->driverDirectPass) {
        m_p->driverDirectPass->Submit(eEye, frame, bSystemLayerDrawn);
        // The covers are already in the system layer that the driver received, and the mirrors
        // below would apply them a second time. If no layer was drawn, the mirrors still need
        // them.
        if (bSystemLayerDrawn)
            layers.covers = {};
    } else if (pKeptPicture && m_p->latch.GetLatched(eEye).unKeptPicture) {
        // The frame's own pose is the kept picture's, and nothing else would draw differently.
        m_p->keptPanel.Show(eEye, viewport);
    } else if (m_p->pBackBuffer) {
        // The draws match the kept picture but the pose does not. The copy must come before
        // DrawOnPanel, which draws over it. Without a kept picture, Flush runs first, for example
        // when the left eye was shown again and the right one is drawn.
        if (pKeptPicture)
            m_p->keptPanel.CopyUnder(eEye, viewport);
        else
            m_p->keptPanel.Flush();
        m_p->distortPass.DrawOnPanel(layers, params, m_p->pBackBuffer);
        m_p->motion.DrawDebugView(eEye);
    }
    // The mirrors and the input for motion smoothing are made whichever branch ran, even if the
    // panel got only a copy.
    m_p->mirrorPass.Draw(layers, m_p->bMirrorOverlay);
    m_p->motion.PrepareInput(eEye, m_p->unTargetVsync, params.bStale);
}

const std::vector<std::string>& CComposition::GetDrawnStageModels() const {
    return m_p->systemLayerPass.GetDrawnStageModels();
}

void CComposition::EndFrame() {
    m_p->bInFrame = false;
    // A right eye that ended in Show has no later draw to flush it, so it happens here.
    m_p->keptPanel.Flush();
    m_p->systemLayerPass.EndFrame();
}

void CComposition::DrawDebugText(std::string_view svText) {
    if (!m_p->pBackBuffer)
        return;
    m_p->debugTextPass.Draw(svText, m_p->pBackBuffer);
    // The text changes from frame to frame.
    m_p->keptPanel.Forget();
}

void CComposition::LateLatchHmdPose(const RenderFrameState& frame, const HmdMatrix34_t& xfStart,
                                    const HmdMatrix34_t& xfEnd) {
    // Moves both poses from the tracking origin to standing space. If that origin lies 1.5 m above
    // the standing one, unrotated, a head at height 0.1 becomes 1.6.
    m_p->latch.Latch(frame, frame.xfStandingFromTracking * xfStart,
                     frame.xfStandingFromTracking * xfEnd);
}

void CComposition::SetEyeTransform(EVREye eEye, const HmdMatrix34_t& xfHead) {
    m_p->scene.SetEyeTransform(eEye, xfHead);
}

CSimpleDraw& CComposition::GetSimpleDraw() {
    return m_p->systemLayerPass.simpleDraw;
}

bool CComposition::IsSystemLayerInDistortPass() const {
    return m_p->bSystemLayerOnPanel;
}

bool CComposition::IsFrameShownAgain() const {
    return m_p->keptPanel.IsShowingAgain();
}

void CComposition::FlipGhostCorrection() {
    m_p->corrections.FlipGhostCorrection();
    // Read at the present, after any late latch, so that the kept panel learns the constants the
    // eyes were last latched with.
    m_p->keptPanel.OnPresent({m_p->latch.GetLatched(Eye_Left), m_p->latch.GetLatched(Eye_Right)});
}

void CComposition::ReadBackSceneTextureIndex(bool bGpuFinished) {
    m_p->scene.ReadBack(bGpuFinished);
    m_p->motion.OnPresent();
}

const SceneTextureIndexConstantBuffer_t& CComposition::GetPresentedTextureIndex() const {
    return m_p->scene.GetPresented();
}

void CComposition::PresentMirrorWindow() {
    m_p->mirrorPass.window.Present();
}

void CComposition::CompleteMirrorOverlay() {
    m_p->mirrorPass.overlay.Complete();
}

void CComposition::CountDownMirrorOverlay() {
    m_p->mirrorPass.overlay.CountDown();
}

bool CComposition::CreateDistortionSurfaces(bool bAchromatic) {
    const CImmediateScope immediate(m_p->renderer);
    // The kept picture was drawn through the old surfaces, so it is dropped even if making the new
    // ones fails.
    m_p->keptPanel.Forget();
    return m_p->surfaces.Create(bAchromatic);
}

void CComposition::ReadFsrSettings() {
    m_p->surfaces.ReadFsrSettings();
}

bool CComposition::LoadMCImage(const MuraFeather_t& feather, std::string* psError) {
    const CImmediateScope immediate(m_p->renderer);
    m_p->keptPanel.Forget();
    const bool bLoaded = m_p->corrections.LoadMCImage(feather, psError);
    // A load also succeeds for a headset without mura correction, and then there are no new
    // pipelines to make.
    if (bLoaded && m_p->corrections.HasMuraImage())
        m_p->PreparePanelPipelines();
    return bLoaded;
}

const CDistortionSurfaces& CComposition::GetDistortionSurfaces() const {
    return m_p->surfaces;
}

EVRInitError CComposition::RefreshDriverDirectResolveTextures() {
    // Only the driver path opens these textures, so without a driver this is a success that does
    // nothing.
    return m_p->driverDirectPass ? m_p->systemLayerTextures.OpenDriverDirectResolveTextures()
                                 : VRInitError_None;
}

EDriverDirectLayerMode CComposition::GetDriverDirectLayerMode() const {
    return m_p->driverDirectPass ? m_p->driverDirectPass->GetLayerMode()
                                 : EDriverDirectLayerMode::Scene;
}

void CComposition::SetCurrentResolveIndices(const PerEye_t<uint32_t>& indices) {
    m_p->systemLayerTextures.SetCurrentResolveIndices(indices);
}

IVRRenderer::Texture* CComposition::GetResolveTexture(EVREye eEye) const {
    return m_p->systemLayerTextures.GetResolveTexture(eEye);
}

IVRRenderer::Texture* CComposition::GetFallbackSyncTexture() const {
    return m_p->systemLayerTextures.fallbackSync;
}

IVRRenderer::Texture* CComposition::GetSceneTexture(EVREye eEye) const {
    return m_p->scene.GetTexture(eEye);
}

void CComposition::CreateMirrorSwapChain(const MirrorWindow_t* pWindow, EMirrorMode eMode) {
    // Set before the window is made, and kept even when a null window only releases the present
    // one.
    m_p->mirrorPass.eWindowMode = eMode;
    m_p->mirrorPass.window.Create(pWindow);
}

void CComposition::ResizeMirrorSwapChain(uint32_t unWidth, uint32_t unHeight) {
    m_p->mirrorPass.window.Resize(unWidth, unHeight);
}

SharedTextureHandle_t CComposition::GetMirrorTextureHandle(EVREye eEye) const {
    return m_p->renderer.GetTextureSharedHandle(m_p->mirrorPass.GetTexture(eEye));
}

SharedTextureHandle_t CComposition::GetFrameInfoHandle() const {
    return m_p->latch.GetSharedHandle();
}

std::optional<Image_t> CComposition::GetTexture(EVREye eEye, const VRTextureBounds_t& crop) {
    return m_p->capture.GetTexture(eEye, crop);
}

void CComposition::DumpTextures(const char* pchPathPrefix, bool bAllLayers, bool bRaw) {
    m_p->capture.DumpTextures(pchPathPrefix, bAllLayers, bRaw);
}
