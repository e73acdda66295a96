#pragma once

#include "outside/liquidvr.h"
#include "vrcore/thread.h"

#include <array>
#include <mutex>

namespace LiquidVR {

/// One eye's estimation output: the buffer the vectors go to and the estimation on its way.
struct MotionOutput_t {
    IALVRBuffer* pBuffer = nullptr;
    IALVRMotionQuery* pQuery = nullptr;
    bool bValid = false;
};

/// Collects the second GPU maker's motion estimates, so that the render thread only submits and
/// later reads. Eye 1's submission wakes it; it then collects both eyes and times the pair. It
/// waits for an estimation outside the critical section.
class CMotionEstimationThread : public CThread {
public:
    CMotionEstimationThread(IALVRMotionEstimator& estimator,
                            std::array<MotionOutput_t, 2>& outputs);
    ~CMotionEstimationThread() override;

    /// Under the critical section, with the outputs.
    std::mutex& CriticalSection() { return m_criticalSection; }
    /// Under the critical section. The latest submission's: the pair's, as the thread wakes.
    void RecordSubmitTime(double flSeconds) { m_flSubmitTime = flSeconds; }
    CThreadEvent& DoneEvent(uint32_t unEye) { return m_doneEvents[unEye]; }
    void Wake() { m_workEvent.Set(); }
    /// Seconds per pair, over the last 64, each at most 0.016.
    float GetAverageDuration();

protected:
    int Run() override;

private:
    static constexpr size_t k_unSamples = 64;

    /// Waits for the eye's estimation, if one is on its way; false when the eye has no output.
    /// Its done event is the caller's to set.
    bool Collect(uint32_t unEye);
    double GetSubmitTime();
    /// Of the pair just collected, from its submission.
    void RecordDuration(double flSubmitTime);

    IALVRMotionEstimator& m_estimator;
    std::array<MotionOutput_t, 2>& m_outputs; ///< Under the critical section.
    CThreadEvent m_workEvent{false};
    std::array<CThreadEvent, 2> m_doneEvents{CThreadEvent(true), CThreadEvent(true)};
    std::mutex m_criticalSection;
    std::atomic<bool> m_bStop = false;
    double m_flSubmitTime = 0;
    std::array<float, k_unSamples> m_durations{};
    size_t m_unDurationIndex = 0;
    float m_flTotal = 0;
    float m_flAverage = 0;
};

} // namespace LiquidVR
