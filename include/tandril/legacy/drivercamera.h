#pragma once

#include "tandril/drivercamera.h"

// The earlier camera components, which know one camera and no distortion model. Operations mean
// what they do in IVRCameraComponent.
namespace vr {

/// The runtime never calls the retired operations; they keep the others in their places.
class IVRCameraComponent_001 {
public:
    virtual void Retired1() {}
    virtual void Retired2() {}
    virtual bool GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth,
                                     uint32_t* punHeight) = 0;
    virtual bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) = 0;
    virtual bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) = 0;
    virtual bool SetVideoStreamFormat(uint32_t unFormat) = 0;
    virtual uint32_t GetVideoStreamFormat() = 0;
    virtual bool StartVideoStream() = 0;
    virtual void StopVideoStream() = 0;
    virtual bool IsVideoStreamActive() = 0;
    virtual float GetVideoStreamSeconds() = 0;
    virtual CameraFrameRecord_t* TakeVideoStreamFrame() = 0;
    virtual void ReturnVideoStreamFrame(CameraFrameRecord_t* pFrame) = 0;
    virtual bool SetAutoExposure(bool bEnable) = 0;
    virtual bool PauseVideoStream() = 0;
    virtual bool ResumeVideoStream() = 0;
    virtual bool IsPaused() = 0;
    virtual bool GetDistortion(float flU, float flV, float* pflOutputU, float* pflOutputV) = 0;
    /// For a frame of that size in pixels.
    virtual bool GetProjection(float flWidth, float flHeight, float flNear, float flFar,
                               HmdMatrix44_t* pProjection) = 0;
    virtual void Retired3() {}
    virtual void Retired4() {}
    virtual void Retired5() {}
    virtual bool RequestStreamRate(float /*flFramesPerSecond*/) { return false; }
    virtual bool SetVideoSinkCallback(ICameraVideoSinkCallback* pSink) = 0;
    virtual bool GetCompatibilityMode(uint32_t* /*punMode*/) { return false; }
    virtual bool SetCompatibilityMode(uint32_t unMode) = 0;
    virtual bool GetFrameBounds(ECameraFrameType eFrameType, uint32_t* punLeft, uint32_t* punTop,
                                uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual bool GetIntrinsics(ECameraFrameType eFrameType, HmdVector2_t* pvFocalLength,
                               HmdVector2_t* pvCenter) = 0;

protected:
    ~IVRCameraComponent_001() = default;
};

class IVRCameraComponent_002 {
public:
    virtual bool GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth,
                                     uint32_t* punHeight) = 0;
    virtual bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) = 0;
    virtual bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) = 0;
    virtual bool SetVideoStreamFormat(uint32_t unFormat) = 0;
    virtual uint32_t GetVideoStreamFormat() = 0;
    virtual bool StartVideoStream() = 0;
    virtual void StopVideoStream() = 0;
    virtual bool IsVideoStreamActive(bool* pbPaused, float* pflElapsedSeconds) = 0;
    virtual CameraFrameRecord_t* TakeVideoStreamFrame() = 0;
    virtual void ReturnVideoStreamFrame(CameraFrameRecord_t* pFrame) = 0;
    virtual bool SetAutoExposure(bool bEnable) = 0;
    virtual bool PauseVideoStream() = 0;
    virtual bool ResumeVideoStream() = 0;
    virtual bool GetDistortion(float flU, float flV, float* pflOutputU, float* pflOutputV) = 0;
    virtual bool GetProjection(ECameraFrameType eFrameType, float flNear, float flFar,
                               HmdMatrix44_t* pProjection) = 0;
    virtual bool RequestStreamRate(float /*flFramesPerSecond*/) { return false; }
    virtual bool SetVideoSinkCallback(ICameraVideoSinkCallback* pSink) = 0;
    virtual bool GetCompatibilityMode(uint32_t* /*punMode*/) { return false; }
    virtual bool SetCompatibilityMode(uint32_t unMode) = 0;
    virtual bool GetFrameBounds(ECameraFrameType eFrameType, uint32_t* punLeft, uint32_t* punTop,
                                uint32_t* punWidth, uint32_t* punHeight) = 0;
    virtual bool GetIntrinsics(ECameraFrameType eFrameType, HmdVector2_t* pvFocalLength,
                               HmdVector2_t* pvCenter) = 0;

protected:
    ~IVRCameraComponent_002() = default;
};

inline constexpr char IVRCameraComponent_001_Version[] = "IVRCameraComponent_001";
inline constexpr char IVRCameraComponent_002_Version[] = "IVRCameraComponent_002";

} // namespace vr
