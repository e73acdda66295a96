#include "trackhub/drivers/prediction/poseextrapolator.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"

#include <algorithm>

using namespace vr;

namespace {

/// Across a longer gap between samples the motion is not carried on.
constexpr double k_flLongestGapSeconds = 0.02;
/// A sample that is older by more than this means that the driver's clock was set back.
constexpr double k_flTimeJumpSeconds = 0.1;

bool IsFinite(const Motion_t& place) {
    return Vector_IsFinite(place.vTranslation) && Quaternion_IsFinite(place.qRotation);
}

} // namespace

void CPoseExtrapolator::Start(const std::string& sWeightsPath) {
    LogInfo("Start advanced prediction for tracked device idx: %u\n", m_unDevice);
    if (!m_network.LoadWeights(sWeightsPath))
        return;
    Reset();
    m_worker = std::jthread(std::bind_front(&CPoseExtrapolator::WorkerMain, this));
}

void CPoseExtrapolator::PushSample(const PoseSample_t& sample) {
    {
        const std::scoped_lock lock(m_sampleMutex);
        const double flOld = GetSampleTime(m_newest);
        const double flNew = GetSampleTime(sample);
        if (m_newest.bPoseValid && flNew <= flOld) {
            if (flOld - flNew <= k_flTimeJumpSeconds)
                return;
            LogInfo("CPoseExtrapolator: Big negative time jump %0.04f -> %0.04f (dt: %0.04f)",
                    flOld, flNew, flNew - flOld);
        }
        m_newest = sample;
        m_bNewSample = true;
    }
    m_samplePushed.notify_one();
}

void CPoseExtrapolator::WorkerMain(std::stop_token stop) {
    SetCurrentThreadDescription("PoseExtrapolator");
    while (const std::optional<PoseSample_t> sample = WaitForSample(stop))
        CatchUpWith(*sample);
}

std::optional<PoseSample_t> CPoseExtrapolator::WaitForSample(std::stop_token stop) {
    std::unique_lock lock(m_sampleMutex);
    m_samplePushed.wait(lock, stop, [this] { return m_bNewSample; });
    m_bNewSample = false;
    return stop.stop_requested() ? std::nullopt : std::optional(m_newest);
}

/// Runs the grid steps up to the one nearest to the sample.
void CPoseExtrapolator::CatchUpWith(const PoseSample_t& sample) {
    const double flSampleTime = GetSampleTime(sample);
    double flTime = GetStepClock();
    const double flGap = flSampleTime - flTime;
    if (flGap < k_flGridStepSeconds)
        return;
    if (flGap > k_flLongestGapSeconds) {
        LogInfo("CPoseExtrapolator device %u: Reset (dropped data, dt %f)", m_unDevice, flGap);
        flTime = flSampleTime - k_flGridStepSeconds;
        RestartAt(flTime);
    }

    while (flTime < flSampleTime - k_flGridStepSeconds / 2) {
        flTime += k_flGridStepSeconds;
        const TrackedDevicePose_t pose =
            ComputePredictedPose(flTime, k_identityMatrix34, {.bConnected = true}, sample);
        if (pose.bPoseIsValid)
            PublishPrediction(GetPlace(pose), flTime, Predict(pose, flTime));
        else
            SkipStep(flTime);
    }
}

void CPoseExtrapolator::RestartAt(double flTime) {
    const std::scoped_lock lock(m_modelMutex);
    m_motion = {};
    m_network.ResetState();
    m_flStepClock = flTime;
}

double CPoseExtrapolator::GetStepClock() {
    const std::scoped_lock lock(m_modelMutex);
    return m_flStepClock;
}

PredictedPath_t CPoseExtrapolator::Predict(const TrackedDevicePose_t& pose, double flTime) {
    const std::scoped_lock lock(m_modelMutex);
    m_flStepClock = flTime;
    if (const auto inputs = m_motion.Update(pose))
        StepNetwork(*inputs);
    return DecodePrediction(pose, m_network.GetOutputs());
}

void CPoseExtrapolator::SkipStep(double flTime) {
    const std::scoped_lock lock(m_modelMutex);
    m_flStepClock = flTime;
    LogInfo("CPoseExtrapolator device %u: Skipping update (input not all finite)", m_unDevice);
}

void CPoseExtrapolator::StepNetwork(const CPosePredictionNetwork::Inputs_t& inputs) {
    if (std::ranges::all_of(inputs, [](float flInput) { return std::isfinite(flInput); }))
        m_network.Step(inputs);
    else
        LogInfo("CPoseExtrapolator device %u: Skipping update (input not all finite)", m_unDevice);
}

void CPoseExtrapolator::PublishPrediction(const Motion_t& now, double flTime,
                                          const PredictedPath_t& path) {
    // Each place follows from the one before, so the last tells of all.
    if (!IsFinite(path.back()))
        return;

    std::unique_lock lock(m_sampleMutex);
    const PoseSample_t newest = m_newest;
    lock.unlock();

    const FutureSamples_t samples =
        MakeFutureSamples(now, SecondsToAbsoluteTicks(flTime), path, newest);
    m_tracking.Lock()->futureSamples[m_unDevice] = samples;
}
