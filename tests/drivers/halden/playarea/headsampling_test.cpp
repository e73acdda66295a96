#include "drivers/halden/playarea/eyedistancepublisher.h"
#include "drivers/halden/playarea/headsampler.h"
#include "drivers/halden/playarea/ipdmedianfilter.h"
#include "drivers/halden/playarea/tapdetector.h"
#include "headsetfakes.h"
#include "sim/libovr/haldenstandin.h"

#include <gmock/gmock.h>

#include <cmath>
#include <optional>

namespace {

constexpr vr::VRInputComponentHandle_t k_ulTap = 0x7a9;
constexpr double k_dStart = 10'000.0;     ///< The runtime's clock, far from the common one.
constexpr float k_flTapAcceleration = 20; ///< m/s^2 on each axis, for a few milliseconds.

/// A still head sampled once a millisecond.
struct Scripted_t {
    double dFrom = 0, dTo = 0; ///< Seconds after k_dStart.
    double dStep = 0.001;
    std::vector<double> taps; ///< Each a 5 ms step of the acceleration.
    OvrVector3f_t angularVelocity = {};
    OvrVector3f_t linearVelocity = {};
    OvrVector3f_t acceleration = {0, -0.02f, 0}; ///< Between taps.
};

std::deque<OvrTrackingState_t> Samples(const Scripted_t& script) {
    std::deque<OvrTrackingState_t> samples;
    const auto count = int64_t(std::llround((script.dTo - script.dFrom) / script.dStep));
    for (int64_t nAt = 0; nAt <= count; ++nAt) {
        const double dTime = script.dFrom + double(nAt) * script.dStep;
        OvrTrackingState_t& sample = samples.emplace_back();
        sample.unStatusFlags = OvrStatus_OrientationTracked;
        sample.headPose.dTimeInSeconds = k_dStart + dTime;
        sample.headPose.angularVelocity = script.angularVelocity;
        sample.headPose.linearVelocity = script.linearVelocity;
        sample.headPose.linearAcceleration = script.acceleration;
        for (const double dTap : script.taps) {
            if (dTime >= dTap - 1e-9 && dTime < dTap + 0.005 - 1e-9)
                sample.headPose.linearAcceleration = {k_flTapAcceleration, k_flTapAcceleration,
                                                      k_flTapAcceleration};
        }
    }
    return samples;
}

struct Edge_t {
    bool bPressed;
    double dTime; ///< Seconds after k_dStart of the sample that changed it.

    bool operator==(const Edge_t& other) const {
        // The runtime's clock near 10,000 s leaves "0.1 s later" a sample either way.
        return bPressed == other.bPressed && std::abs(dTime - other.dTime) < 1.001e-3;
    }
    friend std::ostream& operator<<(std::ostream& out, const Edge_t& edge) {
        return out << (edge.bPressed ? "press at " : "release at ") << edge.dTime;
    }
};

/// One sample a frame, so that each change is known to its sample.
std::vector<Edge_t> Detect(const std::deque<OvrTrackingState_t>& samples) {
    CBooleanRecorder input;
    CTapDetector detector(&input, k_ulTap);
    std::vector<Edge_t> edges;
    for (const OvrTrackingState_t& sample : samples) {
        const size_t unBefore = input.Updates().size();
        detector.DetectTap({sample});
        for (size_t unAt = unBefore; unAt < input.Updates().size(); ++unAt) {
            EXPECT_EQ(input.Updates()[unAt].ulComponent, k_ulTap);
            edges.push_back(
                {input.Updates()[unAt].bValue, sample.headPose.dTimeInSeconds - k_dStart});
        }
    }
    return edges;
}

TEST(TapDetector, ASharpStepOfTheStillHeadIsAShortPress) {
    struct Case_t {
        const char* pchName;
        std::deque<OvrTrackingState_t> samples;
        std::vector<Edge_t> expected;
    };
    std::deque<OvrTrackingState_t> afterGap = Samples({.dFrom = 0, .dTo = 0.5});
    // The acceleration changed across the gap: the first sample after it is only the reference.
    const float flAfter = k_flTapAcceleration;
    for (OvrTrackingState_t& sample :
         Samples({.dFrom = 0.7, .dTo = 1.0, .acceleration = {flAfter, flAfter, flAfter}}))
        afterGap.push_back(sample);
    const Case_t cases[] = {
        {"one tap", Samples({.dFrom = 0, .dTo = 1, .taps = {0.5}}), {{true, 0.5}, {false, 0.601}}},
        {"two taps 0.12 s apart are one press",
         Samples({.dFrom = 0, .dTo = 1, .taps = {0.5, 0.62}}),
         {{true, 0.5}, {false, 0.601}}},
        {"two taps 0.2 s apart are two",
         Samples({.dFrom = 0, .dTo = 1, .taps = {0.3, 0.5}}),
         {{true, 0.3}, {false, 0.401}, {true, 0.5}, {false, 0.601}}},
        {"the head turns at 0.6 rad/s",
         Samples({.dFrom = 0, .dTo = 1, .taps = {0.5}, .angularVelocity = {0, 0.6f, 0}}),
         {}},
        {"the head moves at 0.3 m/s",
         Samples({.dFrom = 0, .dTo = 1, .taps = {0.5}, .linearVelocity = {0.3f, 0, 0}}),
         {}},
        {"nothing but a still head", Samples({.dFrom = 0, .dTo = 1}), {}},
        {"a gap restarts the detector", afterGap, {}},
        {"samples closer than 0.1 ms",
         Samples({.dFrom = 0, .dTo = 0.01, .dStep = 0.00005, .taps = {0.005}}),
         {}},
    };
    for (const Case_t& tap : cases)
        EXPECT_THAT(Detect(tap.samples), testing::ElementsAreArray(tap.expected)) << tap.pchName;
}

TEST(TapDetector, APressEndsTheFramesBatch) {
    CBooleanRecorder input;
    CTapDetector detector(&input, k_ulTap);
    // Both taps in one frame: the second is never looked at, so the first is only released at
    // the next frame.
    detector.DetectTap(Samples({.dFrom = 0, .dTo = 0.7, .taps = {0.3, 0.5}}));
    ASSERT_EQ(input.Updates().size(), 1u);
    detector.DetectTap(Samples({.dFrom = 0.701, .dTo = 0.71}));
    ASSERT_EQ(input.Updates().size(), 2u);
    EXPECT_FALSE(input.Updates()[1].bValue);
}

class HeadSampling : public CHaldenStandIn<LibOvrApi_t> {
protected:
    void SetUp() override {
        CHaldenStandIn::SetUp();
        m_pSession = std::make_unique<CBoundSession>(*m_pApi, Start());
    }

    /// Scripts a tap 50 ms from now on the runtime's clock; returns when it ends. Strong and long
    /// enough to be seen by a sampler that a loaded machine holds up for tens of milliseconds,
    /// and short enough that its end, within 0.15 s, is no second tap.
    double ScriptTap(OvrVector3f_t angularVelocity) {
        constexpr float k_flStep = 1000;
        const double dTap = m_pApi->ovr_GetTimeInSeconds() + 0.05;
        Control([&](HaldenControl_t& control) {
            control.tracking.head.angularVelocity = angularVelocity;
            control.tracking.steps[0] = {dTap, 0.08, {k_flStep, k_flStep, k_flStep}};
            control.tracking.unStepCount = 1;
        });
        return dTap + 0.08;
    }

    std::unique_ptr<CBoundSession> m_pSession;
};

TEST_F(HeadSampling, TheSamplerFeedsTheDetectorWithEveryNewSample) {
    struct Case_t {
        const char* pchName;
        OvrVector3f_t angularVelocity;
        std::vector<bool> expected;
    };
    const Case_t cases[] = {
        {"a tap", {}, {true, false}},
        {"a tap while turning", {0.6f, 0, 0}, {}},
    };
    for (const Case_t& tap : cases) {
        CHeadSampler sampler(*m_pSession);
        ASSERT_TRUE(sampler.Start());
        CBooleanRecorder input;
        CTapDetector detector(&input, k_ulTap);
        const double dEnd = ScriptTap(tap.angularVelocity);

        // Frames until the release, or until 0.2 s after the tap when none is expected.
        double dLastSample = 0;
        int nOutOfOrder = 0;
        EXPECT_TRUE(WaitFor([&] {
            const std::deque<OvrTrackingState_t> samples = sampler.TakeSamples();
            for (const OvrTrackingState_t& sample : samples) {
                nOutOfOrder += sample.headPose.dTimeInSeconds <= dLastSample;
                dLastSample = sample.headPose.dTimeInSeconds;
            }
            detector.DetectTap(samples);
            return tap.expected.empty() ? dLastSample > dEnd + 0.2
                                        : input.Updates().size() >= tap.expected.size();
        })) << tap.pchName;
        sampler.Stop();

        std::vector<bool> values;
        for (const CBooleanRecorder::Update_t& update : input.Updates())
            values.push_back(update.bValue);
        EXPECT_EQ(values, tap.expected) << tap.pchName;
        EXPECT_EQ(nOutOfOrder, 0) << tap.pchName;
    }
}

TEST_F(HeadSampling, NothingIsQueuedWhileTheSessionIsNotReady) {
    m_pSession->m_bReady = false;
    CHeadSampler sampler(*m_pSession);
    ASSERT_TRUE(sampler.Start());
    const double dUntil = m_pApi->ovr_GetTimeInSeconds() + 0.02;
    ASSERT_TRUE(WaitFor([&] { return m_pApi->ovr_GetTimeInSeconds() > dUntil; }));
    sampler.Stop();
    EXPECT_TRUE(sampler.TakeSamples().empty());
}

TEST(IpdMedianFilter, PublishesTheMedianOnceItMovesOrWhileItSettles) {
    struct Step_t {
        double dTime;
        float flValue;
        std::optional<float> published; ///< Nothing: not changed.
    };
    struct Case_t {
        const char* pchName;
        std::vector<Step_t> steps;
    };
    const Case_t cases[] = {
        {"the first value, and a constant one only once",
         {{0, 0.063f, 0.063f}, {0.01, 0.063f, {}}, {0.02, 0.063f, {}}, {6, 0.063f, {}}}},
        {"fewer than three samples are taken as they are",
         {{0, 0.063f, 0.063f}, {0.01, 0.065f, 0.065f}, {0.02, 0.063f, 0.063f}}},
        {"a single outlier among three is no change",
         {{0, 0.063f, 0.063f}, {0.01, 0.063f, {}}, {0.02, 0.070f, {}}, {0.03, 0.063f, {}}}},
        {"within 5 s of the anchor every change of the median",
         {{0, 0.063f, 0.063f}, {1, 0.0635f, 0.0635f}, {4.9, 0.0632f, 0.0632f}}},
        {"after 5 s a drift of 0.5 mm is not published", {{0, 0.063f, 0.063f}, {6, 0.0635f, {}}}},
        {"after 5 s a step of 0.8 mm is", {{0, 0.063f, 0.063f}, {6, 0.0638f, 0.0638f}}},
        {"a clock that goes back starts the window again",
         {{10, 0.063f, 0.063f}, {10.01, 0.063f, {}}, {10.02, 0.063f, {}}, {5, 0.072f, 0.072f}}},
        {"the oldest samples leave the window",
         {{0, 0.063f, 0.063f},
          {0.01, 0.063f, {}},
          {0.02, 0.063f, {}},
          {0.11, 0.0645f, {}},
          {0.12, 0.0645f, 0.0645f}}},
    };
    for (const Case_t& ipd : cases) {
        CIpdMedianFilter filter;
        for (const Step_t& step : ipd.steps) {
            const CIpdMedianFilter::Result_t result = filter.Update(step.flValue, step.dTime);
            EXPECT_EQ(result.bChanged, step.published.has_value())
                << ipd.pchName << " at " << step.dTime;
            if (step.published) {
                EXPECT_FLOAT_EQ(result.flValue, *step.published) << ipd.pchName;
            }
        }
    }
}

TEST(IpdMedianFilter, AStepOfTheEyeDistanceIsPublishedOnceWithinTheWindow) {
    struct Case_t {
        float flStep; ///< Metres, after 6 s at 63 mm.
        int nPublished;
    };
    for (const Case_t& step : {Case_t{0.0008f, 1}, Case_t{0.0005f, 0}}) {
        CIpdMedianFilter filter;
        ASSERT_TRUE(filter.Update(0.063f, 0).bChanged);
        int nPublished = 0;
        float flLast = 0;
        for (int nFrame = 0; nFrame < 600; ++nFrame) {
            const double dTime = nFrame < 90 ? nFrame / 90.0 : 6 + (nFrame - 90) / 90.0;
            const auto result = filter.Update(nFrame < 90 ? 0.063f : 0.063f + step.flStep, dTime);
            nPublished += nFrame >= 90 && result.bChanged;
            flLast = result.bChanged ? result.flValue : flLast;
        }
        EXPECT_EQ(nPublished, step.nPublished) << step.flStep;
        if (step.nPublished) {
            EXPECT_FLOAT_EQ(flLast, 0.063f + step.flStep);
        }
    }
}

TEST_F(HeadSampling, TheEyeDistanceIsWrittenWhenItStepsByMoreThanTheThreshold) {
    constexpr vr::PropertyContainerHandle_t k_ulHeadset = 0x0001'0000'0000'0003;
    CPropertyRecorder properties;
    CEyeDistancePublisher publisher(&properties, k_ulHeadset);
    const OvrFovPort_t fov = {1, 1, 1, 1};
    const auto spreadEyes = [this](float flDistance) {
        Control([flDistance](HaldenControl_t& control) {
            control.eyeOffsets[OvrEye_Left].position.x = -flDistance / 2;
            control.eyeOffsets[OvrEye_Right].position.x = flDistance / 2;
        });
    };
    // Frames at 90 Hz: 64 mm for 6 s, then 0.5 mm more, then 0.8 mm more than the first.
    const auto run = [&](double dFrom, double dSeconds) {
        for (int nFrame = 0; nFrame < int(dSeconds * 90); ++nFrame) {
            OvrEyeRenderDesc_t eyes[OvrEye_Count] = {};
            m_pSession->UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
                for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye)
                    eyes[nEye] = api.ovr_GetRenderDesc2(session, nEye, fov);
            });
            publisher.Update(eyes, dFrom + nFrame / 90.0);
        }
    };
    spreadEyes(0.064f);
    run(0, 6);
    const std::vector<float> settled = properties.Values<float>(vr::Prop_UserIpdMeters_Float);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_NEAR(settled[0], 0.064f, 1e-6);

    spreadEyes(0.0645f);
    run(6, 1);
    EXPECT_EQ(properties.Count(vr::Prop_UserIpdMeters_Float), 1u);

    spreadEyes(0.0648f);
    run(7, 1);
    const std::vector<float> stepped = properties.Values<float>(vr::Prop_UserIpdMeters_Float);
    ASSERT_GE(stepped.size(), 2u);
    EXPECT_NEAR(stepped.back(), 0.0648f, 1e-6);
}

} // namespace
