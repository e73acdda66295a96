#include "drivers/haldenshared/ovrruntimewindowthread.h"

#include "os/clock.h"
#include "os/display/videosystem.h"

#include <SDL.h>

#include <chrono>

namespace {

constexpr int k_nWindowSide = 100;
constexpr uint32_t k_unQuietMs = 100;
constexpr auto k_pumpPeriod = std::chrono::milliseconds(5);

SDL_Window* CreateWindow(const char* pchTitle) {
    return SDL_CreateWindow(pchTitle, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            k_nWindowSide, k_nWindowSide, SDL_WINDOW_BORDERLESS);
}

} // namespace

COVRRuntimeWindowThread::COVRRuntimeWindowThread() {
    SetName("OVRRuntimeWindowThread");
}

COVRRuntimeWindowThread::~COVRRuntimeWindowThread() {
    RequestStop();
    Join();
}

bool COVRRuntimeWindowThread::Init() {
    m_pVideo = std::make_unique<os::CVideoSystem>();
    {
        const std::unique_lock lock = os::CSdlSubsystems::LockStarts();
        // A first window, shown and gone at once, so that the one that stays is not hidden.
        if (SDL_Window* pTemporary = CreateWindow("Temp Window to disable SW_HIDE"))
            SDL_DestroyWindow(pTemporary);
        m_pWindow = CreateWindow("OVR Runtime Init");
    }
    if (!m_pWindow)
        m_pVideo.reset();
    return m_pWindow != nullptr;
}

int COVRRuntimeWindowThread::Run() {
    while (WaitForWindowEvent(k_unQuietMs) || !m_bStop) {
    }
    {
        const std::unique_lock lock = os::CSdlSubsystems::LockStarts();
        SDL_DestroyWindow(m_pWindow);
    }
    m_pWindow = nullptr;
    m_pVideo.reset();
    return 0;
}

bool COVRRuntimeWindowThread::WaitForWindowEvent(uint32_t unTimeoutMs) {
    const os::CDeadline deadline{std::chrono::milliseconds(unTimeoutMs)};
    do {
        if (TakeWindowEvent())
            return true;
        os::SleepFor(k_pumpPeriod);
    } while (!deadline.HasPassed());
    return false;
}

bool COVRRuntimeWindowThread::TakeWindowEvent() {
    // Pumping pushes events, through the queue's locks and the watchers that the game
    // controllers' start, on another thread, may have added since the video started.
    const std::unique_lock lock = os::CSdlSubsystems::LockStarts();
    SDL_PumpEvents();
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0;
}
