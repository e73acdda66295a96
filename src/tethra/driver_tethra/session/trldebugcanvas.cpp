/*
 * Draws lines, rectangles and stroke-font text into a pixel buffer in memory, and turns pointer
 * updates into events for the controls attached to it. Text is laid out as line segments, which
 * Line turns into pixels that Plot clips one by one, while FillRect clips its whole area
 * beforehand. UpdatePointer records what each pointer hovers over or presses, and DrawControls
 * reads that state to choose the fills, so a change shows at the next DrawControls. Both stop at
 * the first free entry of the control list.
 */
#include "tethra/driver_tethra/session/trldebugcanvas.h"

#include "tethra/driver_tethra/session/trlstrokefont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr uint16_t k_usNoGlyph = 0xFFFF;
constexpr uint8_t k_unGlyphEnd = 0x80;
constexpr float k_flAdvance = 3;
constexpr float k_flTabAdvance = 12;
constexpr float k_flLineAdvance = 6;
/// Glyph units are half a step of the scale: five columns and a gap fill one advance.
constexpr float k_flGlyphUnit = 0.5f;

// A glyph point packs x into bits 4 to 6 and y into bits 0 to 3; bit 7 marks the glyph's last
// point. So 0xB5 is x 3, y 5, and ends the glyph.
int32_t GlyphX(uint8_t unPoint) {
    return unPoint >> 4 & 0x7;
}

int32_t GlyphY(uint8_t unPoint) {
    return unPoint & 0xF;
}

/// Calls draw(x0, y0, x1, y1) for each segment of the text laid out from (x, y), and returns the
/// largest x and y reached.
template <typename Draw>
std::array<int32_t, 2> LayOut(int32_t x, int32_t y, std::string_view svText, float flScale,
                              Draw&& draw) {
    // Positions stay in floating point so that fractions of a scaled advance add up instead of
    // being cut off at each character.
    float flX = static_cast<float>(x);
    float flY = static_cast<float>(y);
    std::array<int32_t, 2> reached{x, y};
    const float flUnit = flScale * k_flGlyphUnit;
    for (const char ch : svText) {
        if (ch == '\n') {
            flX = static_cast<float>(x);
            flY += k_flLineAdvance * flScale;
            continue;
        }
        if (ch == '\t') {
            flX += k_flTabAdvance * flScale;
            continue;
        }
        // The cast keeps characters above 127 from becoming negative indexes where char is signed.
        const uint16_t usOffset = k_strokeFontOffsets[static_cast<uint8_t>(ch)];
        // Each segment is a pair of points. A character without a glyph draws nothing but still
        // advances.
        for (size_t i = usOffset; usOffset != k_usNoGlyph && i + 1 < k_strokeFontSegments.size();
             i += 2) {
            const uint8_t unStart = k_strokeFontSegments[i];
            const uint8_t unEnd = k_strokeFontSegments[i + 1];
            draw(static_cast<int32_t>(flX + flUnit * GlyphX(unStart)),
                 static_cast<int32_t>(flY + flUnit * GlyphY(unStart)),
                 static_cast<int32_t>(flX + flUnit * GlyphX(unEnd)),
                 static_cast<int32_t>(flY + flUnit * GlyphY(unEnd)));
            if (unEnd & k_unGlyphEnd)
                break;
        }
        flX += k_flAdvance * flScale;
        // Only characters that reach this point extend the measured size, not a trailing tab or
        // newline. At scale 3, "AB" reaches x 18 and y 18.
        reached[0] = std::max(reached[0], static_cast<int32_t>(flX));
        reached[1] = std::max(reached[1], static_cast<int32_t>(flY + k_flLineAdvance * flScale));
    }
    return reached;
}

} // namespace

// The pixel count uses the clamped members, which works because they are declared before m_pixels.
// A negative size gives an empty canvas.
TRLDebugCanvas::TRLDebugCanvas(std::string sName, int32_t nWidth, int32_t nHeight)
    : m_sName(std::move(sName)), m_nWidth(std::max(0, nWidth)), m_nHeight(std::max(0, nHeight)),
      m_pixels(static_cast<size_t>(m_nWidth) * m_nHeight, k_unStartBackground) {
    std::printf("Creating canvas\"%s\"\n", m_sName.c_str());
}

uint32_t TRLDebugCanvas::PixelAt(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return m_pixels[static_cast<size_t>(y) * m_nWidth + x];
}

void TRLDebugCanvas::Clear() {
    std::ranges::fill(m_pixels, m_unBackground);
}

void TRLDebugCanvas::Plot(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < m_nWidth && y < m_nHeight)
        m_pixels[static_cast<size_t>(y) * m_nWidth + x] = m_unColor;
}

// An odd width is centred, so 3 covers x - 1 to x + 1; an even one leans up and left, so 4 covers
// x - 2 to x + 1.
void TRLDebugCanvas::Square(int32_t x, int32_t y) {
    const int32_t nHalf = m_nLineWidth / 2;
    for (int32_t dy = 0; dy < m_nLineWidth; ++dy) {
        for (int32_t dx = 0; dx < m_nLineWidth; ++dx)
            Plot(x - nHalf + dx, y - nHalf + dy);
    }
}

// Takes one step per pixel of the longer axis, so the line has no gaps: (0, 0) to (4, 2) plots (0,
// 0), (1, 1), (2, 1), (3, 2) and (4, 2). Equal ends give a single point.
void TRLDebugCanvas::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t nSteps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const auto plot = [this](int32_t x, int32_t y) {
        m_nLineWidth == 1 ? Plot(x, y) : Square(x, y);
    };
    for (int32_t i = 0; i <= nSteps; ++i) {
        const double flT = nSteps == 0 ? 0 : static_cast<double>(i) / nSteps;
        plot(static_cast<int32_t>(std::lround(x0 + (x1 - x0) * flT)),
             static_cast<int32_t>(std::lround(y0 + (y1 - y0) * flT)));
    }
    if (m_nLineWidth > 1) {
        Square(x0, y0);
        Square(x1, y1);
    }
}

void TRLDebugCanvas::Point(int32_t x, int32_t y) {
    Square(x, y);
}

// The corners may come in either order; the right column and bottom row are left out.
void TRLDebugCanvas::FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t nLeft = std::clamp(std::min(x0, x1), 0, m_nWidth);
    const int32_t nRight = std::clamp(std::max(x0, x1), 0, m_nWidth);
    const int32_t nTop = std::clamp(std::min(y0, y1), 0, m_nHeight);
    const int32_t nBottom = std::clamp(std::max(y0, y1), 0, m_nHeight);
    for (int32_t y = nTop; y < nBottom; ++y)
        std::fill_n(&m_pixels[static_cast<size_t>(y) * m_nWidth + nLeft], nRight - nLeft,
                    m_unColor);
}

// The edges include x1 and y1, which the fill leaves out: (0, 0) to (10, 5) covers 11 by 6 pixels.
// The drawing colour is swapped for the fill and must be back before the edges are drawn.
void TRLDebugCanvas::FrameRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const uint32_t unColor = m_unColor;
    m_unColor = m_unBackground;
    FillRect(x0, y0, x1, y1);
    m_unColor = unColor;
    Line(x0, y0, x1, y0);
    Line(x1, y0, x1, y1);
    Line(x1, y1, x0, y1);
    Line(x0, y1, x0, y0);
}

void TRLDebugCanvas::Text(int32_t x, int32_t y, std::string_view svText, float flScale) {
    LayOut(x, y, svText, flScale, [this](int32_t nX0, int32_t nY0, int32_t nX1, int32_t nY1) {
        Line(nX0, nY0, nX1, nY1);
    });
}

std::array<int32_t, 2> TRLDebugCanvas::MeasureText(std::string_view svText, float flScale) const {
    return LayOut(0, 0, svText, flScale, [](int32_t, int32_t, int32_t, int32_t) {});
}

void TRLDebugCanvas::DrawControls() {
    const uint32_t unColor = m_unColor;
    const uint32_t unBackground = m_unBackground;
    for (size_t i = 0; i < m_controls.size() && !m_controls[i].IsFree(); ++i) {
        const TRLDebugControl_t& control = m_controls[i];
        // A control without a callback gets no box, only its label.
        if (!control.callback)
            continue;
        uint32_t unFill = 0xff000000 | control.unColor;
        // A press by one pointer outranks a hover by another, whichever comes first in the array.
        for (const Pointer_t& pointer : m_pointers) {
            if (pointer.nPressed == static_cast<int32_t>(i))
                unFill = k_unPressedFill;
            else if (pointer.nHovered == static_cast<int32_t>(i) && unFill != k_unPressedFill)
                unFill = k_unHoveredFill;
        }
        // FrameRect fills with the background colour, so the fill is passed through that member
        // and the caller's value is restored after the loop.
        m_unBackground = unFill;
        FrameRect(control.nX, control.nY, control.nX + control.nWidth,
                  control.nY + control.nHeight);
    }
    m_unBackground = unBackground;
    // Labels come in a second pass so that no later box covers them.
    for (size_t i = 0; i < m_controls.size() && !m_controls[i].IsFree(); ++i)
        Text(m_controls[i].nX + 2, m_controls[i].nY + 2, m_controls[i].sLabel, k_flLabelScale);
    m_unColor = unColor;
}

// Where controls overlap, the first in the list wins.
TRLDebugControl_t* TRLDebugCanvas::ControlAt(int32_t x, int32_t y, int32_t* pnIndex) {
    for (size_t i = 0; i < m_controls.size() && !m_controls[i].IsFree(); ++i) {
        if (m_controls[i].Contains(x, y)) {
            *pnIndex = static_cast<int32_t>(i);
            return &m_controls[i];
        }
    }
    *pnIndex = -1;
    return nullptr;
}

// The position can lie outside the control during a drag: for a control at (100, 50), a pointer at
// (95, 60) is sent as (-5, 10).
void TRLDebugCanvas::Send(TRLDebugControl_t& control, int32_t x, int32_t y, ETRLPointerEvent eEvent,
                          int32_t nPointer) {
    if (control.callback)
        control.callback({*this, control, x - control.nX, y - control.nY, eEvent, nPointer});
}

// Only bit 0 of the buttons counts. An update outside the canvas is ignored entirely, so a
// captured control stays captured until an update inside it reports the release.
void TRLDebugCanvas::UpdatePointer(int32_t nPointer, int32_t x, int32_t y, uint32_t unButtons) {
    if (nPointer < 0 || nPointer >= k_nPointers || x < 0 || y < 0 || x >= m_nWidth ||
        y >= m_nHeight)
        return;
    Pointer_t& pointer = m_pointers[static_cast<size_t>(nPointer)];
    pointer.nLastX = x;
    pointer.nLastY = y;
    int32_t nUnder = -1;
    TRLDebugControl_t* pUnder = ControlAt(x, y, &nUnder);
    pointer.nHovered = nUnder;
    // All pointers share the tooltip; the latest update decides it.
    m_sTooltip = pUnder ? pUnder->pchTooltip : "";
    const bool bPressed = (unButtons & 1) != 0;
    // A captured control keeps receiving the pointer's events even when the pointer has moved off
    // it.
    if (bPressed && pointer.pCaptured) {
        if (pointer.pCaptured->bDrag)
            Send(*pointer.pCaptured, x, y, TRLPointer_Drag, nPointer);
    } else if (bPressed) {
        // Without a capture, a button already held presses the first control that the pointer
        // slides onto.
        if (pUnder) {
            // This points into the attached array, so the entries must stay in place until the
            // release.
            pointer.pCaptured = pUnder;
            pointer.nPressed = nUnder;
            Send(*pUnder, x, y, TRLPointer_Press, nPointer);
        }
    } else if (pointer.pCaptured) {
        // The capture is cleared before the callback runs, so the callback finds the pointer
        // already released.
        TRLDebugControl_t& captured = *std::exchange(pointer.pCaptured, nullptr);
        pointer.nPressed = -1;
        Send(captured, x, y, TRLPointer_Release, nPointer);
    } else if (pUnder) {
        Send(*pUnder, x, y, TRLPointer_Hover, nPointer);
    }
}
