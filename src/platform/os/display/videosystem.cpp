#include "os/display/videosystem.h"

#include <SDL.h>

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

/// The video subsystem, once this thread frees its record as it ends.
uint32_t VideoOnThisThread() {
    [[maybe_unused]] static thread_local const SdlThreadRecord_t s_record;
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
