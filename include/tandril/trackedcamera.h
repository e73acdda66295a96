#pragma once

#include "tandril/errors.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <cstddef>
#include <cstdint>

namespace vr {

using TrackedCameraHandle_t = uint64_t;
inline constexpr TrackedCameraHandle_t k_ulInvalidTrackedCameraHandle = 0;

enum ECameraFrameType : uint32_t {
    CameraFrameType_Distorted = 0,
    CameraFrameType_UndistortedCropped = 1,
    CameraFrameType_UndistortedFull = 2,
    CameraFrameType_Count = 3,
};

struct CameraFrameHeader_t {
    ECameraFrameType eFrameType;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unBytesPerPixel;
    uint32_t unFrameSequence;
    TrackedDevicePose_t pose; ///< Of the primary camera, when the frame was taken.
    uint64_t ulServerTimeTicks;
};
static_assert(sizeof(CameraFrameHeader_t) == 112);
static_assert(offsetof(CameraFrameHeader_t, ulServerTimeTicks) == 104);

/// The headset's camera. Frames flow while some process holds the streaming service.
class IVRTrackedCamera {
public:
    virtual const char* GetErrorName(EVRTrackedCameraError eError) = 0;
    virtual EVRTrackedCameraError HasCamera(TrackedDeviceIndex_t unDevice, bool* pbHasCamera) = 0;
    virtual EVRTrackedCameraError GetFrameSize(TrackedDeviceIndex_t unDevice,
                                               ECameraFrameType eFrameType, uint32_t* punWidth,
                                               uint32_t* punHeight, uint32_t* punBufferSize) = 0;
    /// In pixels. This and the projection exist for undistorted frames only.
    virtual EVRTrackedCameraError GetFocalLengthAndCenter(TrackedDeviceIndex_t unDevice,
                                                          uint32_t unCamera,
                                                          ECameraFrameType eFrameType,
                                                          HmdVector2_t* pvFocalLength,
                                                          HmdVector2_t* pvCenter) = 0;
    virtual EVRTrackedCameraError GetProjection(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                                ECameraFrameType eFrameType, float flNear,
                                                float flFar, HmdMatrix44_t* pProjection) = 0;

    virtual EVRTrackedCameraError
    AcquireVideoStreamingService(TrackedDeviceIndex_t unDevice,
                                 TrackedCameraHandle_t* pulStream) = 0;
    virtual EVRTrackedCameraError ReleaseVideoStreamingService(TrackedCameraHandle_t ulStream) = 0;
    /// The newest frame. The buffer or the header may be null.
    virtual EVRTrackedCameraError CopyVideoStreamFrame(TrackedCameraHandle_t ulStream,
                                                       ECameraFrameType eFrameType, void* pBuffer,
                                                       uint32_t unBufferSize,
                                                       CameraFrameHeader_t* pHeader,
                                                       uint32_t unHeaderSize) = 0;
    virtual EVRTrackedCameraError GetVideoStreamTextureBounds(TrackedDeviceIndex_t unDevice,
                                                              ECameraFrameType eFrameType,
                                                              VRTextureBounds_t* pBounds,
                                                              uint32_t* punWidth,
                                                              uint32_t* punHeight) = 0;
    virtual EVRTrackedCameraError
    OpenVideoStreamTextureD3D11(TrackedCameraHandle_t ulStream, ECameraFrameType eFrameType,
                                void* pDevice, void** ppShaderResourceView,
                                CameraFrameHeader_t* pHeader, uint32_t unHeaderSize) = 0;
    /// The texture stays locked for OpenGL until `UnlockVideoStreamTextureGL`.
    virtual EVRTrackedCameraError GetVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                          ECameraFrameType eFrameType,
                                                          uint32_t* punTextureId,
                                                          CameraFrameHeader_t* pHeader,
                                                          uint32_t unHeaderSize) = 0;
    virtual EVRTrackedCameraError UnlockVideoStreamTextureGL(TrackedCameraHandle_t ulStream,
                                                             uint32_t unTextureId) = 0;

    /// The space of the poses in frame headers.
    virtual void SetTrackingSpace(ETrackingUniverseOrigin eOrigin) = 0;
    virtual ETrackingUniverseOrigin GetTrackingSpace() = 0;

    virtual ~IVRTrackedCamera() = default;
};

inline constexpr char IVRTrackedCamera_Version[] = "IVRTrackedCamera_006";

} // namespace vr
