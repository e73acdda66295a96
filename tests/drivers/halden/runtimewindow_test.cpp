// The window that the maker's runtime wants while it starts, in a process whose one SDL queue
// also carries other parts' events.

#include "drivers/haldenshared/ovrruntimewindowthread.h"

#include "support/privatefolders.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(HaldenRuntimeWindow, TakesOnlyItsWindowsEventsFromTheProcesssQueue) {
    support::CPrivateFolders folders;
    folders.SetVariable("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    SDL_Event event{};
    event.type = SDL_RegisterEvents(1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);

    COVRRuntimeWindowThread window;
    ASSERT_TRUE(window.Start()) << SDL_GetError();
    window.RequestStop();
    // It ends at its first quiet spell, having waited on the queue all along.
    ASSERT_TRUE(window.Join(2000));
    EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, event.type, event.type), 1)
        << "another part's event stays for its owner";
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

} // namespace
