#pragma once

// Our declarations of the outside headset maker's runtime, current API: "LibOVRRT64_1.dll" as
// named for Windows, found through the platform's name map. Direct3D devices and textures are this
// system's gpu::IDevice and gpu::ITexture. Times are seconds on the runtime's own clock, which is
// not the system's.

#include "outside/libovrtypes.h"

#include <cwchar>

inline constexpr const char* k_pchLibOvrRuntimeName = "LibOVRRT64_1.dll";

/// Headset types of the headset description.
enum EOvrHmdType : int32_t {
    OvrHmd_None = 0,
    OvrHmd_DK1 = 3,
    OvrHmd_DK2 = 6,
    OvrHmd_CB = 8,
    OvrHmd_CV1 = 14,
    OvrHmd_RiftS = 16,
    OvrHmd_Quest = 19,
    OvrHmd_Quest2 = 20,
    OvrHmd_QuestPro = 22,
    OvrHmd_Quest3 = 23,
    OvrHmd_Quest3Family = 24, ///< Another of the same family.
};

/// The headset as the runtime describes it, copied whole by its callers.
struct OvrHmdDesc_t {
    int32_t nType; ///< EOvrHmdType
    char achProductName[64];
    char achManufacturer[64];
    int16_t nVendorId;
    int16_t nProductId;
    char achSerialNumber[32];
    int16_t nFirmwareMajor;
    int16_t nFirmwareMinor;
    uint32_t unAvailableHmdCaps;
    uint32_t unDefaultHmdCaps;
    uint32_t unAvailableTrackingCaps;
    uint32_t unDefaultTrackingCaps;
    OvrFovPort_t defaultEyeFov[OvrEye_Count];
    OvrFovPort_t maxEyeFov[OvrEye_Count];
    OvrSizei_t resolution;      ///< Of both eyes' panel together.
    float flDisplayRefreshRate; ///< Hz; 0 when the runtime does not know it.
};
static_assert(sizeof(OvrHmdDesc_t) == 264);

struct OvrDetectResult_t {
    bool bServiceRunning;
    bool bHmdConnected;
};

enum EOvrTrackingOrigin : int32_t {
    OvrTrackingOrigin_FloorLevel = 1,
};

struct OvrSessionStatus_t {
    bool bIsVisible; ///< This process's frames are the ones on the headset.
    bool bHmdPresent;
    bool bHmdMounted;  ///< On a head, as the proximity sensor sees it.
    bool bDisplayLost; ///< The session must be destroyed and made again.
    bool bShouldQuit;
    bool bShouldRecenter; ///< Until ovr_ClearShouldRecenterFlag.
    bool bHasInputFocus;
    bool bOverlayPresent;
    bool bDepthRequested;
};

/// Status bits of the head and the hands.
enum EOvrStatusBits : uint32_t {
    OvrStatus_OrientationTracked = 0x1,
    OvrStatus_PositionTracked = 0x2,
    OvrStatus_OrientationValid = 0x4,
    OvrStatus_PositionValid = 0x8,
};

enum EOvrHand : int32_t {
    OvrHand_Left = 0,
    OvrHand_Right = 1,
    OvrHand_Count = 2,
};

struct OvrTrackingState_t {
    OvrPoseState_t headPose;
    uint32_t unStatusFlags; ///< EOvrStatusBits of the head.
    OvrPoseState_t handPoses[OvrHand_Count];
    uint32_t unHandStatusFlags[OvrHand_Count];
};

enum EOvrTrackerFlags : uint32_t {
    OvrTracker_PoseTracked = 0x4,
    OvrTracker_Connected = 0x20,
};

/// A tracking camera's frustum.
struct OvrTrackerDesc_t {
    float flFrustumHFovInRadians;
    float flFrustumVFovInRadians;
    float flFrustumNearZInMeters;
    float flFrustumFarZInMeters;
};

struct OvrTrackerPose_t {
    uint32_t unTrackerFlags; ///< EOvrTrackerFlags
    OvrPosef_t pose;
    /// The same pose turned about the vertical only, so that it keeps its heading and is level.
    OvrPosef_t leveledPose;
};

enum EOvrControllerType : uint32_t {
    OvrControllerType_None = 0,
    OvrControllerType_LTouch = 0x1,
    OvrControllerType_RTouch = 0x2,
    OvrControllerType_Remote = 0x4,
};

enum EOvrButton : uint32_t {
    OvrButton_A = 0x1,
    OvrButton_B = 0x2,
    OvrButton_RJoystick = 0x4,
    OvrButton_X = 0x100,
    OvrButton_Y = 0x200,
    OvrButton_LJoystick = 0x400,
    OvrButton_Up = 0x10000, ///< The remote's d-pad.
    OvrButton_Down = 0x20000,
    OvrButton_Left = 0x40000,
    OvrButton_Right = 0x80000,
    OvrButton_Enter = 0x100000, ///< The remote's; on the left Touch, its system button.
    OvrButton_Back = 0x200000,
};

enum EOvrTouch : uint32_t {
    OvrTouch_A = 0x1,
    OvrTouch_B = 0x2,
    OvrTouch_RJoystick = 0x4,
    OvrTouch_RThumbRest = 0x8,
    OvrTouch_RTrigger = 0x10,
    OvrTouch_RPointing = 0x20, ///< A gesture: the index finger off the trigger.
    OvrTouch_RThumbUp = 0x40,  ///< A gesture: the thumb off every surface.
    OvrTouch_X = 0x100,
    OvrTouch_Y = 0x200,
    OvrTouch_LJoystick = 0x400,
    OvrTouch_LThumbRest = 0x800,
    OvrTouch_LTrigger = 0x1000,
    OvrTouch_LPointing = 0x2000,
    OvrTouch_LThumbUp = 0x4000,
};

/// Both hands' controls, indexed by EOvrHand. Triggers run 0 to 1, sticks -1 to 1 with y up.
struct OvrInputState_t {
    uint32_t unButtons;                      ///< EOvrButton
    uint32_t unTouches;                      ///< EOvrTouch
    OvrVector2f_t thumbstick[OvrHand_Count]; ///< After the runtime's dead zone.
    float flIndexTriggerRaw[OvrHand_Count];  ///< Without a dead zone.
    float flHandTriggerRaw[OvrHand_Count];
};

enum EOvrBoundaryType : uint32_t {
    OvrBoundary_Outer = 0x1,
    OvrBoundary_PlayArea = 0x100,
};

struct OvrEyeRenderDesc_t {
    int32_t nEye; ///< EOvrEye
    OvrFovPort_t fov;
    OvrRecti_t distortedViewport;
    OvrVector2f_t pixelsPerTanAtCentre;
    OvrPosef_t hmdToEyePose;
};

enum EOvrFovStencilType : int32_t {
    OvrFovStencil_HiddenArea = 0,
    OvrFovStencil_VisibleArea = 1,
    OvrFovStencil_BorderLine = 2,
};

enum EOvrFovStencilFlags : uint32_t {
    OvrFovStencilFlag_MeshOriginAtBottomLeft = 0x1,
};

struct OvrFovStencilDesc_t {
    int32_t nStencilType; ///< EOvrFovStencilType
    uint32_t unStencilFlags;
    int32_t nEye;
    OvrFovPort_t fovPort;
    OvrQuatf_t hmdToEyeRotation;
};

/// Vertices are in the unit square of the eye's image. The runtime fills the used counts; with
/// too small or null buffers it only counts.
struct OvrFovStencilMeshBuffer_t {
    int32_t nAllocVertexCount;
    int32_t nUsedVertexCount;
    OvrVector2f_t* pVertexBuffer;
    int32_t nAllocIndexCount;
    int32_t nUsedIndexCount;
    uint16_t* pIndexBuffer;
};

/// The audio devices' ids, as wide text with its terminating zero. wchar_t has 4 bytes here.
inline constexpr uint32_t k_unOvrAudioIdLength = 128;
static_assert(sizeof(wchar_t[k_unOvrAudioIdLength]) == 512);

/// A swap chain is an id of the runtime's, like a session.
struct OvrTextureSwapChainRecord_t;
using OvrTextureSwapChain_t = OvrTextureSwapChainRecord_t*;

enum EOvrTextureType : int32_t {
    OvrTexture_2D = 0,
};

enum EOvrTextureFormat : int32_t {
    OvrFormat_Unknown = 0,
    OvrFormat_R8G8B8A8_Unorm = 4,
    OvrFormat_R8G8B8A8_Unorm_Srgb = 5,
    OvrFormat_B8G8R8A8_Unorm = 6,
    OvrFormat_B8G8R8A8_Unorm_Srgb = 7,
    OvrFormat_B8G8R8X8_Unorm = 8,
    OvrFormat_B8G8R8X8_Unorm_Srgb = 9,
    OvrFormat_R16G16B16A16_Float = 10,
    OvrFormat_D16_Unorm = 11,
    OvrFormat_D24_Unorm_S8_Uint = 12,
    OvrFormat_D32_Float = 13,
    OvrFormat_D32_Float_S8X24_Uint = 14,
};

enum EOvrTextureMiscFlags : uint32_t {
    /// The images are made typeless, so that the caller's views may pick linear or sRGB.
    OvrTextureMisc_DX_Typeless = 0x1,
};

enum EOvrTextureBindFlags : uint32_t {
    OvrTextureBind_DX_RenderTarget = 0x1,
    OvrTextureBind_DX_DepthStencil = 0x4,
};

struct OvrTextureSwapChainDesc_t {
    int32_t nType;   ///< EOvrTextureType
    int32_t nFormat; ///< EOvrTextureFormat
    int32_t nArraySize;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nMipLevels;
    int32_t nSampleCount;
    bool bStaticImage;
    uint32_t unMiscFlags; ///< EOvrTextureMiscFlags
    uint32_t unBindFlags; ///< EOvrTextureBindFlags
};

struct OvrLayerHeader_t {
    int32_t nType;    ///< EOvrLayerType
    uint32_t unFlags; ///< EOvrLayerFlags
};

/// The terms of a projection matrix, row first, that give depth back its distance.
struct OvrProjectionDesc_t {
    float fl22;
    float fl23;
    float fl32;
};

/// One eye-field-of-view layer; the depth members count only for OvrLayerType_EyeFovDepth.
struct OvrLayerEyeFovDepth_t {
    OvrLayerHeader_t header;
    OvrTextureSwapChain_t colorTexture[OvrEye_Count];
    OvrRecti_t viewport[OvrEye_Count];
    OvrFovPort_t fov[OvrEye_Count];
    OvrPosef_t renderPose[OvrEye_Count];
    double dSensorSampleTime;
    OvrTextureSwapChain_t depthTexture[OvrEye_Count];
    OvrProjectionDesc_t projectionDesc;
};

/// One frame of the runtime's compositor.
struct OvrCompositorFrameStats_t {
    float flAppQueueAheadTime; ///< Seconds by which the caller's frame began early.
    bool bMotionReprojectionActive;
};

struct OvrPerfStats_t {
    static constexpr uint32_t k_unMaxFrameStats = 5;

    /// Newest first; each record is handed out once.
    OvrCompositorFrameStats_t frameStats[k_unMaxFrameStats];
    int32_t nFrameStatsCount;
};

#define LIBOVR_ENTRY_POINTS(X)                                                                     \
    X(ovr_Detect, OvrDetectResult_t, (int32_t nTimeoutMs))                                         \
    X(ovr_Initialize, OvrResult_t, (const OvrInitParams_t* pParams))                               \
    X(ovr_Shutdown, void, ())                                                                      \
    X(ovr_GetLastErrorInfo, void, (OvrErrorInfo_t * pErrorInfo))                                   \
    X(ovr_GetVersionString, const char*, ())                                                       \
    X(ovr_GetTimeInSeconds, double, ())                                                            \
    X(ovr_Create, OvrResult_t, (OvrSession_t * pSession, uint64_t * pulAdapterLuid))               \
    X(ovr_Destroy, void, (OvrSession_t session))                                                   \
    X(ovr_GetHmdDesc, OvrHmdDesc_t, (OvrSession_t session))                                        \
    X(ovr_SetTrackingOriginType, OvrResult_t, (OvrSession_t session, int32_t nOrigin))             \
    X(ovr_GetSessionStatus, OvrResult_t, (OvrSession_t session, OvrSessionStatus_t * pStatus))     \
    X(ovr_ClearShouldRecenterFlag, OvrResult_t, (OvrSession_t session))                            \
    X(ovr_GetTrackingState, OvrTrackingState_t,                                                    \
      (OvrSession_t session, double dAbsTime, bool bLatencyMarker))                                \
    X(ovr_GetTrackerCount, uint32_t, (OvrSession_t session))                                       \
    X(ovr_GetTrackerDesc, OvrTrackerDesc_t, (OvrSession_t session, uint32_t unTrackerIndex))       \
    X(ovr_GetTrackerPose, OvrTrackerPose_t, (OvrSession_t session, uint32_t unTrackerIndex))       \
    X(ovr_GetConnectedControllerTypes, uint32_t, (OvrSession_t session))                           \
    X(ovr_GetInputState, OvrResult_t,                                                              \
      (OvrSession_t session, uint32_t unControllerType, OvrInputState_t * pState))                 \
    X(ovr_SetControllerVibration, OvrResult_t,                                                     \
      (OvrSession_t session, uint32_t unControllerType, float flFrequency, float flAmplitude))     \
    X(ovr_GetBoundaryGeometry, OvrResult_t,                                                        \
      (OvrSession_t session, uint32_t unBoundaryType, OvrVector3f_t * pPoints,                     \
       int32_t * pnPointCount))                                                                    \
    X(ovr_GetBoundaryDimensions, OvrResult_t,                                                      \
      (OvrSession_t session, uint32_t unBoundaryType, OvrVector3f_t * pDimensions))                \
    X(ovr_GetBoundaryVisible, OvrResult_t, (OvrSession_t session, bool* pbVisible))                \
    X(ovr_GetRenderDesc2, OvrEyeRenderDesc_t,                                                      \
      (OvrSession_t session, int32_t nEye, OvrFovPort_t fov))                                      \
    X(ovr_GetFovTextureSize, OvrSizei_t,                                                           \
      (OvrSession_t session, int32_t nEye, OvrFovPort_t fov, float flPixelsPerDisplayPixel))       \
    X(ovr_GetFovStencil, OvrResult_t,                                                              \
      (OvrSession_t session, const OvrFovStencilDesc_t* pDesc,                                     \
       OvrFovStencilMeshBuffer_t* pMeshBuffer))                                                    \
    X(ovr_GetAudioDeviceOutGuidStr, OvrResult_t, (wchar_t * pchDeviceOutId))                       \
    X(ovr_GetAudioDeviceInGuidStr, OvrResult_t, (wchar_t * pchDeviceInId))                         \
    X(ovr_CreateTextureSwapChainDX, OvrResult_t,                                                   \
      (OvrSession_t session, gpu::IDevice * pDevice, const OvrTextureSwapChainDesc_t* pDesc,       \
       OvrTextureSwapChain_t* pChain))                                                             \
    X(ovr_GetTextureSwapChainLength, OvrResult_t,                                                  \
      (OvrSession_t session, OvrTextureSwapChain_t chain, int32_t * pnLength))                     \
    X(ovr_GetTextureSwapChainCurrentIndex, OvrResult_t,                                            \
      (OvrSession_t session, OvrTextureSwapChain_t chain, int32_t * pnIndex))                      \
    X(ovr_GetTextureSwapChainDesc, OvrResult_t,                                                    \
      (OvrSession_t session, OvrTextureSwapChain_t chain, OvrTextureSwapChainDesc_t * pDesc))      \
    X(ovr_GetTextureSwapChainBufferDX, OvrResult_t,                                                \
      (OvrSession_t session, OvrTextureSwapChain_t chain, int32_t nIndex,                          \
       gpu::ITexture * *ppTexture))                                                                \
    X(ovr_CommitTextureSwapChain, OvrResult_t,                                                     \
      (OvrSession_t session, OvrTextureSwapChain_t chain))                                         \
    X(ovr_DestroyTextureSwapChain, void, (OvrSession_t session, OvrTextureSwapChain_t chain))      \
    X(ovr_WaitToBeginFrame, OvrResult_t, (OvrSession_t session, int64_t nFrameIndex))              \
    X(ovr_BeginFrame, OvrResult_t, (OvrSession_t session, int64_t nFrameIndex))                    \
    X(ovr_EndFrame, OvrResult_t,                                                                   \
      (OvrSession_t session, int64_t nFrameIndex, const OvrViewScaleDesc_t* pViewScaleDesc,        \
       const OvrLayerHeader_t* const* ppLayers, uint32_t unLayerCount))                            \
    X(ovr_GetPredictedDisplayTime, double, (OvrSession_t session, int64_t nFrameIndex))            \
    X(ovr_GetPerfStats, OvrResult_t, (OvrSession_t session, OvrPerfStats_t * pStats))

/// The current API's entry points under their own names. ovr_GetTextureSwapChainBufferDX adds a
/// reference to the texture that it hands out.
struct LibOvrApi_t {
    static constexpr const char* k_pchFileName = k_pchLibOvrRuntimeName;

    OVR_ENTRY_POINT_TABLE(LIBOVR_ENTRY_POINTS)
};
