#pragma once

#include "trackhub/drivers/prediction/futuresamples.h"
#include "vrcore/timer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

/// Predicts one device's next 100 ms with the learned predictor. A thread of its own resamples the
/// device's poses on the grid, and writes each step's prediction to the tracking block, whose lock
/// it takes holding no other.
class CPoseExtrapolator {
public:
    CPoseExtrapolator(vr::TrackedDeviceIndex_t unDevice,
                      const CSharedBlock<TrackingState_t>& tracking)
        : m_unDevice(unDevice), m_tracking(tracking) {}

    /// Without the weights nothing is predicted, and readers extrapolate at constant velocity.
    void Start(const std::string& sWeightsPath);

    /// For each valid pose. One that is a little older than the last is dropped.
    void PushSample(const PoseSample_t& sample);

    /// Forgets the motion so far.
    void Reset() { RestartAt(GetSecondsSinceStart()); }

private:
    void WorkerMain(std::stop_token stop);
    std::optional<PoseSample_t> WaitForSample(std::stop_token stop);
    void CatchUpWith(const PoseSample_t& sample);
    void RestartAt(double flTime);
    double GetStepClock();
    /// A step whose pose is not valid, as a sample that overflows gives: the network and the
    /// published prediction stay as they were.
    void SkipStep(double flTime);
    PredictedPath_t Predict(const vr::TrackedDevicePose_t& pose, double flTime);
    void StepNetwork(const CPosePredictionNetwork::Inputs_t& inputs);
    void PublishPrediction(const Motion_t& now, double flTime, const PredictedPath_t& path);

    const vr::TrackedDeviceIndex_t m_unDevice;
    const CSharedBlock<TrackingState_t>& m_tracking;

    std::mutex m_sampleMutex;
    std::condition_variable_any m_samplePushed;
    PoseSample_t m_newest{};
    bool m_bNewSample = false;

    std::mutex m_modelMutex;
    double m_flStepClock = 0; ///< Of the last grid step, in seconds since the timer's start.
    CMotionState m_motion;
    CPosePredictionNetwork m_network;

    std::jthread m_worker;
};
