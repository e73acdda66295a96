#pragma once

#include "tandril/legacy/drivercamera.h"
#include "vrcommon/legacy/versionadapter.h"

#include <type_traits>

/// The latest camera component on top of a Driver that has only camera 0.
template <class Driver>
class CEarlierCamera final : public CVersionAdapter<vr::IVRCameraComponent, Driver> {
public:
    using CEarlierCamera::CVersionAdapter::CVersionAdapter;

    bool IsVideoStreamActive(bool* pbPaused, float* pflElapsedSeconds) override {
        if constexpr (k_bFirstVersion) {
            if (pbPaused)
                *pbPaused = m_target.IsPaused();
            if (pflElapsedSeconds)
                *pflElapsedSeconds = m_target.GetVideoStreamSeconds();
            return m_target.IsVideoStreamActive();
        } else {
            return m_target.IsVideoStreamActive(pbPaused, pflElapsedSeconds);
        }
    }

    bool GetDistortion(uint32_t unCamera, float flU, float flV, float* pflOutputU,
                       float* pflOutputV) override {
        return unCamera == 0 && m_target.GetDistortion(flU, flV, pflOutputU, pflOutputV);
    }

    bool GetProjection(uint32_t unCamera, vr::ECameraFrameType eFrameType, float flNear,
                       float flFar, vr::HmdMatrix44_t* pProjection) override {
        if (unCamera != 0)
            return false;
        if constexpr (k_bFirstVersion) {
            uint32_t unWidth = 0;
            uint32_t unHeight = 0;
            return GetFrameBounds(eFrameType, nullptr, nullptr, &unWidth, &unHeight) &&
                   m_target.GetProjection(static_cast<float>(unWidth), static_cast<float>(unHeight),
                                          flNear, flFar, pProjection);
        } else {
            return m_target.GetProjection(eFrameType, flNear, flFar, pProjection);
        }
    }

    bool GetIntrinsics(uint32_t unCamera, vr::ECameraFrameType eFrameType,
                       vr::HmdVector2_t* pvFocalLength, vr::HmdVector2_t* pvCenter,
                       int32_t* pnDistortionModel, double* pflCoefficients) override {
        return unCamera == 0 && !pnDistortionModel && !pflCoefficients &&
               m_target.GetIntrinsics(eFrameType, pvFocalLength, pvCenter);
    }

    bool GetFormatDimensions(uint32_t unFormat, uint32_t* punWidth, uint32_t* punHeight) override {
        return m_target.GetFormatDimensions(unFormat, punWidth, punHeight);
    }
    bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punBufferSize) override {
        return m_target.GetFrameBufferingNeeds(pnCount, punBufferSize);
    }
    bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t unBufferSize) override {
        return m_target.SetFrameBuffering(nCount, ppBuffers, unBufferSize);
    }
    bool SetVideoStreamFormat(uint32_t unFormat) override {
        return m_target.SetVideoStreamFormat(unFormat);
    }
    uint32_t GetVideoStreamFormat() override { return m_target.GetVideoStreamFormat(); }
    bool StartVideoStream() override { return m_target.StartVideoStream(); }
    void StopVideoStream() override { m_target.StopVideoStream(); }
    vr::CameraFrameRecord_t* TakeVideoStreamFrame() override {
        return m_target.TakeVideoStreamFrame();
    }
    void ReturnVideoStreamFrame(vr::CameraFrameRecord_t* pFrame) override {
        m_target.ReturnVideoStreamFrame(pFrame);
    }
    bool SetAutoExposure(bool bEnable) override { return m_target.SetAutoExposure(bEnable); }
    bool PauseVideoStream() override { return m_target.PauseVideoStream(); }
    bool ResumeVideoStream() override { return m_target.ResumeVideoStream(); }
    bool RequestStreamRate(float flFramesPerSecond) override {
        return m_target.RequestStreamRate(flFramesPerSecond);
    }
    bool SetVideoSinkCallback(vr::ICameraVideoSinkCallback* pSink) override {
        return m_target.SetVideoSinkCallback(pSink);
    }
    bool GetCompatibilityMode(uint32_t* punMode) override {
        return m_target.GetCompatibilityMode(punMode);
    }
    bool SetCompatibilityMode(uint32_t unMode) override {
        return m_target.SetCompatibilityMode(unMode);
    }
    bool GetFrameBounds(vr::ECameraFrameType eFrameType, uint32_t* punLeft, uint32_t* punTop,
                        uint32_t* punWidth, uint32_t* punHeight) override {
        return m_target.GetFrameBounds(eFrameType, punLeft, punTop, punWidth, punHeight);
    }

private:
    using CEarlierCamera::CVersionAdapter::m_target;

    static constexpr bool k_bFirstVersion = std::is_same_v<Driver, vr::IVRCameraComponent_001>;
};

using CVRCameraComponent_001 = CEarlierCamera<vr::IVRCameraComponent_001>;
using CVRCameraComponent_002 = CEarlierCamera<vr::IVRCameraComponent_002>;
