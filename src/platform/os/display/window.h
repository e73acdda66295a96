#pragma once

#include "os/display/videosystem.h"
#include "os/nativewindow.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace os {

/// In pixels on the desktop, without the frame.
struct WindowBounds_t {
    int32_t nX = 0;
    int32_t nY = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};

struct WindowDesc_t {
    std::string sTitle;
    WindowBounds_t bounds;
    bool bFramed = true; ///< With a title bar, and resizable.
    bool bHideCursor = false;
};

struct WindowEvent_t {
    enum class EType {
        CloseRequested,
        Moved,
        Resized,
        KeyDown,
        KeyUp,
        Text,
        LeftButtonDown,
        RightButtonDown,
        MiddleButtonDown,
        ButtonUp,   ///< nButton tells which.
        MouseMoved, ///< unButtons holds those that are down.
        Wheel,      ///< nWheel is 1 forward, -1 backward.
        /// Someone else destroyed the window; it shows nothing any more.
        Destroyed,
    };

    /// Bits of unButtons, and the numbers of nButton.
    static constexpr uint32_t k_unLeftButton = 1;
    static constexpr uint32_t k_unRightButton = 2;
    static constexpr uint32_t k_unMiddleButton = 4;
    static constexpr int32_t k_nLeft = 1;
    static constexpr int32_t k_nRight = 2;
    static constexpr int32_t k_nMiddle = 3;

    EType eType;
    int32_t nKey = 0; ///< SDL's key code; for Text, one byte of UTF-8.
    bool bShift = false;
    bool bControl = false;
    bool bAlt = false;
    /// Mouse events: the pointer in the window's client area.
    int32_t nX = 0;
    int32_t nY = 0;
    uint32_t unButtons = 0;
    int32_t nButton = 0;
    int32_t nWheel = 0;
};

/// A desktop window to present to. It starts hidden. All windows of a process belong to one thread.
class CWindow {
public:
    /// Null, with the reason in psError, where there is no desktop.
    static std::unique_ptr<CWindow> Create(const WindowDesc_t& desc,
                                           std::string* psError = nullptr);
    ~CWindow();

    const NativeWindow_t& GetNative() const { return m_native; }

    /// This window's next event, without waiting.
    std::optional<WindowEvent_t> PollEvent();

    void SetTitle(const std::string& sTitle);
    void SetVisible(bool bVisible);
    void SetBounds(const WindowBounds_t& bounds);
    WindowBounds_t GetBounds() const;
    void Maximize();
    bool IsMaximized() const;
    bool IsMinimized() const;

    /// Covers the display that it is on, in that display's present mode.
    bool SetFullscreen(bool bFullscreen);
    bool IsFullscreen() const;

    /// Holds the screen saver off; for the whole process. The desktop shows the reason to the
    /// person, among those of the programs that hold it off.
    void KeepDisplayAwake(bool bAwake, const std::string& sReason = {});

    /// Shows 32-bit pixels (0xAARRGGBB, rows packed, the top row first) in the client area,
    /// without a graphics device; false when the window cannot take them.
    bool PresentPixels(const uint32_t* pPixels, uint32_t unWidth, uint32_t unHeight);
    /// False once the window system no longer has the window, as when another program
    /// destroyed it.
    bool Exists() const;

private:
    explicit CWindow(bool bHideCursor) : m_bHideCursor(bHideCursor) {}
    const char* Open(const WindowDesc_t& desc);
    static int Watch(void* pWindow, SDL_Event* pEvent);
    void Translate(const SDL_Event& event);

    const CVideoSystem m_video;
    const bool m_bHideCursor;
    SDL_Window* m_pWindow = nullptr;
    uint32_t m_unId = 0;
    bool m_bGone = false; ///< Under the mutex.
    NativeWindow_t m_native;
    mutable std::mutex m_mutex; ///< SDL reports an event on whichever thread makes it.
    std::deque<WindowEvent_t> m_events;
};

} // namespace os
