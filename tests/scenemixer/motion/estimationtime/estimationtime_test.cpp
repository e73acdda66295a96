#include "scenemixer/motion/motionestimationthread.h"

#include "support/waitfor.h"
#include "vrcore/timer.h"

#include <gtest/gtest.h>

namespace {

using namespace LiquidVR;

/// An estimation that is on its way until the test lets it end.
struct Estimation_t final : IALVRMotionQuery {
    void Release() override {}
    CThreadEvent ended{true};
};

struct Estimator_t final : IALVRMotionEstimator {
    void Release() override {}
    ALVR_RESULT GetDesc(ALVRMotionEstimatorDesc_t*) override { return ALVR_OK; }
    ALVR_RESULT Open() override { return ALVR_OK; }
    ALVR_RESULT Close() override { return ALVR_OK; }
    ALVR_RESULT SubmitCompute(IALVRComputeContext*, IALVRSurface*, IALVRSurface*, IALVRBuffer*,
                              IALVRMotionQuery**) override {
        return ALVR_OK;
    }
    ALVR_RESULT QueryMotionVectors(IALVRMotionQuery* pQuery) override {
        static_cast<Estimation_t*>(pQuery)->ended.Wait();
        return ALVR_OK;
    }
};

struct Buffer_t final : IALVRBuffer {
    void Release() override {}
    ALVR_RESULT Map(void**) override { return ALVR_OK; }
    ALVR_RESULT Unmap() override { return ALVR_OK; }
};

/// The render thread's side, as the motion estimation submits an eye.
class EstimationTime : public testing::Test {
protected:
    EstimationTime() {
        for (MotionOutput_t& output : m_outputs)
            output.pBuffer = &m_buffer;
    }

    ~EstimationTime() override {
        for (Estimation_t& estimation : m_estimations)
            estimation.ended.Set();
    }

    void Submit(uint32_t unEye, Estimation_t& estimation, double flSeconds) {
        {
            const std::scoped_lock lock(m_thread.CriticalSection());
            m_thread.RecordSubmitTime(flSeconds);
            m_outputs[unEye].pQuery = &estimation;
        }
        m_thread.DoneEvent(unEye).Reset();
        if (unEye == 1)
            m_thread.Wake();
    }

    bool WaitForDone(uint32_t unEye) {
        return m_thread.DoneEvent(unEye).Wait(static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(support::k_patience).count()));
    }

    Estimator_t m_estimator;
    Buffer_t m_buffer;
    std::array<Estimation_t, 3> m_estimations;
    std::array<MotionOutput_t, 2> m_outputs;
    CMotionEstimationThread m_thread{m_estimator, m_outputs};
};

// The first eye is done and submitted again while the second one's estimation is still on its way;
// the pair, submitted a second ago, still counts as slow.
TEST_F(EstimationTime, APairIsTimedFromItsOwnSubmissionNotFromTheNextOne) {
    ASSERT_TRUE(m_thread.Start());
    const double flPairSubmitted = GetSecondsSinceStart() - 1.0;
    m_estimations[0].ended.Set();
    Submit(0, m_estimations[0], flPairSubmitted);
    Submit(1, m_estimations[1], flPairSubmitted);
    ASSERT_TRUE(WaitForDone(0));

    Submit(0, m_estimations[2], GetSecondsSinceStart());
    m_estimations[1].ended.Set();
    ASSERT_TRUE(WaitForDone(1));
    // Each pair counts at most 16 ms, over the last 64.
    EXPECT_FLOAT_EQ(m_thread.GetAverageDuration(), 0.016f / 64);
}

} // namespace
