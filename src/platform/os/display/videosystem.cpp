#include "os/display/videosystem.h"

#include <SDL.h>

#include <string_view>

namespace os {

CVideoSystem::CVideoSystem() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
    m_bStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

CVideoSystem::~CVideoSystem() {
    if (m_bStarted)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool CVideoSystem::HasDesktop() const {
    if (!m_bStarted)
        return false;
    // Without a desktop SDL falls back to drivers that make a display up.
    const std::string_view svDriver = SDL_GetCurrentVideoDriver();
    return svDriver != "offscreen" && svDriver != "dummy" && svDriver != "evdev";
}

} // namespace os
