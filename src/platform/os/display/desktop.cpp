/*
 * Asks SDL for each display index in turn, holding SDL's video only for the length of the call.
 */
#include "os/display/desktop.h"

#include "os/display/videosystem.h"

#include <SDL.h>

namespace os {

std::vector<DesktopDisplay_t> ListDesktopDisplays() {
    const CVideoSystem video;
    std::vector<DesktopDisplay_t> displays;
    const int nCount = video.HasDesktop() ? SDL_GetNumVideoDisplays() : 0;
    for (int nIndex = 0; nIndex < nCount; ++nIndex) {
        SDL_Rect bounds;
        // A display without bounds is left out, so a place in the list need not be SDL's index.
        if (SDL_GetDisplayBounds(nIndex, &bounds) != 0)
            continue;
        const char* pchName = SDL_GetDisplayName(nIndex);
        SDL_DisplayMode mode{};
        SDL_GetCurrentDisplayMode(nIndex, &mode);
        displays.push_back(
            {pchName ? pchName : "", bounds.x, bounds.y, bounds.w, bounds.h, mode.refresh_rate});
    }
    return displays;
}

} // namespace os
