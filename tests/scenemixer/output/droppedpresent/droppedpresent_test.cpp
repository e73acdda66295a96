#include "gpu/device.h"
#include "scenemixer/output/directmode.h"
#include "support/headset/headsetpicture.h"

#include <gtest/gtest.h>

namespace {

using namespace vr;

constexpr PresentParams_t k_ordinary{.eRenderWait = RenderWait_Wait};

/// The compositor in direct mode on the simulated panel, whose present waits a second for the GPU.
class DroppedPresent : public DirectModeProcess {
protected:
    /// The number of vsyncs that the present's wait saw.
    uint32_t PresentFrame(bool bText) {
        ComposeFrame(m_device, bText);
        m_device.Present(k_ordinary);
        return m_device.WaitForPresent(nullptr, nullptr);
    }
};

// The panel and the compositor keep to the same surface: the frame drawn again after the drop
// is the one that the panel shows, and the one after it goes to the next surface.
TEST_F(DroppedPresent, IsNotWaitedForAndItsFrameIsDrawnAgainAndShown) {
    const gpu::CRef<gpu::IFence> pGate = m_device.GetDevice().CreateFence(0, false);
    m_device.GetDevice().GetImmediateContext().Wait(*pGate, 1);
    EXPECT_EQ(PresentFrame(true), 0u) << "a frame that the GPU had not drawn was presented";
    pGate->SetValue(1);

    for (const bool bText : {true, false, true}) {
        ASSERT_TRUE(support::WaitFor([&] { return PresentFrame(bText) > 0; }));
        EXPECT_TRUE(support::WaitForHeadsetPicture([&](const support::HeadsetPicture_t& shown) {
            return shown.IsAll(support::k_black) != bText;
        })) << bText;
    }
}

} // namespace
