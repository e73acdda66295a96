#pragma once

#include "vrcommon/d3drenderer/irenderer.h"

#include <array>

/// What every headset picture renderer keeps: the window's and the picture's sizes, the clear
/// colour, the pan and zoom, and the opaque and linear flags.
class CBaseRenderer : public IRenderer {
public:
    CBaseRenderer() = default;

    bool Init(int32_t nWidth, int32_t nHeight, uint64_t ulWindow) override;
    bool GetImageRect(float* pflX, float* pflY, float* pflWidth, float* pflHeight) override;
    bool IsInitialized() override { return m_bInitialized; }
    /// Back to the first values; the linear flag stays.
    void Shutdown() override;
    void SetTransform(float flOffsetX, float flOffsetY, float flScale) override;
    void SetClearColor(int32_t nRed, int32_t nGreen, int32_t nBlue) override;
    void SetOpaque(bool bOpaque) override { m_bOpaque = bOpaque; }
    void SetLinear(bool bLinear) override { m_bLinear = bLinear; }

    /// The picture's aspect fitted inside the window; an empty side counts as aspect 1. Either
    /// may be null.
    void GetFittedImageSize(float* pflWidth, float* pflHeight) const;

    /// 0 to 255, sRGB encoded, to a linear value from 0 to 1.
    static float DecodeSrgb(int32_t nValue);

    const std::array<float, 3>& GetClearColor() const { return m_clearColor; }
    bool IsOpaque() const { return m_bOpaque; }
    bool IsLinear() const { return m_bLinear; }

protected:
    bool m_bInitialized = false;
    int32_t m_nWindowWidth = 0;
    int32_t m_nWindowHeight = 0;
    int32_t m_nImageWidth = 0; ///< Of the picture's texture.
    int32_t m_nImageHeight = 0;
    std::array<float, 3> m_clearColor{}; ///< Linear.
    float m_flOffsetX = 0;               ///< Pan, in pixels: x to the right, y upwards.
    float m_flOffsetY = 0;
    float m_flScale = 1;
    bool m_bOpaque = false;
    bool m_bLinear = false;
};
