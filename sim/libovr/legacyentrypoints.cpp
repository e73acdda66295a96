// The older API of the stand-in runtime, under this system's own file name for it.

#include "libovr/haldencompositor.h"
#include "libovr/haldendisplay.h"
#include "libovr/haldensessions.h"
#include "libovr/sharedentrypoints.h"
#include "outside/libovrlegacy.h"

#include <algorithm>
#include <type_traits>

namespace {

constexpr const char* k_pchVersion = "0.8.0 (stand-in)";

OvrLegacyHmdDesc_t ToLegacy(const OvrHmdDesc_t& desc, const OvrTrackerDesc_t& camera) {
    OvrLegacyHmdDesc_t legacy{
        .nType = desc.nType,
        .nVendorId = desc.nVendorId,
        .nProductId = desc.nProductId,
        .flCameraFrustumHFovInRadians = camera.flFrustumHFovInRadians,
        .flCameraFrustumVFovInRadians = camera.flFrustumVFovInRadians,
        .flCameraFrustumNearZInMeters = camera.flFrustumNearZInMeters,
        .flCameraFrustumFarZInMeters = camera.flFrustumFarZInMeters,
        .unTrackingCaps = desc.nType == 0 ? 0u
                                          : OvrLegacyTrackingCap_Orientation |
                                                OvrLegacyTrackingCap_YawCorrection |
                                                OvrLegacyTrackingCap_Position,
        .defaultEyeFov = {desc.defaultEyeFov[0], desc.defaultEyeFov[1]},
        .resolution = desc.resolution,
        .flDisplayRefreshRate = desc.flDisplayRefreshRate,
    };
    HaldenControl_t::Copy(legacy.achProductName, desc.achProductName);
    HaldenControl_t::Copy(legacy.achSerialNumber, desc.achSerialNumber);
    return legacy;
}

} // namespace

OVR_EXPORT const char* ovr_GetVersionString() {
    return k_pchVersion;
}

OVR_EXPORT OvrLegacyHmdDesc_t ovr_GetHmdDesc(OvrSession_t session) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    const OvrTrackerDesc_t camera = runtime.IsLive(session)
                                        ? runtime.WithControl([](const HaldenControl_t& control) {
                                              return control.tracking.trackers[0].desc;
                                          })
                                        : OvrTrackerDesc_t{};
    return ToLegacy(runtime.GetHmdDesc(session), camera);
}

OVR_EXPORT OvrResult_t ovr_ConfigureTracking(OvrSession_t session, uint32_t unSupportedCaps,
                                             uint32_t unRequiredCaps) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (const OvrResult_t nResult = runtime.CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = runtime.CommandedFailure(EHaldenCall::ConfigureTracking))
        return nFailure;
    runtime.WithControl([&](HaldenControl_t& control) {
        control.unConfiguredTrackingCaps = unSupportedCaps | unRequiredCaps;
    });
    return OvrSuccess;
}

OVR_EXPORT OvrLegacyTrackingState_t ovr_GetTrackingState(OvrSession_t session, double, bool) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    const OvrTrackingState_t current = runtime.GetTrackingState(session);
    OvrLegacyTrackingState_t state{.headPose = current.headPose};
    state.unStatusFlags = current.unStatusFlags &
                          (OvrLegacyStatus_OrientationTracked | OvrLegacyStatus_PositionTracked);
    if (runtime.GetTrackerCount(session) > 0) {
        const OvrTrackerPose_t camera = runtime.GetTrackerPose(session, 0);
        state.cameraPose = camera.pose;
        if (camera.unTrackerFlags & OvrTracker_PoseTracked)
            state.unStatusFlags |= OvrLegacyStatus_CameraPoseTracked;
    }
    return state;
}

OVR_EXPORT OvrLegacyEyeRenderDesc_t ovr_GetRenderDesc(OvrSession_t session, int32_t nEye,
                                                      OvrFovPort_t fov) {
    const OvrEyeRenderDesc_t current = CHaldenRuntime::Get().GetRenderDesc(session, nEye, fov);
    return {current.fov, current.distortedViewport, current.hmdToEyePose.position};
}

OVR_EXPORT OvrResult_t ovr_CreateSwapTextureSetD3D11(OvrSession_t session, gpu::IDevice* pDevice,
                                                     const gpu::TextureDesc_t* pDesc,
                                                     uint32_t unMiscFlags,
                                                     OvrSwapTextureSet_t** ppSet) {
    return CHaldenCompositor::Get().CreateSwapTextureSet(session, pDevice, pDesc, unMiscFlags,
                                                         ppSet);
}

OVR_EXPORT void ovr_DestroySwapTextureSet(OvrSession_t session, OvrSwapTextureSet_t* pSet) {
    CHaldenCompositor::Get().DestroySwapTextureSet(session, pSet);
}

OVR_EXPORT OvrResult_t ovr_SubmitFrame(OvrSession_t session, int64_t nFrameIndex,
                                       const OvrViewScaleDesc_t*,
                                       const OvrLegacyLayerHeader_t* const* ppLayers,
                                       uint32_t unLayerCount) {
    return CHaldenCompositor::Get().SubmitFrame(session, nFrameIndex, ppLayers, unLayerCount);
}

#define OVR_CHECK_ENTRY_POINT(name, result, parameters)                                            \
    static_assert(std::is_same_v<decltype(&::name), decltype(LegacyOvrApi_t::name)>);
LEGACY_OVR_ENTRY_POINTS(OVR_CHECK_ENTRY_POINT)
