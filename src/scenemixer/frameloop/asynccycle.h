#pragma once

#include "scenemixer/frameloop/asyncframelog.h"
#include "scenemixer/frameloop/framesteps.h"
#include "scenemixer/frameloop/newframehandler.h"
#include "scenemixer/frameloop/signalthread.h"

#include <optional>

/// The events that the render thread sets for clients, beyond those of the context.
struct FrameEvents_t {
    std::unique_ptr<IPC::IEvent> pHandoffComplete;
    std::array<std::unique_ptr<IPC::IEvent>, 2> nextVsyncInterval;
};

/// The frame cycle that never waits for the application. For every vsync it composes the newest
/// frame that the GPU has finished, as late as recent frames show that it can afford.
///
///     vsync      signal thread wakes      record      late latch,       vsync
///       |        the application          commands    execute, present    |
///       |---------------|--------------------|------------|-------|-------|
///                client deadline                       deadline     3 ms
///
/// A cycle does not wait for its present to reach the panel: the next one plans from the vsync
/// that the present will be shown at, and waits for it only once its own commands are on the GPU.
/// So a composition that takes the GPU longer than a frame still leaves none of it idle.
class CAsyncCycle {
public:
    CAsyncCycle(const FrameLoop_t& loop, CFrameSteps& steps, const FrameEvents_t& events);

    bool Init();
    void UpdateAsync();

    /// Ends what only this cycle needs, and tells whether there was any. The next update starts it.
    bool Stop();

    /// Waits for the last present to reach the panel, and counts it for its frame. Before another
    /// cycle presents. Returns the seconds that it waited.
    double FinishPresent();

private:
    struct Cycle_t;
    /// A present that has not reached the panel yet.
    struct PendingPresent_t {
        AsyncPresent_t report;
        double flLatchTime;
        double flWaitSeconds; ///< For the present before it, between its latch and its present.
    };

    void StartNewFrameHandler();
    void PlanDeadlines(Cycle_t& cycle);
    void Compose(Cycle_t& cycle);
    void Present(Cycle_t& cycle);
    void PublishPresent(const Cycle_t& cycle);
    uint64_t GetVsyncCounterAt(double flVsyncTime, const PhotonTiming_t& timing) const;

    const FrameLoop_t m_loop;
    CFrameSteps& m_steps;
    const FrameEvents_t& m_events;

    CSignalThread m_signalThread{m_loop};
    std::unique_ptr<CNewFrameHandler> m_pNewFrameHandler;
    CAsyncFrameLog m_frameLog{m_loop, m_steps, m_signalThread};

    // Seconds.
    CSampleWindow<float, 64> m_renderCpuTimes{0.001f};
    CSampleWindow<float, 64> m_presentMargins; ///< From the late latch to the present call.

    uint32_t m_unLastNewFrameVsyncId = 0;
    std::optional<PendingPresent_t> m_pendingPresent;
};
