#pragma once

#include "haldensession.h"

#include "vrcore/thread.h"

#include <atomic>
#include <deque>
#include <mutex>

/// Reads the runtime's head tracking state about once a millisecond and queues every new
/// sample, for the server's frame thread to drain.
class CHeadSampler : public CThread {
public:
    static constexpr uint32_t k_unSleepMs = 1;

    explicit CHeadSampler(const IHaldenSession& session);
    ~CHeadSampler() override;

    /// Ends the thread and waits for it without a time limit.
    void Stop();

    /// The samples queued since the last call, oldest first.
    std::deque<OvrTrackingState_t> TakeSamples();

protected:
    int Run() override;

private:
    void SampleOnce();

    const IHaldenSession& m_session;
    std::atomic<bool> m_bStop = false;

    std::mutex m_queueMutex;
    std::deque<OvrTrackingState_t> m_queue; ///< Under m_queueMutex.
    double m_dLastSampleTime = 0;           ///< Runtime clock; only the thread uses it.
};
