#pragma once

#include "tandril/trackedcamera.h"

#include <cstddef>
#include <cstdint>

namespace vr {

/// A raw frame's description, which also heads each shared frame buffer.
struct CameraFrameRecord_t {
    uint32_t unStreamFormat;
    uint32_t unWidth;
    uint32_t unHeight;
    uint32_t unDataSize;
    uint32_t unFrameSequence;
    uint32_t unBufferIndex;
    uint8_t rgubReserved[40];
    double flElapsedTime;
    double flDeliveryRate;
    double flFrameTimeMonotonic;
    double flTimeOffset; ///< Seconds from now. Unless it is 0, the server sets the ticks from it.
    uint64_t ulServerTimeTicks;
    double flAgeSeconds; ///< Negative for a past frame.
    uint64_t ulPadding;
    TrackedDevicePose_t pose; ///< Of the primary camera, in raw tracking space.
    const void* pData;        ///< Means something only in the process that set it.
};
static_assert(sizeof(CameraFrameRecord_t) == 208);
static_assert(offsetof(CameraFrameRecord_t, flElapsedTime) == 64);
static_assert(offsetof(CameraFrameRecord_t, pose) == 120);

inline constexpr uint32_t k_unCameraDistortionCoefficientCount = 8;

/// Control of the camera's stream and its raw frames, for the compositor and the tools.
class IVRTrackedCameraInternal {
public:
    virtual EVRTrackedCameraError GetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                                       uint32_t* punFormat) = 0;
    virtual EVRTrackedCameraError GetFormatDimensions(TrackedDeviceIndex_t unDevice,
                                                      uint32_t unFormat, uint32_t* punWidth,
                                                      uint32_t* punHeight) = 0;
    virtual EVRTrackedCameraError GetFrameBounds(TrackedDeviceIndex_t unDevice,
                                                 ECameraFrameType eFrameType, uint32_t* punX,
                                                 uint32_t* punY, uint32_t* punWidth,
                                                 uint32_t* punHeight, uint32_t* punBufferSize) = 0;
    virtual EVRTrackedCameraError SetVideoStreamFormat(TrackedDeviceIndex_t unDevice,
                                                       uint32_t unFormat) = 0;
    virtual EVRTrackedCameraError SetCameraCompatibilityMode(TrackedDeviceIndex_t unDevice,
                                                             uint32_t unMode) = 0;
    virtual EVRTrackedCameraError SetAutoExposure(TrackedDeviceIndex_t unDevice, bool bEnable) = 0;
    virtual EVRTrackedCameraError GetDistortion(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                                const float* pflInputU, const float* pflInputV,
                                                float* pflOutputU, float* pflOutputV,
                                                uint32_t unCount) = 0;

    /// Opens or closes the raw frame buffers.
    virtual EVRTrackedCameraError Enable(TrackedDeviceIndex_t unDevice, bool bEnable) = 0;
    virtual EVRTrackedCameraError IsVideoStreamActive(TrackedDeviceIndex_t unDevice, bool* pbActive,
                                                      bool* pbPaused, float* pflElapsedSeconds) = 0;
    virtual EVRTrackedCameraError StartVideoStream(TrackedDeviceIndex_t unDevice) = 0;
    virtual EVRTrackedCameraError StopVideoStream(TrackedDeviceIndex_t unDevice) = 0;
    virtual EVRTrackedCameraError PauseVideoStream(TrackedDeviceIndex_t unDevice) = 0;
    virtual EVRTrackedCameraError ResumeVideoStream(TrackedDeviceIndex_t unDevice) = 0;
    /// The frame is the caller's until `ReleaseVideoStreamFrame`.
    virtual EVRTrackedCameraError GetVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                                      const CameraFrameRecord_t** ppFrame) = 0;
    virtual EVRTrackedCameraError ReleaseVideoStreamFrame(TrackedDeviceIndex_t unDevice,
                                                          const CameraFrameRecord_t* pFrame) = 0;
    virtual EVRTrackedCameraError GetVideoStreamTextureGLRecord(TrackedCameraHandle_t ulStream,
                                                                ECameraFrameType eFrameType,
                                                                uint32_t* punTextureId,
                                                                CameraFrameRecord_t* pRecord) = 0;

    virtual EVRTrackedCameraError GetFocalLengthAndCenter(TrackedDeviceIndex_t unDevice,
                                                          uint32_t unCamera,
                                                          ECameraFrameType eFrameType,
                                                          HmdVector2_t* pvFocalLength,
                                                          HmdVector2_t* pvCenter) = 0;
    virtual EVRTrackedCameraError GetProjection(TrackedDeviceIndex_t unDevice, uint32_t unCamera,
                                                ECameraFrameType eFrameType, float flNear,
                                                float flFar, HmdMatrix44_t* pProjection) = 0;
    /// Fills `k_unCameraDistortionCoefficientCount` coefficients.
    virtual EVRTrackedCameraError GetDistortionModel(TrackedDeviceIndex_t unDevice,
                                                     uint32_t unCamera, int32_t* pnModel,
                                                     double* pflCoefficients) = 0;

protected:
    ~IVRTrackedCameraInternal() = default;
};

inline constexpr char IVRTrackedCameraInternal_Version[] = "IVRTrackedCameraInternal_XXX";

} // namespace vr
