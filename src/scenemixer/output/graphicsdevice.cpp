/*
 * Gives callers one place to drive the graphics output, and passes their calls on to the context,
 * presenter, composition and output it holds. A frame begins on the output and presenter before
 * the composition, and is later submitted and presented through the presenter. Methods with logic
 * of their own mainly pick a route by thread, layer mode or the presence of an optional part. The
 * camera, the debug lines and motion smoothing may be absent, so their pointers are tested before
 * use.
 */
#include "scenemixer/output/graphicsdevice.h"

#include "os/thread.h"
#include "scenemixer/camera/cameraroomview.h"
#include "scenemixer/camera/debuglinegeometry.h"
#include "scenemixer/motion/motionsmoothing.h"
#include "scenemixer/output/framepresenter.h"
#include "scenemixer/output/rendercontext.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

IVRRenderer& CGraphicsDevice::GetRenderer() {
    return m_pContext->GetRenderer();
}

gpu::IDevice& CGraphicsDevice::GetDevice() {
    return m_pContext->GetDevice();
}

void CGraphicsDevice::AcquireSync(vr::SharedTextureHandle_t ulSyncTexture) {
    // Works on the same sync texture as ReleaseSync(), which takes no handle and so relies on the
    // one acquired here.
    m_pPresenter->GetSyncTexture().Acquire(ulSyncTexture);
}

void CGraphicsDevice::SetUseDeferredContext(bool bUse) {
    // Deferred work is submitted before the renderer leaves that mode, so that it goes ahead of
    // whatever is issued directly afterwards.
    if (!bUse)
        m_pPresenter->SubmitDeferred();
    GetRenderer().SetUseDeferredContext(bUse);
}

void CGraphicsDevice::BeginRendererFrame(int nFrame) {
    GetRenderer().BeginFrame(nFrame);
}

void CGraphicsDevice::BeginFrame(const DistortParams_t& params) {
    // The output hears of the new frame before its back buffer is fetched for the composition
    // below, so this order must stay.
    m_pOutput->OnFrameBegin();
    m_pPresenter->OnFrameBegun();
    // Without a target from the caller, the frame aims at the vsync after the last one known: a
    // counter of 1000 gives 1001.
    m_pComposition->BeginFrame(
        params, m_pOutput->GetBackBuffer(),
        params.unTargetVsync.value_or(static_cast<uint32_t>(GetLastVsyncCounter() + 1)));
}

void CGraphicsDevice::Flush() {
    m_pContext->Flush();
}

void CGraphicsDevice::SubmitFrame() {
    m_pPresenter->SubmitFrame();
}

void CGraphicsDevice::Present(const PresentParams_t& params, PresentResult_t* pResult) {
    m_pPresenter->Present(params, pResult);
}

void CGraphicsDevice::ReleaseSync() {
    m_pPresenter->GetSyncTexture().Release();
}

uint32_t CGraphicsDevice::WaitForPresent(float* pflSeconds, PresentGpuTimes_t* pTimes) {
    return m_pPresenter->WaitForPresent(pflSeconds, pTimes);
}

bool CGraphicsDevice::RouteDriverDirectLayerIndices(uint32_t unLayer,
                                                    const PerEye_t<uint32_t>& indices,
                                                    PerEye_t<uint32_t>& sceneIndices) {
    const EDriverDirectLayerMode eMode = m_pComposition->GetDriverDirectLayerMode();
    // In SystemLayer mode the scene has no layer here, so layer 0 goes to the composition's
    // resolve indices. In the other modes layer 0 goes back to the caller; layer 1 then goes to
    // the composition, except in Scene mode, where it is ignored. Higher layers are ignored in
    // every mode.
    const uint32_t unSceneLayers = eMode == EDriverDirectLayerMode::SystemLayer ? 0 : 1;
    if (unLayer < unSceneLayers)
        sceneIndices = indices;
    else if (unLayer == unSceneLayers && eMode != EDriverDirectLayerMode::Scene)
        m_pComposition->SetCurrentResolveIndices(indices);
    // True means that sceneIndices was filled. On false it is untouched, whether the composition
    // took the indices or nobody did.
    return unLayer < unSceneLayers;
}

bool CGraphicsDevice::GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulCounter) {
    // One query supplies both values, so they describe the same vsync. Either pointer may be null,
    // and neither target is written when the query has no result.
    const auto vsync = m_pPresenter->GetVsyncCounter().Query();
    if (vsync && pflSeconds)
        *pflSeconds = vsync->flSecondsSince;
    if (vsync && pulCounter)
        *pulCounter = vsync->ulCounter;
    return vsync.has_value();
}

uint64_t CGraphicsDevice::GetLastVsyncCounter() {
    return m_pPresenter->GetVsyncCounter().GetLast();
}

bool CGraphicsDevice::SignalPresentFence(vr::SharedTextureHandle_t ulFence, uint64_t ulValue) {
    const CThreadWatchdogLocation location("CGraphicsDevice::SignalPresentFence");
    CPresentFence& fence = m_pPresenter->GetPresentFence();
    // The render thread takes the path that signals after work, and any other thread signals at
    // once. The choice is only as good as m_unRenderThreadId, so SetRenderThreadId() has to come
    // first.
    return os::GetCurrentThreadId() == m_unRenderThreadId ? fence.SignalAfterWork(ulFence, ulValue)
                                                          : fence.SignalNow(ulFence, ulValue);
}

CPresentFence& CGraphicsDevice::GetPresentFence() {
    return m_pPresenter->GetPresentFence();
}

void CGraphicsDevice::SetRenderThreadId(uint32_t unThreadId) {
    // SignalPresentFence() compares against this copy while the renderer keeps its own, so both
    // are set together.
    m_unRenderThreadId = unThreadId;
    GetRenderer().SetRenderThreadId(unThreadId);
}

vr::EVRInitError CGraphicsDevice::SetDisplayMode(float flRefreshRate) {
    if (!SupportsRuntimeFramerateChange())
        return vr::VRInitError_Compositor_DisplayModeNotSupported;
    const vr::EVRInitError eError = m_pOutput->SetDisplayMode(flRefreshRate);
    // The headset's pixel rate depends on the frame period, so the scale is worked out again after
    // a successful change. Without a measured speed it is left alone, because Compute() would lift
    // the 0 to its floor and give a scale with no measurement behind it.
    if (!eError && m_gpuSpeed.GetMegaPixelsPerSecond() > 0)
        m_gpuSpeed.UpdateRecommendedRenderTargetScale(m_timing.flFramePeriod, *m_pCompositorState);
    return eError;
}

bool CGraphicsDevice::SupportsRuntimeFramerateChange() const {
    return m_pOutput->SupportsRuntimeFramerateChange();
}

bool CGraphicsDevice::IsAsyncReprojectionSupported() const {
    return m_pOutput->GetTraits().bAsyncReprojection;
}

void CGraphicsDevice::RequestLinkInfoDump() {
    m_pOutput->RequestLinkInfoDump();
}

bool CGraphicsDevice::IsMotionSmoothingAvailable() const {
    // The object may not exist, which counts as unavailable.
    return m_pMotionSmoothing && m_pMotionSmoothing->IsAvailable();
}

bool CGraphicsDevice::IsRenderWaitAvailable() const {
    return m_pOutput->GetTraits().bRenderWait;
}

bool CGraphicsDevice::RepeatsFramesItself() const {
    return m_pOutput->GetTraits().bRepeatsFrames;
}

bool CGraphicsDevice::IsOutputActive() const {
    // Active means fullscreen here, the state that SetSwapChainFullscreen() asks the output for.
    return m_pOutput->IsFullscreen();
}

void CGraphicsDevice::SetSwapChainFullscreen(bool bFullscreen) {
    m_pOutput->SetFullscreen(bFullscreen);
}

void CGraphicsDevice::ResizeBackBuffers() {
    m_pOutput->RequestResize();
}

COwnedTexture CGraphicsDevice::CreateSharedTexture(uint32_t unWidth, uint32_t unHeight,
                                                   TextureCreateInfo info,
                                                   vr::SharedTextureHandle_t* pulSharedHandle) {
    IVRRenderer& renderer = GetRenderer();
    // The handle pointer alone decides whether the texture can be shared, and overrides the flag
    // the caller set. The info is a by-value copy, so the caller's own stays unchanged.
    info.flags.bShareable = pulSharedHandle != nullptr;
    COwnedTexture texture(renderer, renderer.CreateTexture(unWidth, unHeight, &info));
    if (pulSharedHandle)
        *pulSharedHandle = renderer.GetTextureSharedHandle(texture);
    return texture;
}

COwnedConstantBuffer
CGraphicsDevice::CreateSharedConstantBuffer(uint32_t unSize, EBufferUsage eUsage,
                                            vr::SharedTextureHandle_t* pulSharedHandle) {
    // The result pairs the buffer with the renderer that created it, as CreateSharedGPUSemaphore()
    // does for its semaphore.
    return {GetRenderer(), GetRenderer().CreateConstantBuffer(unSize, pulSharedHandle, eUsage)};
}

COwnedGPUSemaphore
CGraphicsDevice::CreateSharedGPUSemaphore(bool bCounting,
                                          vr::SharedTextureHandle_t* pulSharedHandle) {
    return {GetRenderer(), GetRenderer().CreateGPUSemaphore(bCounting, pulSharedHandle, false)};
}

void CGraphicsDevice::UpdateSystemLayerSources(const RenderFrameState& frame,
                                               int32_t nAngularDebugMode,
                                               int32_t nEyeTrackingDebugMode) {
    if (m_pCamera) {
        // The camera's frame is updated before completed ones are published, so the publishing
        // step sees this call's update.
        m_pCamera->UpdateFrame();
        m_pCamera->PublishCompletedFrames();
    }
    if (m_pDebugLines) {
        // Both modes are set before Update(), so that it runs with the values of this frame rather
        // than those of the last.
        m_pDebugLines->SetAngularDebugMode(nAngularDebugMode);
        m_pDebugLines->SetEyeTrackingDebugMode(nEyeTrackingDebugMode);
        m_pDebugLines->Update(Matrix34_GetTranslation(frame.xfHead),
                              MakeEyeTrackingDebugRecord(frame));
    }
}

CCameraRoomView* CGraphicsDevice::GetCameraRoomView() const {
    // Null without a camera. The device keeps ownership, so callers must not delete the result.
    return m_pCamera.get();
}

void CGraphicsDevice::SetUniverseId(uint64_t ulUniverseId) {
    // An id of 0 never replaces a known one, and a repeated id costs no refresh.
    if (ulUniverseId == 0 || ulUniverseId == m_unCurrentUniverseId)
        return;
    // Stored ahead of the refresh, so that the new id is already in place while the collision
    // bounds are renewed.
    m_unCurrentUniverseId = ulUniverseId;
    if (m_pCamera)
        m_pCamera->RefreshCollisionBounds();
}

CDebugLineGeometry* CGraphicsDevice::GetDebugLines() const {
    // Null without debug lines, and owned by the device like the camera view.
    return m_pDebugLines.get();
}

void CGraphicsDevice::PreRender(const RenderFrameState& frame,
                                const SystemLayerFrameParams& params) {
    VR_TRACE_SCOPE("CGraphicsDevice::PreRender", "%s", "");
    m_pComposition->PreRender(frame, params);
}

void CGraphicsDevice::ReloadShaders() {
    GetRenderer().ReloadShaders();
    // Raised after each reload, so that a holder of an earlier value can tell that the shaders
    // have been reloaded since.
    ++m_unShaderGeneration;
}
