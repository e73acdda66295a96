/*
 * Wraps one SDL window and gives it an event queue of its own. Opening creates the window hidden,
 * records its native handle and registers an event watch. SDL then calls the watch as events
 * arrive, and it translates those of this window into m_events under the mutex. Polling pumps SDL,
 * which fills that queue, and takes one event from the front. When X11 reports the window
 * destroyed, m_bGone is set, and showing, hiding and presenting then leave the window alone.
 */
#include "os/display/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <errno.h>

namespace os {

using enum WindowEvent_t::EType;

// The constructor only stores the cursor choice, and Open does the work that can fail. After a
// failure the half-opened window goes through the normal destructor, which checks how far Open
// came.
std::unique_ptr<CWindow> CWindow::Create(const WindowDesc_t& desc, std::string* psError) {
    std::unique_ptr<CWindow> pWindow(new CWindow(desc.bHideCursor));
    const char* pchProblem = pWindow->Open(desc);
    if (!pchProblem)
        return pWindow;
    // Copied before pWindow is destroyed on return: the text may lie in SDL's error buffer, which
    // later SDL calls can overwrite.
    if (psError)
        *psError = pchProblem;
    return nullptr;
}

// Returns null on success, otherwise the reason as text that the caller must copy soon.
const char* CWindow::Open(const WindowDesc_t& desc) {
    if (!m_video.HasDesktop())
        return "there is no desktop";
    const WindowBounds_t& at = desc.bounds;
    m_pWindow = SDL_CreateWindow(desc.sTitle.c_str(), at.nX, at.nY, at.nWidth, at.nHeight,
                                 SDL_WINDOW_HIDDEN |
                                     (desc.bFramed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_BORDERLESS));
    SDL_SysWMinfo info{};
    // SDL_GetWindowWMInfo reads this version to know the layout of the struct, and fails without
    // it.
    SDL_VERSION(&info.version);
    if (!m_pWindow || !SDL_GetWindowWMInfo(m_pWindow, &info))
        return SDL_GetError();

    if (info.subsystem == SDL_SYSWM_X11)
        m_native = {NativeWindow_t::ESystem::X11, info.info.x11.display, info.info.x11.window};
    else if (info.subsystem == SDL_SYSWM_WAYLAND)
        m_native = {NativeWindow_t::ESystem::Wayland, info.info.wl.display,
                    reinterpret_cast<uintptr_t>(info.info.wl.surface)};
    else
        return "the window system is neither X11 nor Wayland";

    // The window system's own events tell when someone else destroys the window.
    if (info.subsystem == SDL_SYSWM_X11)
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // Set after the last step that can fail, so a nonzero id also tells the destructor that the
    // watch was added. Watch compares against it, so it comes before the registration.
    m_unId = SDL_GetWindowID(m_pWindow);
    SDL_AddEventWatch(Watch, this);
    return nullptr;
}

CWindow::~CWindow() {
    // The watch goes first, as destroying the window can raise events that would still be sent to
    // this object.
    if (m_unId != 0)
        SDL_DelEventWatch(Watch, this);
    if (!m_pWindow)
        return;
    // SDL hides a window before it destroys it and waits until the window system says that it is
    // hidden. A window that someone else destroyed may still be shown as far as SDL knows, and
    // that word would never come: it is put at the head of SDL's queue, where the wait finds it.
    // Without a wait, SDL drops it as the word about a window that it no longer has.
    if (!Exists() && m_native.eSystem == NativeWindow_t::ESystem::X11) {
        auto* const pDisplay = static_cast<Display*>(m_native.pDisplay);
        const auto window = static_cast<Window>(m_native.unWindow);
        XEvent hidden{};
        hidden.xunmap = {
            .type = UnmapNotify, .display = pDisplay, .event = window, .window = window};
        XPutBackEvent(pDisplay, &hidden);
    }
    // SDL's video is still running here: m_video is a member, and members end after this body.
    SDL_DestroyWindow(m_pWindow);
}

// SDL has one queue for all windows, so each window watches it and keeps its own events.
int CWindow::Watch(void* pWindow, SDL_Event* pEvent) {
    auto& window = *static_cast<CWindow*>(pWindow);
    // These messages carry no SDL window id, so the X11 window itself is compared.
    if (pEvent->type == SDL_SYSWMEVENT) {
        const SDL_SysWMmsg* pMessage = pEvent->syswm.msg;
        if (pMessage && pMessage->subsystem == SDL_SYSWM_X11 &&
            pMessage->msg.x11.event.type == DestroyNotify &&
            pMessage->msg.x11.event.xdestroywindow.window == window.m_native.unWindow) {
            // Flag and event change under one lock: whoever polls Destroyed finds Exists already
            // false.
            const std::scoped_lock lock(window.m_mutex);
            window.m_bGone = true;
            window.m_events.push_back({Destroyed});
        }
        return 0;
    }
    // All the events that Translate knows have the window's id in this place.
    if (pEvent->window.windowID == window.m_unId) {
        const std::scoped_lock lock(window.m_mutex);
        window.Translate(*pEvent);
    }
    return 0;
}

// Called with m_mutex held. One SDL event can add no event, one, or several.
void CWindow::Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = event.key.keysym;
        // Repeats of a held key come out as further KeyDown events, as SDL's repeat mark is not
        // looked at.
        m_events.push_back({event.type == SDL_KEYDOWN ? KeyDown : KeyUp, key.sym,
                            (key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0,
                            (key.mod & KMOD_ALT) != 0});
        break;
    }
    case SDL_TEXTINPUT:
        // The text goes out byte by byte: "é" becomes two events, 0xC3 and then 0xA9. The unsigned
        // type keeps such bytes positive in nKey.
        for (const unsigned char unByte : std::string_view(event.text.text))
            m_events.push_back({Text, unByte});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // SDL counts the middle button as 2 and the right one as 3; here it is the other way
        // round. Further buttons give 0 and are dropped.
        const int32_t nButton = event.button.button == SDL_BUTTON_LEFT    ? WindowEvent_t::k_nLeft
                                : event.button.button == SDL_BUTTON_RIGHT ? WindowEvent_t::k_nRight
                                : event.button.button == SDL_BUTTON_MIDDLE
                                    ? WindowEvent_t::k_nMiddle
                                    : 0;
        if (nButton == 0)
            break;
        // Presses have a type for each button, while releases share ButtonUp and are told apart by
        // nButton.
        const WindowEvent_t::EType eType = event.type == SDL_MOUSEBUTTONUP      ? ButtonUp
                                           : nButton == WindowEvent_t::k_nLeft  ? LeftButtonDown
                                           : nButton == WindowEvent_t::k_nRight ? RightButtonDown
                                                                                : MiddleButtonDown;
        m_events.push_back(
            {.eType = eType, .nX = event.button.x, .nY = event.button.y, .nButton = nButton});
        break;
    }
    case SDL_MOUSEMOTION: {
        const uint32_t unState = event.motion.state;
        // The bits are mapped one by one because SDL orders them differently: left and right held
        // together are 1 | 4 = 5 there and 1 | 2 = 3 here.
        const uint32_t unButtons =
            (unState & SDL_BUTTON_LMASK ? WindowEvent_t::k_unLeftButton : 0) |
            (unState & SDL_BUTTON_RMASK ? WindowEvent_t::k_unRightButton : 0) |
            (unState & SDL_BUTTON_MMASK ? WindowEvent_t::k_unMiddleButton : 0);
        m_events.push_back({.eType = MouseMoved,
                            .nX = event.motion.x,
                            .nY = event.motion.y,
                            .unButtons = unButtons});
        break;
    }
    case SDL_MOUSEWHEEL:
        // Only the direction is kept, so a y of 3 gives a single event with 1. Purely sideways
        // scrolling gives none.
        if (event.wheel.y != 0)
            m_events.push_back({.eType = Wheel, .nWheel = event.wheel.y > 0 ? 1 : -1});
        break;
    case SDL_WINDOWEVENT:
        // SIZE_CHANGED also comes for sizes that the program sets itself, so SetBounds can lead to
        // Resized too.
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            m_events.push_back({CloseRequested});
        else if (event.window.event == SDL_WINDOWEVENT_MOVED)
            m_events.push_back({Moved});
        else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            m_events.push_back({Resized});
        break;
    }
}

std::optional<WindowEvent_t> CWindow::PollEvent() {
    // Watch runs inside this call and locks m_mutex, which is not recursive: taking the mutex
    // before this line would deadlock.
    SDL_PumpEvents();
    // The watches have their copies by now, those of other windows included, so SDL's queue is
    // emptied of this range to keep it from filling up. The range goes by event number and takes
    // in window, system, keyboard, text and mouse events; types numbered above it stay queued.
    SDL_FlushEvents(SDL_QUIT, SDL_MOUSEWHEEL);
    // SDL has one cursor setting for all windows, so the window under the pointer applies its own
    // choice at each poll.
    if (SDL_GetMouseFocus() == m_pWindow)
        SDL_ShowCursor(m_bHideCursor ? SDL_DISABLE : SDL_ENABLE);

    const std::scoped_lock lock(m_mutex);
    if (m_events.empty())
        return std::nullopt;
    const WindowEvent_t event = m_events.front();
    m_events.pop_front();
    return event;
}

void CWindow::SetTitle(const std::string& sTitle) {
    SDL_SetWindowTitle(m_pWindow, sTitle.c_str());
}

void CWindow::SetVisible(bool bVisible) {
    // SDL would wait for the window system to say that it showed or hid a window that is gone.
    if (!Exists())
        return;
    (bVisible ? SDL_ShowWindow : SDL_HideWindow)(m_pWindow);
}

void CWindow::SetBounds(const WindowBounds_t& bounds) {
    SDL_SetWindowPosition(m_pWindow, bounds.nX, bounds.nY);
    SDL_SetWindowSize(m_pWindow, bounds.nWidth, bounds.nHeight);
}

WindowBounds_t CWindow::GetBounds() const {
    WindowBounds_t bounds;
    SDL_GetWindowPosition(m_pWindow, &bounds.nX, &bounds.nY);
    SDL_GetWindowSize(m_pWindow, &bounds.nWidth, &bounds.nHeight);
    return bounds;
}

void CWindow::Maximize() {
    SDL_MaximizeWindow(m_pWindow);
}

bool CWindow::IsMaximized() const {
    return SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_MAXIMIZED;
}

bool CWindow::IsMinimized() const {
    return SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_MINIMIZED;
}

bool CWindow::SetFullscreen(bool bFullscreen) {
    return SDL_SetWindowFullscreen(m_pWindow,
                                   bFullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0) == 0;
}

bool CWindow::IsFullscreen() const {
    // The desktop fullscreen flag that SetFullscreen passes contains this bit, so the test covers
    // it.
    return SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN;
}

bool CWindow::PresentPixels(const uint32_t* pPixels, uint32_t unWidth, uint32_t unHeight) {
    if (!Exists())
        return false;
    // Fetched anew for each picture, since a resize makes the earlier surface invalid.
    SDL_Surface* pWindowSurface = SDL_GetWindowSurface(m_pWindow);
    // Wraps the caller's pixels without copying them; the blit only reads, so the cast does no
    // writing. A row of 640 pixels is 2560 bytes long.
    SDL_Surface* pSource = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(pPixels), static_cast<int>(unWidth), static_cast<int>(unHeight), 32,
        static_cast<int>(unWidth * sizeof(uint32_t)), SDL_PIXELFORMAT_ARGB8888);
    // The alpha is not for blending: the pixels replace what the window showed.
    if (pSource)
        SDL_SetSurfaceBlendMode(pSource, SDL_BLENDMODE_NONE);
    // Each step runs only if those before it succeeded. The blit converts the pixel format but
    // does not scale: what exceeds the window is cut off.
    const bool bShown = pWindowSurface && pSource &&
                        SDL_BlitSurface(pSource, nullptr, pWindowSurface, nullptr) == 0 &&
                        SDL_UpdateWindowSurface(m_pWindow) == 0;
    // Frees the wrapper, not the caller's pixels, and accepts null. The window's surface belongs
    // to the window and is not freed.
    SDL_FreeSurface(pSource);
    return bShown;
}

// Locked because Watch may set the flag on another thread. Only X11 messages set it, and nothing
// clears it.
bool CWindow::Exists() const {
    const std::scoped_lock lock(m_mutex);
    return !m_bGone;
}

void CWindow::KeepDisplayAwake(bool bAwake, const std::string& sReason) {
    if (!bAwake)
        return SDL_EnableScreenSaver();
    // Named as the program, not as the library that does it.
    SDL_SetHintWithPriority(SDL_HINT_APP_NAME, program_invocation_short_name, SDL_HINT_DEFAULT);
    // Both hints come before the call below, because SDL reads them when it asks the desktop to
    // hold the screen saver off.
    SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, sReason.c_str());
    SDL_DisableScreenSaver();
}

} // namespace os
