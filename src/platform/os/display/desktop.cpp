#include "os/display/desktop.h"

#include <SDL.h>

#include <string_view>

namespace os {
namespace {

/// Without a desktop SDL falls back to drivers that make a display up.
bool HasDesktop() {
    const std::string_view svDriver = SDL_GetCurrentVideoDriver();
    return svDriver != "offscreen" && svDriver != "dummy" && svDriver != "evdev";
}

} // namespace

std::vector<DesktopDisplay_t> ListDesktopDisplays() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return {};

    std::vector<DesktopDisplay_t> displays;
    const int nCount = HasDesktop() ? SDL_GetNumVideoDisplays() : 0;
    for (int nIndex = 0; nIndex < nCount; ++nIndex) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(nIndex, &bounds) != 0)
            continue;
        const char* pchName = SDL_GetDisplayName(nIndex);
        displays.push_back({pchName ? pchName : "", bounds.x, bounds.y, bounds.w, bounds.h});
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return displays;
}

} // namespace os
