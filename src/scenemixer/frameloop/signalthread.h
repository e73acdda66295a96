#pragma once

#include "scenemixer/context/precisetimer.h"
#include "scenemixer/frameloop/frameloop.h"
#include "vrcore/thread.h"

/// Wakes the scene application in the asynchronous cycle: at its running start, with fresh poses,
/// unless it is throttled and sits this vsync out.
class CSignalThread final : public CThread {
public:
    /// One vsync, as the render thread sees it.
    struct Vsync_t {
        uint64_t ulCounter;  ///< Of the newest vsync.
        double flTargetTime; ///< Of the next, which the compositor's frame in the making is for.
        double flClientDeadline;
        PhotonTiming_t timing;
        bool bOutputActive;
    };

    /// An application's frame is composed after the compositor's present one, and shown after that.
    static constexpr uint32_t k_unClientVsyncLead = 2;

    explicit CSignalThread(const FrameLoop_t& loop) : m_loop(loop) { m_done.Set(); }
    ~CSignalThread() override;

    /// Has the thread call SignalClient at the deadline.
    void Schedule(const Vsync_t& vsync);
    bool WaitUntilDone(uint32_t unTimeoutMs) { return m_done.Wait(unTimeoutMs); }

    void SignalClient(const Vsync_t& vsync);
    void OnFrameFinished(const FrameRecord_t& record);
    /// The vsyncs since the present before, once the compositor's present has reached the panel.
    void OnPresented(uint32_t unVsyncs);

private:
    struct Pacing_t {
        uint32_t unPredict;
        uint32_t unThrottle;
    };

    int Run() override;
    Vsync_t GetScheduled();

    /// Nothing for a vsync that the application sits out.
    std::optional<Pacing_t> Pace(const Vsync_t& vsync, const PacingConditions_t& conditions,
                                 bool bAdapt);

    const FrameLoop_t m_loop;
    const CPreciseTimer m_timer;
    CThreadEvent m_wake;
    CThreadEvent m_done{true};
    std::atomic<bool> m_bQuit = false;

    std::mutex m_mutex; ///< Guards the two below. No other lock is taken under it.
    Vsync_t m_scheduled{};
    CPredictThrottleController m_controller;
};
