#include "deskview/x11/cursorwatcher.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

/// The names that cursor themes and toolkits give the text cursor.
constexpr std::array<std::string_view, 2> k_textCursorNames = {"xterm", "text"};

uint8_t Unpremultiply(uint32_t unChannel, uint32_t unAlpha) {
    return static_cast<uint8_t>(unAlpha == 0 ? 0 : std::min(255u, unChannel * 255 / unAlpha));
}

} // namespace

bool CursorImage_t::IsTextCursor() const {
    return std::ranges::find(k_textCursorNames, sName) != k_textCursorNames.end();
}

PointerShape_t CursorImage_t::AsPointerShape() const {
    return {.eType = EPointerShapeType::Color,
            .unWidth = unWidth,
            .unHeight = unHeight,
            .unPitch = unWidth * 4,
            .nHotspotX = nHotspotX,
            .nHotspotY = nHotspotY,
            .buffer = bgra};
}

std::unique_ptr<CCursorWatcher> CCursorWatcher::Create(Display* pDisplay) {
    int nEventBase = 0;
    int nErrorBase = 0;
    int nMajor = 0;
    int nMinor = 0;
    if (!XFixesQueryExtension(pDisplay, &nEventBase, &nErrorBase) ||
        !XFixesQueryVersion(pDisplay, &nMajor, &nMinor) || nMajor < 2)
        return nullptr;
    return std::unique_ptr<CCursorWatcher>(new CCursorWatcher(pDisplay, nEventBase));
}

CCursorWatcher::CCursorWatcher(Display* pDisplay, int nEventBase)
    : m_pDisplay(pDisplay), m_nCursorNotifyEvent(nEventBase + XFixesCursorNotify) {
    XFixesSelectCursorInput(m_pDisplay, DefaultRootWindow(m_pDisplay),
                            XFixesDisplayCursorNotifyMask);
    XFlush(m_pDisplay);
}

void CCursorWatcher::TakeChanges() {
    XEvent event;
    while (XCheckTypedEvent(m_pDisplay, m_nCursorNotifyEvent, &event))
        m_bChanged = true;
}

ECursorReading CCursorWatcher::ReadIfChanged(CursorImage_t& image) {
    TakeChanges();
    if (!m_bChanged)
        return ECursorReading::Unchanged;
    m_bChanged = false;

    XFixesCursorImage* pImage = XFixesGetCursorImage(m_pDisplay);
    if (!pImage)
        return ECursorReading::Failed;
    image = {.ulSerial = pImage->cursor_serial,
             .sName = pImage->name ? pImage->name : "",
             .unWidth = pImage->width,
             .unHeight = pImage->height,
             .nHotspotX = pImage->xhot,
             .nHotspotY = pImage->yhot};
    // Each pixel arrives as an unsigned long, 0xAARRGGBB with premultiplied alpha.
    const size_t nPixels = size_t{image.unWidth} * image.unHeight;
    image.bgra.resize(nPixels * 4);
    for (size_t i = 0; i < nPixels; ++i) {
        const auto unArgb = static_cast<uint32_t>(pImage->pixels[i]);
        const uint32_t unAlpha = unArgb >> 24;
        uint8_t* pTarget = &image.bgra[i * 4];
        pTarget[0] = Unpremultiply(unArgb & 0xFF, unAlpha);
        pTarget[1] = Unpremultiply((unArgb >> 8) & 0xFF, unAlpha);
        pTarget[2] = Unpremultiply((unArgb >> 16) & 0xFF, unAlpha);
        pTarget[3] = static_cast<uint8_t>(unAlpha);
    }
    XFree(pImage);
    return ECursorReading::Read;
}
