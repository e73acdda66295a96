#include "vrcommon/d3drenderer/baserenderer.h"

#include <algorithm>
#include <cmath>

bool CBaseRenderer::Init(int32_t, int32_t, uint64_t) {
    m_bInitialized = true;
    return true;
}

bool CBaseRenderer::GetImageRect(float* pflX, float* pflY, float* pflWidth, float* pflHeight) {
    if (m_nWindowWidth == 0 || m_nWindowHeight == 0 || m_nImageWidth == 0 || m_nImageHeight == 0)
        return false;
    float flFittedWidth = 0;
    float flFittedHeight = 0;
    GetFittedImageSize(&flFittedWidth, &flFittedHeight);
    const float flWidth = flFittedWidth * m_flScale;
    const float flHeight = flFittedHeight * m_flScale;
    if (pflWidth)
        *pflWidth = flWidth;
    if (pflHeight)
        *pflHeight = flHeight;
    if (pflX)
        *pflX = (float(m_nWindowWidth) - flWidth) * 0.5f + m_flOffsetX;
    if (pflY)
        *pflY = (float(m_nWindowHeight) - flHeight) * 0.5f - m_flOffsetY;
    return true;
}

void CBaseRenderer::Shutdown() {
    m_bInitialized = false;
    m_nWindowWidth = m_nWindowHeight = 0;
    m_nImageWidth = m_nImageHeight = 0;
    m_clearColor = {};
    m_flOffsetX = m_flOffsetY = 0;
    m_flScale = 1;
    m_bOpaque = false;
}

void CBaseRenderer::SetTransform(float flOffsetX, float flOffsetY, float flScale) {
    m_flOffsetX = flOffsetX;
    m_flOffsetY = flOffsetY;
    m_flScale = flScale;
}

float CBaseRenderer::DecodeSrgb(int32_t nValue) {
    const float flEncoded = std::clamp(float(nValue) / 255.0f, 0.0f, 1.0f);
    return flEncoded <= 0.04045f ? flEncoded / 12.92f
                                 : std::pow((flEncoded + 0.055f) / 1.055f, 2.4f);
}

void CBaseRenderer::SetClearColor(int32_t nRed, int32_t nGreen, int32_t nBlue) {
    m_clearColor = {DecodeSrgb(nRed), DecodeSrgb(nGreen), DecodeSrgb(nBlue)};
}

void CBaseRenderer::GetFittedImageSize(float* pflWidth, float* pflHeight) const {
    const float flAspect = m_nImageWidth == 0 || m_nImageHeight == 0
                               ? 1.0f
                               : float(m_nImageWidth) / float(m_nImageHeight);
    const float flWindowWidth = float(m_nWindowWidth);
    const float flWindowHeight = float(m_nWindowHeight);
    if (pflWidth)
        *pflWidth =
            flWindowWidth / flAspect > flWindowHeight ? flWindowHeight * flAspect : flWindowWidth;
    if (pflHeight)
        *pflHeight = std::min(flWindowWidth / flAspect, flWindowHeight);
}
