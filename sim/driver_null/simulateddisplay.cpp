#include "driver_null/simulateddisplay.h"

using namespace vr;

CSimulatedDisplay::CSimulatedDisplay(const SimulatorSettings_t& settings)
    : m_settings(settings), m_lens(settings.unDisplayWidth / 2, settings.unDisplayHeight) {}

void CSimulatedDisplay::GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                                        uint32_t* punHeight) {
    *pnX = *pnY = 0;
    *punWidth = m_settings.unDisplayWidth;
    *punHeight = m_settings.unDisplayHeight;
}

void CSimulatedDisplay::GetRecommendedRenderTargetSize(uint32_t* punWidth, uint32_t* punHeight) {
    *punWidth = m_settings.unRenderWidth;
    *punHeight = m_settings.unRenderHeight;
}

void CSimulatedDisplay::GetEyeOutputViewport(EVREye eEye, uint32_t* punX, uint32_t* punY,
                                             uint32_t* punWidth, uint32_t* punHeight) {
    *punWidth = m_settings.unDisplayWidth / 2;
    *punHeight = m_settings.unDisplayHeight;
    *punX = eEye == Eye_Left ? 0 : *punWidth;
    *punY = 0;
}

void CSimulatedDisplay::GetProjectionRaw(EVREye, float* pflLeft, float* pflRight, float* pflTop,
                                         float* pflBottom) {
    const HmdVector2_t extent = m_lens.GetHalfExtent();
    *pflLeft = -extent.v[0];
    *pflRight = extent.v[0];
    *pflTop = -extent.v[1];
    *pflBottom = extent.v[1];
}

DistortionCoordinates_t CSimulatedDisplay::ComputeDistortion(EVREye, float flU, float flV) {
    return m_lens.Distort({flU, flV});
}

bool CSimulatedDisplay::ComputeInverseDistortion(EVREye, EVRDistortionChannel eChannel, float flU,
                                                 float flV, DistortionCoordinate_t* pResult) {
    if (eChannel > DistortionChannel_Blue || !pResult)
        return false;
    *pResult = m_lens.Undistort(eChannel, {flU, flV});
    return true;
}
