#pragma once

#include "drivers/kontra/gamepadtracker.h"

#include "vrcore/thread.h"

/// The controller thread: starts SDL's controller parts on itself, follows the controllers about
/// 100 times a second, and ends those parts again when it is stopped.
class CGamepadThread final : public CThread {
public:
    explicit CGamepadThread(CGamepadTracker& tracker);
    ~CGamepadThread() override;

    /// Returns once the thread has left its loop.
    void Stop();

private:
    bool Init() override;
    int Run() override;

    static constexpr uint32_t k_unPassMilliseconds = 10;

    CGamepadTracker& m_tracker;
    CThreadEvent m_stop{true};
};
