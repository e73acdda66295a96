#pragma once

#include "driver_null/lens/lens.h"
#include "driver_null/simulatorsettings.h"

/// One panel that the eyes share half and half, behind two lenses.
class CSimulatedDisplay final : public vr::IVRDisplayComponent {
public:
    explicit CSimulatedDisplay(const SimulatorSettings_t& settings);

    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override;
    bool IsDisplayOnDesktop() override { return m_settings.eOutput == EOutput::Window; }
    bool IsDisplayRealDisplay() override { return m_settings.eOutput == EOutput::Panel; }
    void GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) override;
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override;
    void GetProjectionRaw(vr::EVREye eEye, float* pflLeft, float* pflRight, float* pflTop,
                          float* pflBottom) override;
    vr::DistortionCoordinates_t ComputeDistortion(vr::EVREye eEye, float flU, float flV) override;
    bool ComputeInverseDistortion(vr::EVREye eEye, vr::EVRDistortionChannel eChannel, float flU,
                                  float flV, vr::DistortionCoordinate_t* pResult) override;

private:
    const SimulatorSettings_t m_settings;
    const CLens m_lens;
};
