#pragma once

// Windows of a test's own with cursors of their own, and the picture that the desktop's pointer
// overlay then carries, for the tests of the desktop's cursor.

#include "support/gpu/picture.h"
#include "support/gpu/virtualdesktop.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace cursor_windows {

using support::k_yellow;
using support::Rgba_t;

/// A window of the test's own over the client, with a background and a cursor of its own.
constexpr Rgba_t k_magenta{255, 0, 255, 255};
constexpr Rgba_t k_cyan{0, 255, 255, 255};
constexpr uint32_t k_unCursorSide = 32;

struct CursorWindow_t {
    support::CVirtualDesktop::Rect_t rect; ///< In the parent's pixels.
    unsigned long ulBackground;            ///< 0xRRGGBB.
    Cursor cursor;
    Window parent = None; ///< A window of another client; the root when none.
};

/// An X client of the test's own: windows above the client that show a cursor of their own while
/// the pointer is over them, as the programs on a desktop do.
class CCursorWindows {
public:
    CCursorWindows() : m_pDisplay(XOpenDisplay(nullptr)) {}
    ~CCursorWindows() {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    CCursorWindows(const CCursorWindows&) = delete;
    CCursorWindows& operator=(const CCursorWindows&) = delete;

    /// A cursor of two colours: the top half of a square, its left half in the first colour and its
    /// right half in the second, with the hot spot at its top left; the bottom half is clear.
    Cursor MakeTwoColourCursor(uint32_t unSide, Rgba_t first, Rgba_t second) {
        const uint32_t unRowBytes = (unSide + 7) / 8;
        std::vector<char> source(size_t{unRowBytes} * unSide);
        std::vector<char> mask(source.size());
        // Bitmap data puts the leftmost pixel in a byte's lowest bit.
        for (uint32_t y = 0; y < unSide / 2; ++y) {
            for (uint32_t x = 0; x < unSide; ++x) {
                const size_t nByte = size_t{y} * unRowBytes + x / 8;
                mask[nByte] = static_cast<char>(mask[nByte] | 1 << (x % 8));
                if (x < unSide / 2)
                    source[nByte] = static_cast<char>(source[nByte] | 1 << (x % 8));
            }
        }
        const Window root = DefaultRootWindow(m_pDisplay);
        const Pixmap sourceBits =
            XCreateBitmapFromData(m_pDisplay, root, source.data(), unSide, unSide);
        const Pixmap maskBits =
            XCreateBitmapFromData(m_pDisplay, root, mask.data(), unSide, unSide);
        const auto toX = [](Rgba_t colour) {
            XColor x{};
            x.red = static_cast<unsigned short>(colour.r * 257);
            x.green = static_cast<unsigned short>(colour.g * 257);
            x.blue = static_cast<unsigned short>(colour.b * 257);
            x.flags = DoRed | DoGreen | DoBlue;
            return x;
        };
        XColor foreground = toX(first);
        XColor background = toX(second);
        const Cursor cursor =
            XCreatePixmapCursor(m_pDisplay, sourceBits, maskBits, &foreground, &background, 0, 0);
        XFreePixmap(m_pDisplay, sourceBits);
        XFreePixmap(m_pDisplay, maskBits);
        return cursor;
    }

    /// The text cursor, named as toolkits and cursor themes name it.
    Cursor MakeTextCursor() {
        const Cursor cursor = XCreateFontCursor(m_pDisplay, XC_xterm);
        XFixesSetCursorName(m_pDisplay, cursor, "xterm");
        return cursor;
    }

    void Show(const CursorWindow_t& window) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = window.ulBackground;
        attributes.cursor = window.cursor;
        const Window created = XCreateWindow(
            m_pDisplay, window.parent != None ? window.parent : DefaultRootWindow(m_pDisplay),
            window.rect.nX, window.rect.nY, static_cast<unsigned>(window.rect.nWidth),
            static_cast<unsigned>(window.rect.nHeight), 0, CopyFromParent, InputOutput,
            CopyFromParent, CWOverrideRedirect | CWBackPixel | CWCursor, &attributes);
        XMapRaised(m_pDisplay, created);
        XSync(m_pDisplay, False);
    }

    /// Two grey squares side by side, with cursors of two colours: magenta and cyan over the left
    /// one, at 600, 460, and yellow and magenta over the right one, at 900, 460.
    void ShowTwoColourSquares() {
        Show({{600, 460, 200, 200},
              0x808080,
              MakeTwoColourCursor(k_unCursorSide, k_magenta, k_cyan)});
        Show({{900, 460, 200, 200},
              0x808080,
              MakeTwoColourCursor(k_unCursorSide, k_yellow, k_magenta)});
    }

    bool IsOpen() const { return m_pDisplay != nullptr; }

    /// Where the window's top left corner is on the root.
    std::pair<int, int> GetRootPosition(Window window) {
        int nX = 0;
        int nY = 0;
        Window child = None;
        XTranslateCoordinates(m_pDisplay, window, DefaultRootWindow(m_pDisplay), 0, 0, &nX, &nY,
                              &child);
        return {nX, nY};
    }

private:
    Display* m_pDisplay;
};

/// The pointer overlay's picture as the compositor holds it, rows of R, G, B, A from the top.
struct OverlayImage_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    std::vector<Rgba_t> pixels;

    Rgba_t At(uint32_t x, uint32_t y) const { return pixels[size_t{y} * unWidth + x]; }
};

inline std::optional<OverlayImage_t> ReadOverlayImage(vr::VROverlayHandle_t ulOverlay) {
    OverlayImage_t image;
    if (vr::VROverlay()->GetOverlayImageData(ulOverlay, nullptr, 0, &image.unWidth,
                                             &image.unHeight) != vr::VROverlayError_ArrayTooSmall)
        return std::nullopt;
    image.pixels.resize(size_t{image.unWidth} * image.unHeight);
    if (vr::VROverlay()->GetOverlayImageData(
            ulOverlay, image.pixels.data(), static_cast<uint32_t>(image.pixels.size() * 4),
            &image.unWidth, &image.unHeight) != vr::VROverlayError_None)
        return std::nullopt;
    return image;
}

/// Whether the pointer overlay carries a cursor of MakeTwoColourCursor's shape in these colours:
/// its top half in its two colours, its bottom half clear.
inline bool CarriesTwoColourCursor(vr::VROverlayHandle_t ulPointer, Rgba_t left, Rgba_t right) {
    constexpr Rgba_t k_clear{0, 0, 0, 0};
    const std::optional<OverlayImage_t> image = ReadOverlayImage(ulPointer);
    return image && image->unWidth >= k_unCursorSide && image->unHeight >= k_unCursorSide &&
           image->At(4, 4).IsNear(left, 2) && image->At(12, 12).IsNear(left, 2) &&
           image->At(20, 4).IsNear(right, 2) && image->At(28, 12).IsNear(right, 2) &&
           image->At(4, 20).IsNear(k_clear, 2) && image->At(28, 28).IsNear(k_clear, 2);
}

/// Where a person moves the mouse over ShowTwoColourSquares' squares and a text field above them
/// at 600, 100, and the colours of the cursor that the pointer overlay then carries: over the
/// field the runtime's own text cursor is shown, and the picture stays as it was.
struct PointerMove_t {
    int32_t nX, nY;
    Rgba_t left, right;
};
inline constexpr PointerMove_t k_pointerMoves[] = {
    {700, 540, k_magenta, k_cyan},
    {1000, 540, k_yellow, k_magenta},
    {800, 170, k_yellow, k_magenta},
    {700, 560, k_magenta, k_cyan},
};

} // namespace cursor_windows
