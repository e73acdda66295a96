/*
 * Checks the pose extrapolator against the plain reference. Samples go in through PushSample, and
 * predictions appear later in the shared tracking state, where WaitForStep polls until the
 * expected grid step shows. The tests cover the numbers, the timing of the grid, overflowing input
 * and the loading of weights.
 */
#include "plainpredictor.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "trackhub/drivers/prediction/poseextrapolator.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/quaternion.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <gmock/gmock.h>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unDevice = 5;

class Prediction : public support::PrivateSystem {
protected:
    void SetUp() override { ASSERT_TRUE(InitSharedResourceNamespace() && m_tracking.Init()); }
    ~Prediction() override { ShutdownSharedResourceNamespace(); }

    std::string Save(const std::vector<float>& weights) {
        support::WriteFile(TempPath("weights"), {reinterpret_cast<const char*>(weights.data()),
                                                 weights.size() * sizeof(float)});
        return TempPath("weights");
    }

    /// A device that tumbles and swerves, in a driver's space that is turned and shifted.
    PoseSample_t MakeSample(double flMilliseconds) const {
        // t grows by 100 in a second. The velocities are independent of the positions: sin(t)
        // would change at 100 cos(t), not 30 cos(t), so mixing up the two kinds of input shows.
        const double t = flMilliseconds / 10;
        return {.nReceivedTicks = m_nStartTicks + SecondsToTicks(flMilliseconds / 1000),
                .qWorldFromDriverRotation = Quaternion_Exp({{0.1, 1, 0.3}}),
                .vWorldFromDriverTranslation = {{1, 2, 3}},
                .qDriverFromHeadRotation = Quaternion_Exp({{0.5, 0, -0.2}}),
                .vDriverFromHeadTranslation = {{0, 0.1, -0.05}},
                .vPosition = {{std::sin(t), t * t / 4, 1}},
                .vVelocity = {{30 * std::cos(t), 10 * t, -5}},
                .qRotation = Quaternion_Exp({{t, std::cos(t), 0.4}}),
                .vAngularVelocity = {{20, -40 * std::sin(t), 15 * t}},
                .bPoseValid = true};
    }

    /// The prediction of the grid step at that time, once it is the newest.
    FutureSamples_t WaitForStep(double flMilliseconds) {
        FutureSamples_t samples{};
        // The first future sample lies one 4 ms step past the grid step itself. Ticks are
        // nanoseconds here, so the match allows a microsecond for rounding and for samples pushed
        // a few ticks late.
        const int64_t nFirstTicks = MakeSample(flMilliseconds + 4).nReceivedTicks;
        EXPECT_TRUE(support::WaitFor([&] {
            samples = m_tracking.Lock()->futureSamples[k_unDevice];
            return std::abs(samples[0].nReceivedTicks - nFirstTicks) < 1000;
        })) << flMilliseconds;
        return samples;
    }

    /// So far ahead that the first sample always starts the grid, however slowly the test runs.
    const int64_t m_nStartTicks = GetTicks() + SecondsToTicks(1000);
    support::CLogCapture m_log;
    // Declared before the extrapolator that is built on it, so that it is destroyed after it.
    CSharedBlock<TrackingState_t> m_tracking;
    CPoseExtrapolator m_extrapolator{k_unDevice, m_tracking};
};

plain::State_t ToPlain(const PoseSample_t& sample) {
    // The pose is asked for at the sample's own time, which leaves no time to predict over; its
    // velocities then become the shift and turn of one 4 ms step.
    const TrackedDevicePose_t pose =
        ComputePredictedPose(GetSampleTime(sample), k_identityMatrix34, {}, sample);
    plain::State_t state{.stepRotation = plain::Rotation(pose.vAngularVelocity.v, 0.004)};
    for (int i = 0; i < 3; ++i) {
        state.position[i] = pose.xfDeviceToAbsoluteTracking.m[i][3];
        std::copy_n(pose.xfDeviceToAbsoluteTracking.m[i], 3, state.rotation[i].begin());
        state.stepDisplacement[i] = pose.vVelocity.v[i] * 0.004;
    }
    return state;
}

double GetLargestDifference(const PoseSample_t& sample, const plain::State_t& expected) {
    const HmdMatrix34_t actual = GetSampleTransform(sample);
    double flLargest = 0;
    for (int i = 0; i < 3; ++i) {
        flLargest = std::max(std::abs(actual.m[i][3] - expected.position[i]), flLargest);
        for (int j = 0; j < 3; ++j)
            flLargest = std::max(std::abs(actual.m[i][j] - expected.rotation[i][j]), flLargest);
    }
    // std::max can lose a NaN, as comparisons with one are false, so a pose that is not finite
    // counts as infinitely far off.
    return Matrix34_IsFinite(actual) ? flLargest : INFINITY;
}

TEST_F(Prediction, WhatReadersGetMatchesAPlainImplementation) {
    plain::Network_t network;
    m_extrapolator.Start(Save(network.weights));

    std::vector<plain::State_t> states;
    double flLargest = 0;
    for (int nStep = 0; nStep < 10; ++nStep) {
        // A little late, so that rounding cannot leave it short of a whole step.
        PoseSample_t sample = MakeSample(4 * nStep);
        sample.nReceivedTicks += nStep;
        m_extrapolator.PushSample(sample);
        const FutureSamples_t samples = WaitForStep(4 * nStep);

        // A copy, because Advance changes it below and later steps need the measured state.
        plain::State_t expected = states.emplace_back(ToPlain(sample));
        // The inputs need three states, so the first two steps use zero outputs, which Advance
        // takes as no correction, and the network's memory starts at the third.
        const plain::Values_t outputs =
            nStep < 2 ? plain::Values_t(225)
                      : network.Step(plain::Inputs(states[nStep - 2], states[nStep - 1], expected));
        for (size_t unAhead = 0; unAhead < samples.size(); ++unAhead) {
            plain::Advance(expected, &outputs[9 * unAhead]);
            flLargest = std::max(flLargest, GetLargestDifference(samples[unAhead], expected));
        }
        EXPECT_EQ(samples[24].nReceivedTicks - samples[0].nReceivedTicks, 96'000'000);
    }
    RecordProperty("largest_difference", testing::PrintToString(flLargest));
    EXPECT_LT(flLargest, 1e-4);
}

TEST_F(Prediction, WithoutCorrectionsTheDriversVelocitiesComeBack) {
    // With all weights zero the outputs are zero for any finite input.
    m_extrapolator.Start(Save(std::vector<float>(plain::MakeWeights().size())));
    PoseSample_t sample = MakeSample(0);
    // Without an offset from driver to head, the turning adds no velocity through a lever arm.
    // 60.8 radians a second over 25 steps of 4 ms make 6.08 radians.
    sample.vDriverFromHeadTranslation = {};
    sample.qDriverFromHeadRotation = k_identityQuaternion;
    sample.qRotation = k_identityQuaternion;
    sample.vAngularVelocity = {{0, 60, 10}}; // Nearly a whole turn, so quaternions change sign.
    m_extrapolator.PushSample(sample);

    for (const PoseSample_t& future : WaitForStep(0)) {
        EXPECT_LT(Vector_Distance(future.vVelocity, sample.vVelocity), 1e-2);
        EXPECT_LT(Vector_Distance(future.vAngularVelocity, sample.vAngularVelocity), 1e-2);
    }
}

TEST_F(Prediction, TheGridFollowsTheSamplesUntilAGapRestartsIt) {
    m_extrapolator.Start(Save(plain::MakeWeights()));
    // Times in milliseconds. 3.9 is short of a whole step and 14 lies behind the grid, so neither
    // moves it; 15 is 11 past step 4 and brings three steps, to 16. 35 is 19 past step 16 and
    // still carries on, to 36, but 57 is 21 past 36, so the grid starts afresh at 57 itself.
    const std::pair<double, double> sampleAndLastStep[] = {{0, 0},   {3.9, 0}, {5, 4},  {15, 16},
                                                           {14, 16}, {35, 36}, {57, 57}};
    for (const auto& [flSample, flStep] : sampleAndLastStep) {
        m_extrapolator.PushSample(MakeSample(flSample));
        WaitForStep(flStep);
    }
    EXPECT_TRUE(m_log.Contains("device 5: Reset (dropped data, dt 0.021000)"));
    // Asked before the jump below, whose message also contains "time jump". Going from 15 back to
    // 14 must not count as one.
    EXPECT_FALSE(m_log.Contains("dt 0.019") || m_log.Contains("time jump"));

    m_extrapolator.PushSample(MakeSample(-200));
    // There is no wait here: the message has to be in the log when PushSample returns.
    EXPECT_TRUE(m_log.Contains("Big negative time jump"));
}

TEST_F(Prediction, ASampleThatOverflowsLeavesTheLastPrediction) {
    m_extrapolator.Start(Save(plain::MakeWeights()));
    m_extrapolator.PushSample(MakeSample(0));
    WaitForStep(0);
    PoseSample_t sample = MakeSample(17);
    // Finite as a double, but far past the largest float, about 3.4e38.
    sample.vVelocity.v[0] = 1e300;
    m_extrapolator.PushSample(sample);
    EXPECT_TRUE(
        support::WaitFor([&] { return m_log.Contains("Skipping update (input not all finite)"); }));
    // Step 0 must still be the newest, so the overflowing sample has put nothing in its place.
    EXPECT_TRUE(Vector_IsFinite(WaitForStep(0)[24].vPosition));
}

TEST_F(Prediction, OnlyWholeWeightsWithoutNaNLoad) {
    CPosePredictionNetwork network;
    EXPECT_FALSE(network.LoadWeights(TempPath("none")));
    EXPECT_FALSE(m_log.Contains("weights"));

    std::vector<float> weights = plain::MakeWeights();
    weights.pop_back();
    EXPECT_FALSE(network.LoadWeights(Save(weights)));
    EXPECT_TRUE(m_log.Contains("Failed to read matrix"));
    // One short plus two makes one too many: the infinity fills the last place and is accepted,
    // and the NaN behind it does not count.
    weights.insert(weights.end(), {INFINITY, NAN});
    EXPECT_TRUE(network.LoadWeights(Save(weights)));
    weights[500000] = NAN;
    EXPECT_FALSE(network.LoadWeights(Save(weights)));
    EXPECT_TRUE(m_log.Contains("contains NaN!"));
}

} // namespace
