#pragma once

#include "tandril/internal/camerastream.h"
#include "tandril/internal/trackedcamerainternal.h"

#include <cstdint>

namespace vr {

/// The server's end of a camera's stream.
class ICameraVideoSinkCallback {
public:
    /// Takes the frames that are ready and returns used ones, on the caller's thread: call it
    /// without the locks that those two operations need.
    virtual void OnFramesAvailable() = 0;

protected:
    ~ICameraVideoSinkCallback() = default;
};

/// A headset's cameras, which share one stream of frames. It is called on several threads.
class IVRCameraComponent {
public:
    virtual bool GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth,
                                     uint32_t* punHeight) = 0;
    /// The size is that of a whole buffer: a `CameraFrameRecord_t` and the frame's data.
    virtual bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) = 0;
    /// Hands over the shared buffers that frames are written to. A count of 0 takes them back.
    virtual bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) = 0;
    virtual bool SetVideoStreamFormat(uint32_t unFormat) = 0;
    virtual uint32_t GetVideoStreamFormat() = 0;

    virtual bool StartVideoStream() = 0;
    virtual void StopVideoStream() = 0;
    /// Either output may be null.
    virtual bool IsVideoStreamActive(bool* pbPaused, float* pflElapsedSeconds) = 0;
    /// The start of the oldest filled buffer, or null. It is the server's until it is returned.
    virtual CameraFrameRecord_t* TakeVideoStreamFrame() = 0;
    virtual void ReturnVideoStreamFrame(CameraFrameRecord_t* pFrame) = 0;
    virtual bool SetAutoExposure(bool bEnable) = 0;
    virtual bool PauseVideoStream() = 0;
    virtual bool ResumeVideoStream() = 0;

    /// From a point of the undistorted image to the camera's own, both from 0 to 1.
    virtual bool GetDistortion(uint32_t unCamera, float flU, float flV, float* pflOutputU,
                               float* pflOutputV) = 0;
    virtual bool GetProjection(uint32_t unCamera, ECameraFrameType eFrameType, float flNear,
                               float flFar, HmdMatrix44_t* pProjection) = 0;
    /// The runtime never calls this.
    virtual bool RequestStreamRate(float /*flFramesPerSecond*/) { return false; }
    /// Null detaches the sink, which must not be called once that has returned.
    virtual bool SetVideoSinkCallback(ICameraVideoSinkCallback* pSink) = 0;
    /// The runtime never calls this.
    virtual bool GetCompatibilityMode(uint32_t* /*punMode*/) { return false; }
    virtual bool SetCompatibilityMode(uint32_t unMode) = 0;
    /// In pixels. Any output may be null.
    virtual bool GetFrameBounds(ECameraFrameType eFrameType, uint32_t* punLeft, uint32_t* punTop,
                                uint32_t* punWidth, uint32_t* punHeight) = 0;
    /// In pixels, with `k_unCameraDistortionCoefficientCount` coefficients. The last two outputs
    /// may be null.
    virtual bool GetIntrinsics(uint32_t unCamera, ECameraFrameType eFrameType,
                               HmdVector2_t* pvFocalLength, HmdVector2_t* pvCenter,
                               int32_t* pnDistortionModel, double* pflCoefficients) = 0;

protected:
    ~IVRCameraComponent() = default;
};

inline constexpr char IVRCameraComponent_Version[] = "IVRCameraComponent_003";

} // namespace vr
