#pragma once

#include "tandril/legacy/driverdevice.h"
#include "vrcommon/legacy/versionadapter.h"

/// Serves version 1 too, whose table begins with that of version 2.
class CVRDisplayComponent_002 final
    : public CVersionAdapter<vr::IVRDisplayComponent, vr::IVRDisplayComponent_002> {
public:
    using CVersionAdapter::CVersionAdapter;

    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override {
        m_target.GetWindowBounds(pnX, pnY, punWidth, punHeight);
    }
    bool IsDisplayOnDesktop() override { return m_target.IsDisplayOnDesktop(); }
    bool IsDisplayRealDisplay() override { return m_target.IsDisplayRealDisplay(); }
    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override {
        m_target.GetRecommendedRenderTargetSize(punWidth, punHeight);
    }
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override {
        m_target.GetEyeOutputViewport(eEye, punX, punY, punWidth, punHeight);
    }
    void GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                          float* pflBottom) override {
        m_target.GetProjectionRaw(eEye, pflLeft, pflRight, pflTop, pflBottom);
    }
    vr::DistortionCoordinates_t ComputeDistortion(vr::EVREye eEye, float flU, float flV) override {
        return m_target.ComputeDistortion(eEye, flU, flV);
    }
    bool ComputeInverseDistortion(vr::EVREye, vr::EVRDistortionChannel, float, float,
                                  vr::DistortionCoordinate_t*) override {
        return false;
    }
};

class CVRVirtualDisplayComponent_001 final
    : public CVersionAdapter<vr::IVRVirtualDisplay, vr::IVRVirtualDisplay_001> {
public:
    using CVersionAdapter::CVersionAdapter;

    void Present(const vr::VirtualDisplayPresent_t* pPresent, uint32_t /*unPresentSize*/) override {
        m_target.Present(pPresent->ulBackbuffer);
    }
    void WaitForPresent() override { m_target.WaitForPresent(); }
    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) override {
        return m_target.GetTimeSinceLastVsync(pflSeconds, pulFrameCounter);
    }
};
