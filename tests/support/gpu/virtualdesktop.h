#pragma once

#include "support/childprocess.h"
#include "support/gpu/picture.h"
#include "support/privatefolders.h"

#include <optional>
#include <string>
#include <utility>

using Display = struct _XDisplay;

namespace support {

/// An X server of the test's own, without a window manager. DISPLAY names it from now on.
class CVirtualDesktop {
public:
    /// Throws when it does not start.
    explicit CVirtualDesktop(CPrivateFolders& folders, uint32_t unWidth = 1280,
                             uint32_t unHeight = 720);

    /// A slower server, for programs that need the VidMode extension.
    struct WithVideoModes_t {};
    CVirtualDesktop(CPrivateFolders& folders, WithVideoModes_t);

    ~CVirtualDesktop();

    /// What a visible window shows, as opaque pixels; without a window, the whole desktop.
    Picture_t Grab(uintptr_t unWindow = 0) const;

    /// The window with this title, at the top or inside the frame that a window manager put
    /// around it; zero if there is none.
    uintptr_t FindWindow(std::string_view sTitle) const;

    /// The class half of the window's WM_CLASS, by which a task bar groups windows and finds
    /// their desktop entry; empty when it has none.
    std::string GetWindowClass(uintptr_t unWindow) const;

    /// Gives the window the keyboard, as a click on it would, then presses and releases the key of
    /// this X key symbol as the window's own keyboard events: toolkits hand a key to the window
    /// that holds the keyboard, whichever window the event names.
    void PressKey(uintptr_t unWindow, uint32_t unKeySym) const;
    /// Presses and releases this mouse button (1 left, 3 right) over the window's middle,
    void Click(uintptr_t unWindow, uint8_t unButton) const;
    /// or over that point of it, in pixels from its top left.
    void ClickAt(uintptr_t unWindow, uint8_t unButton, int16_t nX, int16_t nY) const;

    /// As a hand on the keyboard and the mouse does, so that grabs take them and popups follow:
    /// presses and releases the key of this X key symbol,
    void TypeKey(uint32_t unKeySym) const;
    /// the same with a modifier key (Control_L, Shift_L ...) held down,
    void TypeKey(uint32_t unModifierKeySym, uint32_t unKeySym) const;
    /// moves the pointer there, in desktop pixels,
    void MovePointer(int32_t nX, int32_t nY) const;
    /// or over that point of the window, in pixels from its top left,
    void MovePointerOver(uintptr_t unWindow, int16_t nX, int16_t nY) const;
    /// presses or lets go of this mouse button where the pointer is, as a drag begins and ends,
    void SetButton(uint8_t unButton, bool bDown) const;
    /// or presses and releases it there.
    void ClickAtPointer(uint8_t unButton) const;
    /// Where the pointer is, in desktop pixels.
    std::pair<int32_t, int32_t> GetPointer() const;

    /// Whether a program could take the key of this X key symbol for itself now; the test's own
    /// grab of it ends at once.
    bool CanGrabKey(uint32_t unKeySym) const;

    /// Whether a program owns the selection of that name ("XdndSelection" from the start of a
    /// drag).
    bool HasSelectionOwner(std::string_view svSelection) const;

    /// Asks the window manager to minimise the window, as its title bar's button does.
    void Minimise(uintptr_t unWindow) const;
    /// Asks the window manager to close the window, as its title bar's button does: it asks the
    /// window's program to close it.
    void Close(uintptr_t unWindow) const;
    /// Destroys the window from the test's own connection, as a program other than its own may;
    /// returns once the X server has done it.
    void Destroy(uintptr_t unWindow) const;
    /// Whether the window's top-level ancestor, the frame that a window manager put around it,
    /// is shown: a window manager may still animate the frame of a window that it has minimised.
    bool IsFrameShown(uintptr_t unWindow) const;
    /// Whether the keyboard's focus is on the window or on one inside it.
    bool HasInputFocus(uintptr_t unWindow) const;

    /// Tells the programs that start from now on this desktop's resolution, as a desktop's
    /// settings do.
    void SetDotsPerInch(int nDotsPerInch) const;

    /// A part of the desktop, in pixels.
    struct Rect_t {
        int nX, nY, nWidth, nHeight;
    };
    /// Adds a RandR monitor of that name over the part, or without one removes it, as `xrandr
    /// --setmonitor` and `--delmonitor` do: on the caller's connection, such as one that holds the
    /// server, else on a connection of its own.
    static void SetMonitor(const char* pchName, std::optional<Rect_t> rect,
                           Display* pDisplay = nullptr);

    /// What that part of the desktop shows. Each look at the whole desktop costs an X server
    /// under load long enough to hold back the compositing manager's repaints, so a test that
    /// keeps looking at one window's place looks at that place alone.
    Picture_t Grab(const Rect_t& area) const;
    /// Where the window lies on the desktop, in desktop pixels; nothing once it is gone.
    std::optional<Rect_t> GetPlace(uintptr_t unWindow) const;

private:
    struct Connection_t;

    CVirtualDesktop(CPrivateFolders& folders, Arguments server);

    /// What that part of a window shows, as opaque pixels.
    Picture_t GrabPart(uint32_t unWindow, const Rect_t& part) const;
    /// The key that gives this X key symbol; throws when none does.
    uint8_t KeyCodeOf(uint32_t unKeySym) const;

    CChildProcess m_server;
    std::unique_ptr<Connection_t> m_pConnection;
};

} // namespace support
