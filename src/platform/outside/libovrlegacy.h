#pragma once

// Our declarations of the outside headset maker's older runtime API, which this system finds under
// a file name of its own. Its entry points share their names with the current API's (libovr.h),
// not their records. Direct3D devices and textures are this system's gpu::IDevice, gpu::ITexture
// and gpu::TextureDesc_t.

#include "outside/libovrtypes.h"

inline constexpr const char* k_pchLegacyOvrRuntimeName = "halden_legacy_runtime.so";

enum EOvrLegacyTrackingCaps : uint32_t {
    OvrLegacyTrackingCap_Orientation = 0x10,
    OvrLegacyTrackingCap_YawCorrection = 0x20,
    OvrLegacyTrackingCap_Position = 0x40,
};

struct OvrLegacyHmdDesc_t {
    int32_t nType; ///< The same codes as the current API's headset types.
    char achProductName[64];
    int16_t nVendorId;
    int16_t nProductId;
    char achSerialNumber[24];
    /// The tracking camera's frustum.
    float flCameraFrustumHFovInRadians;
    float flCameraFrustumVFovInRadians;
    float flCameraFrustumNearZInMeters;
    float flCameraFrustumFarZInMeters;
    uint32_t unTrackingCaps; ///< EOvrLegacyTrackingCaps that the headset has.
    OvrFovPort_t defaultEyeFov[OvrEye_Count];
    OvrSizei_t resolution;
    float flDisplayRefreshRate;
};

enum EOvrLegacyStatusBits : uint32_t {
    OvrLegacyStatus_OrientationTracked = 0x1,
    OvrLegacyStatus_PositionTracked = 0x2,
    OvrLegacyStatus_CameraPoseTracked = 0x4,
};

struct OvrLegacyTrackingState_t {
    OvrPoseState_t headPose;
    OvrPosef_t cameraPose;
    uint32_t unStatusFlags; ///< EOvrLegacyStatusBits
};

struct OvrLegacyEyeRenderDesc_t {
    OvrFovPort_t fov;
    OvrRecti_t distortedViewport;
    OvrVector3f_t hmdToEyeViewOffset; ///< Metres, in head space.
};

/// Made by the runtime. The caller picks the image that the next layer shows by setting the
/// current index.
struct OvrSwapTextureSet_t {
    gpu::ITexture** ppTextures;
    int32_t nTextureCount;
    int32_t nCurrentIndex;
};

enum EOvrLegacySwapTextureSetFlags : uint32_t {
    OvrLegacySwapTextureSet_Typeless = 0x1,
};

struct OvrLegacyLayerHeader_t {
    int32_t nType;    ///< OvrLayerType_EyeFov, the one layer of this API.
    uint32_t unFlags; ///< EOvrLayerFlags
};

struct OvrLegacyLayerEyeFov_t {
    OvrLegacyLayerHeader_t header;
    OvrSwapTextureSet_t* colorTexture[OvrEye_Count];
    OvrRecti_t viewport[OvrEye_Count];
    OvrFovPort_t fov[OvrEye_Count];
    OvrPosef_t renderPose[OvrEye_Count];
};

#define LEGACY_OVR_ENTRY_POINTS(X)                                                                 \
    X(ovr_Initialize, OvrResult_t, (const OvrInitParams_t* pParams))                               \
    X(ovr_Shutdown, void, ())                                                                      \
    X(ovr_GetLastErrorInfo, void, (OvrErrorInfo_t * pErrorInfo))                                   \
    X(ovr_GetVersionString, const char*, ())                                                       \
    X(ovr_Create, OvrResult_t, (OvrSession_t * pSession, uint64_t * pulAdapterLuid))               \
    X(ovr_Destroy, void, (OvrSession_t session))                                                   \
    X(ovr_GetHmdDesc, OvrLegacyHmdDesc_t, (OvrSession_t session))                                  \
    X(ovr_ConfigureTracking, OvrResult_t,                                                          \
      (OvrSession_t session, uint32_t unSupportedCaps, uint32_t unRequiredCaps))                   \
    X(ovr_GetTrackingState, OvrLegacyTrackingState_t,                                              \
      (OvrSession_t session, double dAbsTime, bool bLatencyMarker))                                \
    X(ovr_GetRenderDesc, OvrLegacyEyeRenderDesc_t,                                                 \
      (OvrSession_t session, int32_t nEye, OvrFovPort_t fov))                                      \
    X(ovr_GetFovTextureSize, OvrSizei_t,                                                           \
      (OvrSession_t session, int32_t nEye, OvrFovPort_t fov, float flPixelsPerDisplayPixel))       \
    X(ovr_CreateSwapTextureSetD3D11, OvrResult_t,                                                  \
      (OvrSession_t session, gpu::IDevice * pDevice, const gpu::TextureDesc_t* pDesc,              \
       uint32_t unMiscFlags, OvrSwapTextureSet_t** ppSet))                                         \
    X(ovr_DestroySwapTextureSet, void, (OvrSession_t session, OvrSwapTextureSet_t * pSet))         \
    X(ovr_SubmitFrame, OvrResult_t,                                                                \
      (OvrSession_t session, int64_t nFrameIndex, const OvrViewScaleDesc_t* pViewScaleDesc,        \
       const OvrLegacyLayerHeader_t* const* ppLayers, uint32_t unLayerCount))

/// The older API's entry points under their own names.
struct LegacyOvrApi_t {
    static constexpr const char* k_pchFileName = k_pchLegacyOvrRuntimeName;

    OVR_ENTRY_POINT_TABLE(LEGACY_OVR_ENTRY_POINTS)
};
