#include "os/display/videosystem.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace os {
namespace {

/// SDL keeps a record for each thread that calls it, such as the text of its last error, and
/// frees it by itself only for the threads that it started. Starting the video sets an error when
/// there is no desktop, so a thread of ours that starts it frees its record as it ends.
struct SdlThreadRecord_t {
    SdlThreadRecord_t() = default;
    SdlThreadRecord_t(const SdlThreadRecord_t&) = delete;
    ~SdlThreadRecord_t() { SDL_TLSCleanup(); }
};

constexpr SdlHint_t k_videoHints[] = {
    {.pchName = SDL_HINT_NO_SIGNAL_HANDLERS, .pchValue = "1"},
    {.pchName = SDL_HINT_VIDEO_ALLOW_SCREENSAVER, .pchValue = "1", .bDefault = true},
    // Pixels that a window presents go to the X server as they are. Given the choice, SDL first
    // makes an OpenGL renderer for them, which destroys the window and makes it anew under another
    // id: whoever knew the window's id, and the window itself, would see it destroyed.
    {.pchName = SDL_HINT_FRAMEBUFFER_ACCELERATION, .pchValue = "0", .bDefault = true},
};

/// Xlib's own handler ends the process on any error, and a window that someone else destroyed
/// makes the requests about it that are still under way fail: they are only reported.
int OnProtocolError(Display*, XErrorEvent* pError) {
    std::fprintf(stderr, "X request %d failed with error %d\n", pError->request_code,
                 pError->error_code);
    return 0;
}

/// Xlib allows no going on. Left to itself it calls exit(), which destroys the program's statics
/// under the threads that still run.
[[noreturn]] int OnDesktopLost(Display*) {
    std::fputs("The connection to the X server is lost\n", stderr);
    std::_Exit(EXIT_FAILURE);
}

/// The video subsystem, once this thread frees its record as it ends, and once Xlib reports its
/// errors to us. Set before SDL starts: SDL keeps the handler that it finds, puts it back as its
/// video ends and then closes its display, which reads the errors still under way, such as those
/// about a window that someone else destroyed. With Xlib's own handler that would end the process.
uint32_t VideoOnThisThread() {
    [[maybe_unused]] static thread_local const SdlThreadRecord_t s_record;
    XSetIOErrorHandler(OnDesktopLost);
    XSetErrorHandler(OnProtocolError);
    return SDL_INIT_VIDEO;
}

} // namespace

CVideoSystem::CVideoSystem() : m_subsystems(VideoOnThisThread(), k_videoHints) {}

bool CVideoSystem::HasDesktop() const {
    if (!m_subsystems.IsStarted())
        return false;
    // Without a desktop SDL falls back to drivers that make a display up.
    const std::string_view svDriver = SDL_GetCurrentVideoDriver();
    return svDriver != "offscreen" && svDriver != "dummy" && svDriver != "evdev";
}

} // namespace os
