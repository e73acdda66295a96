#include "scenemixer/output/directmode.h"
#include "support/headset/headsetpicture.h"

#include <gtest/gtest.h>

namespace {

using namespace vr;

constexpr PresentParams_t k_asynchronous{.bWaitForGpuWork = true, .eRenderWait = RenderWait_NoWait};

/// The asynchronous cycle's order: a frame goes to the GPU before the present of the one before it
/// is waited for, and is presented after that.
class FrameSubmission : public DirectModeProcess {
protected:
    /// A frame with text on the panel, or a black one.
    void Compose(bool bText) {
        m_device.SetUseDeferredContext(true);
        ComposeFrame(m_device, bText);
    }
};

TEST_F(FrameSubmission, AFrameOnTheGpuWhileTheLastPresentIsAwaitedComesNextWithTheTimesOfEach) {
    // Frames of even number have text.
    Compose(true);
    m_device.Present(k_asynchronous);
    for (int nFrame = 1; nFrame <= 6; ++nFrame) {
        const bool bText = nFrame % 2 == 0;
        Compose(bText);
        m_device.SubmitFrame();
        m_device.SubmitFrame(); // Does nothing more.

        const uint64_t ulBefore = m_device.GetLastVsyncCounter();
        PresentGpuTimes_t times;
        const uint32_t unVsyncs = m_device.WaitForPresent(nullptr, &times);
        EXPECT_GE(unVsyncs, 1u);
        EXPECT_EQ(m_device.GetLastVsyncCounter(), ulBefore + unVsyncs);
        // The frame before has been timed, once its composition began after a present.
        if (nFrame > 1) {
            EXPECT_GT(times.flGraphicsGpuMs, 0) << nFrame;
        }
        // The panel shows the frame before, while this one waits for its present.
        EXPECT_EQ(bool(support::GetHeadsetPicture().value().IsAll(support::k_black)), bText)
            << nFrame;

        m_device.Present(k_asynchronous);
    }
    EXPECT_GE(m_device.WaitForPresent(nullptr, nullptr), 1u);
    EXPECT_EQ(m_device.WaitForPresent(nullptr, nullptr), 0u);
    EXPECT_FALSE(support::GetHeadsetPicture().value().IsAll(support::k_black));
}

} // namespace
