#include "os/display/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <cstdlib>

namespace os {
namespace {

/// Xlib allows no going on. Left to itself it calls exit(), which destroys the program's statics
/// under the threads that still run.
[[noreturn]] int OnDesktopLost(Display*) {
    std::fputs("The connection to the X server is lost\n", stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

using enum WindowEvent_t::EType;

std::unique_ptr<CWindow> CWindow::Create(const WindowDesc_t& desc, std::string* psError) {
    std::unique_ptr<CWindow> pWindow(new CWindow(desc.bHideCursor));
    const char* pchProblem = pWindow->Open(desc);
    if (!pchProblem)
        return pWindow;
    if (psError)
        *psError = pchProblem;
    return nullptr;
}

const char* CWindow::Open(const WindowDesc_t& desc) {
    if (!m_video.HasDesktop())
        return "there is no desktop";
    const WindowBounds_t& at = desc.bounds;
    m_pWindow = SDL_CreateWindow(desc.sTitle.c_str(), at.nX, at.nY, at.nWidth, at.nHeight,
                                 SDL_WINDOW_HIDDEN |
                                     (desc.bFramed ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_BORDERLESS));
    SDL_SysWMinfo info{};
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

    if (info.subsystem == SDL_SYSWM_X11)
        XSetIOErrorHandler(OnDesktopLost);
    m_unId = SDL_GetWindowID(m_pWindow);
    SDL_AddEventWatch(Watch, this);
    return nullptr;
}

CWindow::~CWindow() {
    if (m_unId != 0)
        SDL_DelEventWatch(Watch, this);
    if (m_pWindow)
        SDL_DestroyWindow(m_pWindow);
}

// SDL has one queue for all windows, so each window watches it and keeps its own events.
int CWindow::Watch(void* pWindow, SDL_Event* pEvent) {
    auto& window = *static_cast<CWindow*>(pWindow);
    // All the events that Translate knows have the window's id in this place.
    if (pEvent->window.windowID == window.m_unId) {
        const std::scoped_lock lock(window.m_mutex);
        window.Translate(*pEvent);
    }
    return 0;
}

void CWindow::Translate(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keysym& key = event.key.keysym;
        m_events.push_back({event.type == SDL_KEYDOWN ? KeyDown : KeyUp, key.sym,
                            (key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0,
                            (key.mod & KMOD_ALT) != 0});
        break;
    }
    case SDL_TEXTINPUT:
        for (const unsigned char unByte : std::string_view(event.text.text))
            m_events.push_back({Text, unByte});
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT)
            m_events.push_back({LeftButtonDown});
        else if (event.button.button == SDL_BUTTON_RIGHT)
            m_events.push_back({RightButtonDown});
        break;
    case SDL_WINDOWEVENT:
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
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_QUIT, SDL_MOUSEWHEEL);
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
    return SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN;
}

void CWindow::KeepDisplayAwake(bool bAwake) {
    (bAwake ? SDL_DisableScreenSaver : SDL_EnableScreenSaver)();
}

} // namespace os
