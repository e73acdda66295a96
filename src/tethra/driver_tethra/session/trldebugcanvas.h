#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class TRLDebugCanvas;

enum ETRLPointerEvent : int32_t {
    TRLPointer_Press = 1,
    TRLPointer_Drag = 2,
    TRLPointer_Release = 3,
    TRLPointer_Hover = 4,
};

struct TRLDebugControl_t;

/// What a control's callback is told: the pointer relative to the control's corner.
struct TRLControlEvent_t {
    TRLDebugCanvas& canvas;
    TRLDebugControl_t& control;
    int32_t nX;
    int32_t nY;
    ETRLPointerEvent eEvent;
    int32_t nPointer;
};

/// A button or slider of the debug window. An entry is free while its width and height are 0.
struct TRLDebugControl_t {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nX = 0; ///< The top-left corner.
    int32_t nY = 0;
    std::function<void(const TRLControlEvent_t&)> callback;
    std::string sLabel;
    const char* pchStatistic = nullptr;
    int32_t nParameter = 0;
    /// The control also gets drag events.
    bool bDrag = false;
    uint32_t unColor = 0; ///< 0xRRGGBB.
    const char* pchTooltip = "";

    bool IsFree() const { return nWidth == 0 && nHeight == 0; }
    bool Contains(int32_t x, int32_t y) const {
        return x >= nX && y >= nY && x < nX + nWidth && y < nY + nHeight;
    }
};

/// A drawing surface in memory, 32-bit 0xAARRGGBB pixels in rows, with the controls drawn on it
/// and driven by pointers. Text uses the built-in stroke font. Drawing outside is clipped. One
/// thread owns a canvas.
class TRLDebugCanvas {
public:
    static constexpr uint32_t k_unStartBackground = 0xff801010;
    static constexpr uint32_t k_unStartColor = 0xffffffff;
    static constexpr uint32_t k_unHoveredFill = 0xff800000;
    static constexpr uint32_t k_unPressedFill = 0xff808000;
    static constexpr int32_t k_nPointers = 3;
    static constexpr float k_flLabelScale = 3;

    TRLDebugCanvas(std::string sName, int32_t nWidth, int32_t nHeight);

    int32_t Width() const { return m_nWidth; }
    int32_t Height() const { return m_nHeight; }
    std::span<const uint32_t> Pixels() const { return m_pixels; }
    uint32_t PixelAt(int32_t x, int32_t y) const;

    void SetBackground(uint32_t unColor) { m_unBackground = unColor; }
    void SetColor(uint32_t unColor) { m_unColor = unColor; }
    uint32_t GetColor() const { return m_unColor; }

    void Clear();
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    /// A square of the line width centred there.
    void Point(int32_t x, int32_t y);
    void FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    /// Filled with the background colour, edged with the drawing colour.
    void FrameRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    /// A tab advances four characters, a newline returns to x one line down.
    void Text(int32_t x, int32_t y, std::string_view svText, float flScale);
    /// The largest x and y that the text reaches from (0, 0).
    std::array<int32_t, 2> MeasureText(std::string_view svText, float flScale) const;

    void AttachControls(std::span<TRLDebugControl_t> controls) { m_controls = controls; }
    void DrawControls();
    /// One pointer's position and buttons: presses, drags, releases and hovers for the controls.
    void UpdatePointer(int32_t nPointer, int32_t x, int32_t y, uint32_t unButtons);
    const std::string& GetTooltip() const { return m_sTooltip; }

private:
    struct Pointer_t {
        TRLDebugControl_t* pCaptured = nullptr;
        int32_t nHovered = -1;
        int32_t nPressed = -1;
        int32_t nLastX = -1;
        int32_t nLastY = -1;
    };

    void Plot(int32_t x, int32_t y);
    void Square(int32_t x, int32_t y);
    TRLDebugControl_t* ControlAt(int32_t x, int32_t y, int32_t* pnIndex);
    void Send(TRLDebugControl_t& control, int32_t x, int32_t y, ETRLPointerEvent eEvent,
              int32_t nPointer);

    std::string m_sName;
    int32_t m_nWidth;
    int32_t m_nHeight;
    std::vector<uint32_t> m_pixels;
    uint32_t m_unBackground = k_unStartBackground;
    uint32_t m_unColor = k_unStartColor;
    int32_t m_nLineWidth = 1;
    std::span<TRLDebugControl_t> m_controls;
    std::array<Pointer_t, k_nPointers> m_pointers;
    std::string m_sTooltip;
};
