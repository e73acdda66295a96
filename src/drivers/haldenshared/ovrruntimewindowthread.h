#pragma once

#include "vrcore/thread.h"

#include <atomic>
#include <memory>

struct SDL_Window;

namespace os {
class CVideoSystem;
}

/// A small borderless window that the driver holds while the maker's runtime starts its
/// compositor, until the first frame has reached it.
///
/// It takes only its own window's events: the server's one SDL queue also carries other parts'
/// events, game controllers' among them, which stay for their owners. It is the one thread of
/// the server that pumps SDL's events, those of the window system with them.
class COVRRuntimeWindowThread final : public CThread {
public:
    COVRRuntimeWindowThread();
    ~COVRRuntimeWindowThread() override;

    /// The thread ends at the next quiet moment, within 100 ms.
    void RequestStop() { m_bStop = true; }

protected:
    bool Init() override;
    int Run() override;

private:
    /// True when a window event came within the time-out.
    bool WaitForWindowEvent(uint32_t unTimeoutMs);
    /// One pump; true when it brought a window event.
    bool TakeWindowEvent();

    std::unique_ptr<os::CVideoSystem> m_pVideo;
    SDL_Window* m_pWindow = nullptr;
    std::atomic<bool> m_bStop = false;
};
