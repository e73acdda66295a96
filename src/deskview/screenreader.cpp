#include "deskview/screenreader.h"

#include "deskview/xdisplay.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>

namespace {

constexpr int k_nBitsPerPixel = 32;

bool Intersects(const XRectangle& a, const DesktopRect_t& b) {
    return a.x < b.right && a.x + a.width > b.left && a.y < b.bottom && a.y + a.height > b.top;
}

class CShmScreenReader final : public CScreenReader {
public:
    CShmScreenReader(CXDisplay& display, const DesktopRect_t& rect)
        : m_display(display), m_rect(rect) {}

    ~CShmScreenReader() override {
        Display* pDisplay = m_display.Get();
        if (m_damage)
            XDamageDestroy(pDisplay, m_damage);
        if (m_parts)
            XFixesDestroyRegion(pDisplay, m_parts);
        if (m_bAttached)
            XShmDetach(pDisplay, &m_segment);
        XSync(pDisplay, False);
        if (m_pImage) {
            m_pImage->data = nullptr;
            XDestroyImage(m_pImage);
        }
        if (m_segment.shmaddr && m_segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(m_segment.shmaddr);
    }

    bool Create() {
        Display* pDisplay = m_display.Get();
        const int nScreen = DefaultScreen(pDisplay);
        m_pImage = XShmCreateImage(pDisplay, DefaultVisual(pDisplay, nScreen),
                                   static_cast<unsigned>(DefaultDepth(pDisplay, nScreen)), ZPixmap,
                                   nullptr, &m_segment, static_cast<unsigned>(m_rect.Width()),
                                   static_cast<unsigned>(m_rect.Height()));
        if (!m_pImage || m_pImage->bits_per_pixel != k_nBitsPerPixel)
            return false;
        // Removed at once: it lives while the server and this process have it attached.
        m_segment.shmid =
            shmget(IPC_PRIVATE, static_cast<size_t>(m_pImage->bytes_per_line) * m_pImage->height,
                   IPC_CREAT | 0600);
        if (m_segment.shmid < 0)
            return false;
        m_segment.shmaddr = static_cast<char*>(shmat(m_segment.shmid, nullptr, 0));
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        if (m_segment.shmaddr == reinterpret_cast<char*>(-1))
            return false;
        m_pImage->data = m_segment.shmaddr;
        m_segment.readOnly = False;
        m_bAttached = XShmAttach(pDisplay, &m_segment) != 0;
        m_damage = XDamageCreate(pDisplay, m_display.GetRoot(), XDamageReportNonEmpty);
        m_parts = XFixesCreateRegion(pDisplay, nullptr, 0);
        XRRSelectInput(pDisplay, m_display.GetRoot(),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
        XSync(pDisplay, False);
        return m_bAttached && m_damage;
    }

    EWait WaitForDamage(uint32_t unTimeoutMs) override {
        Display* pDisplay = m_display.Get();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(unTimeoutMs);
        for (;;) {
            while (XPending(pDisplay)) {
                XEvent event;
                XNextEvent(pDisplay, &event);
                const int nRandr = m_display.GetExtensions().nRandrEventBase;
                if (event.type == nRandr + RRScreenChangeNotify || event.type == nRandr + RRNotify)
                    return EWait::Changed;
                if (event.type == m_display.GetExtensions().nFixesEventBase + XFixesCursorNotify)
                    return EWait::CursorChanged;
                if (event.type == m_display.GetExtensions().nDamageEventBase + XDamageNotify &&
                    TakeDamage())
                    return EWait::Damaged;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return EWait::TimedOut;
            pollfd descriptor{ConnectionNumber(pDisplay), POLLIN, 0};
            poll(&descriptor, 1, static_cast<int>(left.count()) + 1);
        }
    }

    bool Read() override {
        Display* pDisplay = m_display.Get();
        return XShmGetImage(pDisplay, m_display.GetRoot(), m_pImage, m_rect.left, m_rect.top,
                            AllPlanes) != 0;
    }

    std::span<const uint8_t> GetPixels() const override {
        return {reinterpret_cast<const uint8_t*>(m_pImage->data),
                static_cast<size_t>(m_pImage->bytes_per_line) * m_pImage->height};
    }
    uint32_t GetRowPitch() const override {
        return static_cast<uint32_t>(m_pImage->bytes_per_line);
    }
    uint32_t GetWidth() const override { return static_cast<uint32_t>(m_pImage->width); }
    uint32_t GetHeight() const override { return static_cast<uint32_t>(m_pImage->height); }

private:
    // Whether what was damaged since the last look touches the rectangle; the damage is taken
    // away either way, so that the next change reports again.
    bool TakeDamage() {
        Display* pDisplay = m_display.Get();
        XDamageSubtract(pDisplay, m_damage, None, m_parts);
        int nCount = 0;
        XRectangle* pRects = XFixesFetchRegion(pDisplay, m_parts, &nCount);
        bool bInside = false;
        for (int i = 0; i < nCount && !bInside; ++i)
            bInside = Intersects(pRects[i], m_rect);
        if (pRects)
            XFree(pRects);
        return bInside;
    }

    CXDisplay& m_display;
    const DesktopRect_t m_rect;
    XShmSegmentInfo m_segment{};
    XImage* m_pImage = nullptr;
    bool m_bAttached = false;
    Damage m_damage = 0;
    XserverRegion m_parts = 0;
};

} // namespace

std::unique_ptr<CScreenReader> CScreenReader::Create(CXDisplay& display,
                                                     const DesktopRect_t& rect) {
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    auto pReader = std::make_unique<CShmScreenReader>(display, rect);
    if (!pReader->Create())
        return nullptr;
    return pReader;
}
