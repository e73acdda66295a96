// A process that is stopped, rather than dead, answers nothing and signals nothing for as long as
// it stays stopped. Its peers must go on without it, and with it again once it goes on.

#include "support/sceneapp/frameloop.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <sstream>

using namespace support;

namespace {

/// Longer than any thread watchdog of the compositor lets a thread stand still.
constexpr uint32_t k_unStoppedSeconds = 10;
constexpr uint32_t k_unRefreshRate = 72; ///< The fixture's panel's.

class StoppedPeer : public FrameLoop {
protected:
    /// Stops the server for longer than any watchdog's patience, and continues it, expecting the
    /// compositor's render thread to have gone on counting vsyncs all the while.
    void ExpectTheCompositorToGoOnWhileTheServerIsStopped() {
        ServerProcess().Signal(os::ESignal::Stop);
        const uint32_t unStopped = m_state.Lock()->unCurrentVsyncId;
        const bool bCounting = WaitForState(
            [&](const CompositorSharedState_t& state) {
                return state.unCurrentVsyncId > unStopped + k_unRefreshRate * k_unStoppedSeconds;
            },
            std::chrono::seconds(3 * k_unStoppedSeconds));
        ServerProcess().Signal(os::ESignal::Continue);
        EXPECT_TRUE(bCounting) << "the compositor stood still from vsync " << unStopped << " to "
                               << m_state.Lock()->unCurrentVsyncId;
        ASSERT_FALSE(m_compositor->HasExited());
    }

    /// The system layer's fades, and what the headset shows.
    static std::string DescribeWhatCoversTheScene() {
        std::ostringstream description;
        if (const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture())
            description << "the headset shows " << picture->AtEye(0) << "; ";
        CReadOnlySharedBlock<SystemLayerSharedState_t> layer;
        if (!layer.Init())
            return description.str();
        const auto pLayer = layer.Lock();
        description << "scene fade " << pLayer->flSceneFade << ", fade colours";
        for (const vr::HmdColor_t& color : pLayer->colorLayers)
            description << " (" << color.r << " " << color.g << " " << color.b << " " << color.a
                        << ")";
        return description.str();
    }
};

TEST_F(StoppedPeer, TheCompositorOutlivesAStoppedServerAndGoesOnWithIt) {
    StartApplication();
    // The compositor counts vsyncs on its render thread, so the count goes on only while it does.
    ASSERT_NO_FATAL_FAILURE(ExpectTheCompositorToGoOnWhileTheServerIsStopped());
    EXPECT_TRUE(WaitForFreshFrame());
}

TEST_F(StoppedPeer, TheCompositorOutlivesAServerStoppedAsItStarts) {
    // Its first frames ask the server for paths, settings and fades.
    m_compositor.emplace(StartProgram({RuntimePath("bin/linux64/scenemixer")}));
    ASSERT_TRUE(WaitForCompositorLog("Compositor render thread started"));
    ASSERT_TRUE(m_state.Init());
    ASSERT_NO_FATAL_FAILURE(ExpectTheCompositorToGoOnWhileTheServerIsStopped());
    EXPECT_TRUE(WaitForLog("appcore_scenemixer.txt", "The peer of pipe"));

    // The same compositor takes an application's frames.
    m_app.emplace(Arguments{});
    EXPECT_TRUE(WaitFor([&] {
        const CSceneApp::Status_t status = m_app->GetStatus();
        return status.eWaitResult == vr::SceneMixerError_None &&
               status.eSubmitResult == vr::SceneMixerError_None && m_app->WaitForFrames(2);
    }));
    // And shows them: a fade or a focus lost while the server stood still would leave the
    // headset grey.
    EXPECT_TRUE(WaitForEyes(k_red, k_green)) << DescribeWhatCoversTheScene();
    EXPECT_FALSE(m_compositor->HasExited());
}

} // namespace
