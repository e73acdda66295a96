#include "support/sceneapp/frameloop.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcommon/sharedstate/camerapassthroughstate.h"
#include "vrcommon/sharedstate/driverdirectstate.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcommon/sharedstate/messageoverlaystate.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcommon/sharedstate/virtualdisplaystate.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

using namespace support;

namespace {

/// Locks a block from a thread of its own, since a leaf block's lock must be the innermost, and
/// keeps it until the process ends.
template <class Block>
void HoldForEver(std::atomic<int>& nHeld, std::atomic<bool>& bFailed) {
    std::thread([&nHeld, &bFailed] {
        CSharedBlock<Block> block;
        if (!block.Init()) {
            bFailed = true;
            ++nHeld;
            return;
        }
        const auto locked = block.Lock();
        if (locked.Get() != block.GetUnlocked())
            bFailed = true;
        ++nHeld;
        std::promise<void> never;
        never.get_future().wait();
    }).detach();
}

/// Takes the lock of every block that a client may open, and says "holding". Keeps them until the
/// parent closes the input.
CHILD_PROCESS(LockHolder) {
    if (!InitSharedResourceNamespaceClient())
        return 1;
    std::atomic<int> nHeld = 0;
    std::atomic<bool> bFailed = false;
    HoldForEver<CompositorSharedState_t>(nHeld, bFailed);
    HoldForEver<SystemLayerSharedState_t>(nHeld, bFailed);
    HoldForEver<VRMessageOverlayState_t>(nHeld, bFailed);
    HoldForEver<TrackingState_t>(nHeld, bFailed);
    HoldForEver<ApplicationsState_t>(nHeld, bFailed);
    HoldForEver<EventRing_t>(nHeld, bFailed);
    HoldForEver<CameraPassthroughState_t>(nHeld, bFailed);
    HoldForEver<SpatialAnchorsState_t>(nHeld, bFailed);
    HoldForEver<DriverDirectState_t>(nHeld, bFailed);
    HoldForEver<VirtualDisplayState_t>(nHeld, bFailed);
    if (!WaitFor([&] { return nHeld == 10; }) || bFailed)
        return 1;
    TellParent("holding");
    while (HearParent()) {
    }
    // The holding threads never return.
    std::_Exit(0);
}

size_t CountOf(std::string_view svText, std::string_view svPart) {
    size_t unCount = 0;
    for (size_t unAt = svText.find(svPart); unAt != std::string_view::npos;
         unAt = svText.find(svPart, unAt + 1))
        ++unCount;
    return unCount;
}

class StoppedLockHolder : public FrameLoop {
protected:
    /// Until the compositor has presented a few more pictures.
    [[nodiscard]] bool WaitForPresents() {
        const auto first = GetHeadsetPicture();
        return first && WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return picture.ulNumber > first->ulNumber + 3;
               });
    }

    /// What the server and the compositor log of the blocks that they take most.
    static constexpr std::string_view k_svTrackingStall =
        "VR_TrackingState has been locked by another process";
    static constexpr std::string_view k_svCompositorStall =
        "VR_CompositorState has been locked by another process";
};

TEST_F(StoppedLockHolder, StallsNeitherServerNorCompositorNorOtherClients) {
    StartApplication();
    auto holder = StartChild("LockHolder");
    ASSERT_EQ(holder.ReadLine(), "holding");
    holder.Signal(os::ESignal::Stop);

    EXPECT_TRUE(WaitForPresents());
    EXPECT_TRUE(m_app->WaitForFrames(10));
    // A tool that starts now is served too.
    Json::Value statistics;
    EXPECT_EQ(Json_ParseString(RunTool({"--stats"}), statistics), JsonResult_Ok);
    EXPECT_TRUE(Server().DebugRequest(0, "ping").has_value());

    // Each process says once that it goes on without the block, however often it takes it. The
    // compositor's own code and the client library that it loads stall together, and whichever
    // meets the block first says it, in its own log.
    ASSERT_TRUE(WaitForServerLog(k_svTrackingStall));
    const auto compositorStalls = [&] {
        return CountOf(ReadFile(LogPath("scenemixer.txt")), k_svCompositorStall) +
               CountOf(ReadFile(LogPath("appcore_scenemixer.txt")), k_svCompositorStall);
    };
    ASSERT_TRUE(WaitFor([&] { return compositorStalls() > 0; }));
    EXPECT_EQ(CountOf(ReadFile(LogPath("trackhub.txt")), k_svTrackingStall), 1u);
    EXPECT_EQ(compositorStalls(), 1u);

    // A holder that dies hands its locks on.
    holder.Kill();
    CSharedBlock<TrackingState_t> tracking;
    ASSERT_TRUE(tracking.Init());
    EXPECT_TRUE(WaitFor([&] { return tracking.Lock().Get() == tracking.GetUnlocked(); }));
    EXPECT_TRUE(WaitForPresents());
    EXPECT_TRUE(m_app->WaitForFrames(3));
    EXPECT_FALSE(m_compositor->HasExited());
    EXPECT_FALSE(ServerProcess().HasExited());
}

} // namespace
