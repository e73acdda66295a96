#include "libovr/sharedentrypoints.h"

#include "libovr/haldenruntime.h"
#include "libovr/haldensessions.h"

OVR_EXPORT OvrResult_t ovr_Initialize(const OvrInitParams_t* pParams) {
    return CHaldenRuntime::Get().Initialize(pParams);
}

OVR_EXPORT void ovr_Shutdown() {
    HaldenShutdown();
}

OVR_EXPORT void ovr_GetLastErrorInfo(OvrErrorInfo_t* pErrorInfo) {
    CHaldenRuntime::GetLastErrorInfo(pErrorInfo);
}

OVR_EXPORT OvrResult_t ovr_Create(OvrSession_t* pSession, uint64_t* pulAdapterLuid) {
    return HaldenCreateSession(pSession, pulAdapterLuid);
}

OVR_EXPORT void ovr_Destroy(OvrSession_t session) {
    HaldenDestroySession(session);
}

OVR_EXPORT OvrSizei_t ovr_GetFovTextureSize(OvrSession_t session, int32_t nEye, OvrFovPort_t fov,
                                            float flPixelsPerDisplayPixel) {
    return CHaldenRuntime::Get().GetFovTextureSize(session, nEye, fov, flPixelsPerDisplayPixel);
}
