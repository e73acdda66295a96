// The current API of the stand-in runtime, "LibOVRRT64_1.so".

#include "libovr/haldencompositor.h"
#include "libovr/haldendisplay.h"
#include "libovr/haldensessions.h"
#include "libovr/sharedentrypoints.h"

#include <type_traits>

namespace {

// The literal has static storage, so the pointer that ovr_GetVersionString hands out stays valid
// while the library is loaded, and the caller must not free it.
constexpr const char* k_pchVersion = "1.0.0 (stand-in)";

} // namespace

// The argument is unnamed and dropped, so the value a caller passes cannot change the answer. No
// session is needed.
OVR_EXPORT OvrDetectResult_t ovr_Detect(int32_t) {
    return CHaldenRuntime::Get().Detect();
}

OVR_EXPORT const char* ovr_GetVersionString() {
    return k_pchVersion;
}

// Needs no session. The compositor subtracts the same Now() from its predicted display times, so a
// caller can compare this value directly with the result of ovr_GetPredictedDisplayTime.
OVR_EXPORT double ovr_GetTimeInSeconds() {
    return CHaldenRuntime::Now();
}

OVR_EXPORT OvrHmdDesc_t ovr_GetHmdDesc(OvrSession_t session) {
    return CHaldenRuntime::Get().GetHmdDesc(session);
}

OVR_EXPORT OvrResult_t ovr_SetTrackingOriginType(OvrSession_t session, int32_t nOrigin) {
    return CHaldenRuntime::Get().SetTrackingOriginType(session, nOrigin);
}

OVR_EXPORT OvrResult_t ovr_GetSessionStatus(OvrSession_t session, OvrSessionStatus_t* pStatus) {
    return CHaldenRuntime::Get().GetSessionStatus(session, pStatus);
}

OVR_EXPORT OvrResult_t ovr_ClearShouldRecenterFlag(OvrSession_t session) {
    return CHaldenRuntime::Get().ClearShouldRecenterFlag(session);
}

// The double and the bool are dropped: the runtime is given the session alone, so the state cannot
// depend on the time a caller asks for.
OVR_EXPORT OvrTrackingState_t ovr_GetTrackingState(OvrSession_t session, double, bool) {
    return CHaldenRuntime::Get().GetTrackingState(session);
}

OVR_EXPORT uint32_t ovr_GetTrackerCount(OvrSession_t session) {
    return CHaldenRuntime::Get().GetTrackerCount(session);
}

OVR_EXPORT OvrTrackerDesc_t ovr_GetTrackerDesc(OvrSession_t session, uint32_t unIndex) {
    return CHaldenRuntime::Get().GetTrackerDesc(session, unIndex);
}

OVR_EXPORT OvrTrackerPose_t ovr_GetTrackerPose(OvrSession_t session, uint32_t unIndex) {
    return CHaldenRuntime::Get().GetTrackerPose(session, unIndex);
}

OVR_EXPORT uint32_t ovr_GetConnectedControllerTypes(OvrSession_t session) {
    return CHaldenRuntime::Get().GetConnectedControllerTypes(session);
}

OVR_EXPORT OvrResult_t ovr_GetInputState(OvrSession_t session, uint32_t unType,
                                         OvrInputState_t* pState) {
    return CHaldenRuntime::Get().GetInputState(session, unType, pState);
}

OVR_EXPORT OvrResult_t ovr_SetControllerVibration(OvrSession_t session, uint32_t unType,
                                                  float flFrequency, float flAmplitude) {
    return CHaldenRuntime::Get().SetControllerVibration(session, unType, flFrequency, flAmplitude);
}

OVR_EXPORT OvrResult_t ovr_GetBoundaryGeometry(OvrSession_t session, uint32_t unType,
                                               OvrVector3f_t* pPoints, int32_t* pnCount) {
    return CHaldenRuntime::Get().GetBoundaryGeometry(session, unType, pPoints, pnCount);
}

OVR_EXPORT OvrResult_t ovr_GetBoundaryDimensions(OvrSession_t session, uint32_t unType,
                                                 OvrVector3f_t* pDimensions) {
    return CHaldenRuntime::Get().GetBoundaryDimensions(session, unType, pDimensions);
}

OVR_EXPORT OvrResult_t ovr_GetBoundaryVisible(OvrSession_t session, bool* pbVisible) {
    return CHaldenRuntime::Get().GetBoundaryVisible(session, pbVisible);
}

OVR_EXPORT OvrEyeRenderDesc_t ovr_GetRenderDesc2(OvrSession_t session, int32_t nEye,
                                                 OvrFovPort_t fov) {
    return CHaldenRuntime::Get().GetRenderDesc(session, nEye, fov);
}

OVR_EXPORT OvrResult_t ovr_GetFovStencil(OvrSession_t session, const OvrFovStencilDesc_t* pDesc,
                                         OvrFovStencilMeshBuffer_t* pMeshBuffer) {
    return CHaldenRuntime::Get().GetFovStencil(session, pDesc, pMeshBuffer);
}

// No session is passed. The flag picks the device, true here for output and false in
// ovr_GetAudioDeviceInGuidStr for input.
OVR_EXPORT OvrResult_t ovr_GetAudioDeviceOutGuidStr(wchar_t* pchDeviceOutId) {
    return CHaldenRuntime::Get().GetAudioDeviceId(true, pchDeviceOutId);
}

OVR_EXPORT OvrResult_t ovr_GetAudioDeviceInGuidStr(wchar_t* pchDeviceInId) {
    return CHaldenRuntime::Get().GetAudioDeviceId(false, pchDeviceInId);
}

// Swap chains and frame timing belong to the compositor, so this call goes there and not to the
// runtime object. On success the caller holds a handle to give back through
// ovr_DestroyTextureSwapChain.
OVR_EXPORT OvrResult_t ovr_CreateTextureSwapChainDX(OvrSession_t session, gpu::IDevice* pDevice,
                                                    const OvrTextureSwapChainDesc_t* pDesc,
                                                    OvrTextureSwapChain_t* pChain) {
    return CHaldenCompositor::Get().CreateSwapChain(session, pDevice, pDesc, pChain);
}

OVR_EXPORT OvrResult_t ovr_GetTextureSwapChainLength(OvrSession_t session,
                                                     OvrTextureSwapChain_t chain,
                                                     int32_t* pnLength) {
    return CHaldenCompositor::Get().GetSwapChainLength(session, chain, pnLength);
}

// The index names the image to draw into next. It moves on with each successful
// ovr_CommitTextureSwapChain, so a caller has to ask again after a commit.
OVR_EXPORT OvrResult_t ovr_GetTextureSwapChainCurrentIndex(OvrSession_t session,
                                                           OvrTextureSwapChain_t chain,
                                                           int32_t* pnIndex) {
    return CHaldenCompositor::Get().GetSwapChainCurrentIndex(session, chain, pnIndex);
}

OVR_EXPORT OvrResult_t ovr_GetTextureSwapChainDesc(OvrSession_t session,
                                                   OvrTextureSwapChain_t chain,
                                                   OvrTextureSwapChainDesc_t* pDesc) {
    return CHaldenCompositor::Get().GetSwapChainDesc(session, chain, pDesc);
}

// On success the texture comes with a reference of its own, which the caller must release even if
// the chain is destroyed first.
OVR_EXPORT OvrResult_t ovr_GetTextureSwapChainBufferDX(OvrSession_t session,
                                                       OvrTextureSwapChain_t chain, int32_t nIndex,
                                                       gpu::ITexture** ppTexture) {
    return CHaldenCompositor::Get().GetSwapChainBuffer(session, chain, nIndex, ppTexture);
}

// Has to come before ovr_EndFrame for a new chain: a layer whose chain has no committed image
// makes the whole frame fail.
OVR_EXPORT OvrResult_t ovr_CommitTextureSwapChain(OvrSession_t session,
                                                  OvrTextureSwapChain_t chain) {
    return CHaldenCompositor::Get().CommitSwapChain(session, chain);
}

// There is no result, so an unknown chain, or one of another session, is ignored without a sign to
// the caller.
OVR_EXPORT void ovr_DestroyTextureSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain) {
    CHaldenCompositor::Get().DestroySwapChain(session, chain);
}

// Blocks the calling thread until the vsync at which the frame begins, which paces the caller's
// loop. The index is kept with its display time for later queries.
OVR_EXPORT OvrResult_t ovr_WaitToBeginFrame(OvrSession_t session, int64_t nFrameIndex) {
    return CHaldenCompositor::Get().WaitToBeginFrame(session, nFrameIndex);
}

// The index is passed on but the compositor does not use it, so the call does not depend on an
// earlier ovr_WaitToBeginFrame.
OVR_EXPORT OvrResult_t ovr_BeginFrame(OvrSession_t session, int64_t nFrameIndex) {
    return CHaldenCompositor::Get().BeginFrame(session, nFrameIndex);
}

// The view scale is dropped here, so a caller's value has no effect on the frame.
OVR_EXPORT OvrResult_t ovr_EndFrame(OvrSession_t session, int64_t nFrameIndex,
                                    const OvrViewScaleDesc_t*,
                                    const OvrLayerHeader_t* const* ppLayers,
                                    uint32_t unLayerCount) {
    return CHaldenCompositor::Get().EndFrame(session, nFrameIndex, ppLayers, unLayerCount);
}

// Returns a plain time instead of a result code, so a session that is not live shows up as 0.
OVR_EXPORT double ovr_GetPredictedDisplayTime(OvrSession_t session, int64_t nFrameIndex) {
    return CHaldenCompositor::Get().GetPredictedDisplayTime(session, nFrameIndex);
}

// A successful read empties the compositor's records, so a second call reports just the frames
// shown since the first.
OVR_EXPORT OvrResult_t ovr_GetPerfStats(OvrSession_t session, OvrPerfStats_t* pStats) {
    return CHaldenCompositor::Get().GetPerfStats(session, pStats);
}

// Each export has the type that callers bind it as.
#define OVR_CHECK_ENTRY_POINT(name, result, parameters)                                            \
    static_assert(std::is_same_v<decltype(&::name), decltype(LibOvrApi_t::name)>);
// The list expands the macro for its names, and the check uses the name alone, ignoring result and
// parameters. Comparing the function's pointer type with the table member's type means that
// changing a parameter from int32_t to int64_t on one side stops the build here.
LIBOVR_ENTRY_POINTS(OVR_CHECK_ENTRY_POINT)
