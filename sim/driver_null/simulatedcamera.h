/*
 * Puts the camera component interface in front of a CCameraStream, which holds the format, the
 * buffers and the running state. Calls that stop, pause or take a frame are passed on inline, and
 * the geometry calls are answered without the stream. The owner calls WriteProperties to tie the
 * camera to a headset's property container.
 */
#pragma once

#include "driver_null/camerastream.h"
#include "driver_null/debugcommands.h"

/// One camera that looks ahead from the front of the headset, through a fish-eye lens.
class CSimulatedCamera final : public vr::IVRCameraComponent {
public:
    CSimulatedCamera(const vr::DriverServices_t& services, vr::ECameraStreamFormat eFormat);

    void WriteProperties(vr::PropertyContainerHandle_t ulHeadset);
    // Adds handlers that keep a pointer to this camera.
    void AddCommands(CDebugCommands& commands);

    bool GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth, uint32_t* punHeight) override;
    bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) override;
    bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) override;
    bool SetVideoStreamFormat(uint32_t unFormat) override;
    uint32_t GetVideoStreamFormat() override { return m_stream.GetFormat(); }

    bool StartVideoStream() override;
    void StopVideoStream() override { m_stream.Stop(); }
    bool IsVideoStreamActive(bool* pbPaused, float* pflElapsedSeconds) override;
    // The taker hands the frame back through ReturnVideoStreamFrame.
    vr::CameraFrameRecord_t* TakeVideoStreamFrame() override { return m_stream.TakeFrame(); }
    void ReturnVideoStreamFrame(vr::CameraFrameRecord_t* pFrame) override;
    // Pausing and resuming are one call with a flag, and the result is the stream's own answer.
    bool PauseVideoStream() override { return m_stream.SetPaused(true); }
    bool ResumeVideoStream() override { return m_stream.SetPaused(false); }
    bool SetVideoSinkCallback(vr::ICameraVideoSinkCallback* pSink) override;

    /// The exposure is always automatic, and there is only the default mode.
    bool SetAutoExposure(bool bEnable) override { return bEnable; }
    bool SetCompatibilityMode(uint32_t unMode) override { return unMode == 0; }

    bool GetDistortion(uint32_t unCamera, float flU, float flV, float* pflOutputU,
                       float* pflOutputV) override;
    bool GetProjection(uint32_t unCamera, vr::ECameraFrameType eFrameType, float flNear,
                       float flFar, vr::HmdMatrix44_t* pProjection) override;
    bool GetFrameBounds(vr::ECameraFrameType eFrameType, uint32_t* punLeft, uint32_t* punTop,
                        uint32_t* punWidth, uint32_t* punHeight) override;
    bool GetIntrinsics(uint32_t unCamera, vr::ECameraFrameType eFrameType,
                       vr::HmdVector2_t* pvFocalLength, vr::HmdVector2_t* pvCenter,
                       int32_t* pnDistortionModel, double* pflCoefficients) override;

private:
    const vr::CPropertyAccessor m_properties;
    // Invalid until WriteProperties stores the headset's container. It is atomic, so a debug
    // command or a format change on another thread can read it without a lock.
    std::atomic<vr::PropertyContainerHandle_t> m_ulHeadset = vr::k_ulInvalidPropertyContainer;
    CCameraStream m_stream;
};
