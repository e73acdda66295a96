// The bounds of the play area: how they fade in as the user walks up to a wall and out as they
// leave, in each style, on the wall, on the floor and straight on the panel. Each look waits for
// the compositor to draw the fade within the bounds' own timers.

#include "support/headset/headsetpicture.h"
#include "support/system/emptyroom.h"
#include "support/system/playarea.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/chaperone/chaperonebounds.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/files.h"
#include "vrcore/timer.h"

#include <algorithm>

using namespace support;
using namespace vr;

namespace {

/// Bounds in their default cyan, over the dark room.
size_t CountBoundsPixels(const HeadsetPicture_t& picture) {
    return std::count_if(picture.pixels.begin(), picture.pixels.end(), [](const Rgba_t& pixel) {
        return pixel.r < 60 && pixel.g > 120 && pixel.b > 120;
    });
}

TEST_F(EmptyRoom, WalkingToAWallFadesTheBoundsInAndLeavingFadesThemOut) {
    ASSERT_NO_FATAL_FAILURE(CommitSquarePlayArea(1.5f));
    ASSERT_TRUE(WaitForLiveWalls(4));

    struct Case_t {
        const char* pchHead;
        bool bBoundsShown;
    } constexpr k_cases[] = {
        {"pose 0 1.6 0 -90 0 0", false},
        {"pose 1.3 1.6 0 -90 0 0", true},
        {"pose 0 1.6 0 -90 0 0", false},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchHead);
        ASSERT_EQ(DebugRequest(0, test.pchHead), "ok");
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            const size_t unBounds = CountBoundsPixels(picture);
            return test.bBoundsShown ? unBounds > 500 : unBounds == 0;
        }));
    }
}

TEST_F(EmptyRoom, EveryWallShowsForAMomentAfterTheTrackingSpaceIsRelocalised) {
    ASSERT_NO_FATAL_FAILURE(CommitSquarePlayArea(1.5f));
    ASSERT_TRUE(WaitForLiveWalls(4));
    // In the middle, looking at the wall ahead from 1.5 m: too far for it to fade in.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 -90 0 0"), "ok");
    ASSERT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& picture) { return CountBoundsPixels(picture) == 0; }));

    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    // A relocalisation is recent for a short while only, so each look follows a fresh one.
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        const bool bShown = CountBoundsPixels(picture) > 500;
        g_chaperonePaths.lastRelocalizationTicks.Write(GetTicks());
        return bShown;
    }));
    EXPECT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& picture) { return CountBoundsPixels(picture) == 0; }));
    g_chaperonePaths.lastRelocalizationTicks.Erase();
    ClearInterfaceContext();
}

/// A square play area 3 m wide, which the user walks up to, until 0.3 m from its wall at x = 1.5,
/// facing it. Bounds fade out for a user who stands still, so each look is a walk of its own.
class FacingAWall : public EmptyRoom {
protected:
    void SetUp() override {
        EmptyRoom::SetUp();
        ASSERT_NO_FATAL_FAILURE(CommitSquarePlayArea(1.5f));
        ASSERT_TRUE(WaitForLiveWalls(4));
    }

    /// Looking ahead, the floor is out of sight, so whatever shows of the bounds is on the wall;
    /// looking down, the wall's foot is in the middle of the view.
    [[nodiscard]] bool WalkToTheWall(bool bLookDown, bool bShown) {
        if (DebugRequest(0, "pose 0 1.3 0 -90 0 0") != "ok" || !WaitForBounds(false))
            return false;
        return DebugRequest(0, bLookDown ? "pose 1.2 1.3 0 -90 -75 0" : "pose 1.2 1.3 0 -90 0 0") ==
                   "ok" &&
               WaitForBounds(bShown);
    }

    [[nodiscard]] static bool WaitForBounds(bool bShown) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   const size_t unBounds = CountBoundsPixels(picture);
                   return bShown ? unBounds > 500 : unBounds == 0;
               })
            .has_value();
    }
};

TEST_F(FacingAWall, EachStyleOfTheBoundsShowsOnTheWallButTheOneWithoutWallsOnlyOnTheFloor) {
    struct Case_t {
        int32_t nStyle;
        bool bLookDown;
        bool bShown;
    } constexpr k_cases[] = {{0, false, true}, {4, false, false}, {4, true, true},
                             {1, false, true}, {2, false, true},  {3, false, true}};
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message()
                     << "style " << test.nStyle << (test.bLookDown ? ", down" : ""));
        SetSetting("collisionBounds", "CollisionBoundsStyle", test.nStyle);
        EXPECT_TRUE(WalkToTheWall(test.bLookDown, test.bShown));
    }
}

/// The system layer drawn straight onto the panel, through the lens.
class FacingAWallOnThePanel : public FacingAWall {
protected:
    FacingAWallOnThePanel() { SetSetting("lumetra", "renderSystemLayerInDistortPass", true); }
};

TEST_F(FacingAWallOnThePanel, TheWallIsMarkedWithLinesWhateverTheStyle) {
    for (const int32_t nStyle : {0, 4}) {
        SCOPED_TRACE(testing::Message() << "style " << nStyle);
        SetSetting("collisionBounds", "CollisionBoundsStyle", nStyle);
        EXPECT_TRUE(WalkToTheWall(false, true));
    }
}

/// The play area that the system sets up by itself, 1 m wide, with the user 0.2 m from its wall at
/// x = 0.5, looking down.
class OnTheDefaultPerimeter : public EmptyRoom {
protected:
    void SetUp() override {
        EmptyRoom::SetUp();
        IVRChaperoneSetup& setup = *VRChaperoneSetup();
        const ChaperoneBounds_t walls = Chaperone_BuildWallQuads(k_defaultPerimeter);
        setup.SetWorkingCollisionBoundsInfo(const_cast<HmdQuad_t*>(walls.data()),
                                            static_cast<uint32_t>(walls.size()));
        ASSERT_TRUE(setup.CommitWorkingCopy(ChaperoneConfiguration_Live));
        ASSERT_TRUE(WaitForLiveWalls(4));
        // Even from the middle, every wall is near enough to show a little, and bounds that have
        // shown for three seconds dim until they are hidden once. So the walk starts out of reach
        // of every wall, and the step is longer than a stationary headset's half metre.
        ASSERT_EQ(DebugRequest(0, "pose 2 1.6 0 0 -90 0"), "ok");
        ASSERT_TRUE(WaitFor([] { return !VRChaperone()->GetBoundsVisible(); }));
        ASSERT_TRUE(WaitForHeadsetPicture(
            [](const HeadsetPicture_t& picture) { return CountBoundsPixels(picture) == 0; }));
        ASSERT_EQ(DebugRequest(0, "pose 0.3 1.6 0 0 -90 0"), "ok");
    }
};

TEST_F(OnTheDefaultPerimeter, ASquareShowsOnTheFloorInPlaceOfWalls) {
    // The square is 1.5 m wide, so below the head it fills the middle of the view.
    EXPECT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& picture) { return CountBoundsPixels(picture) > 5000; }));
}

class OnTheDefaultPerimeterOnThePanel : public OnTheDefaultPerimeter {
protected:
    OnTheDefaultPerimeterOnThePanel() {
        SetSetting("lumetra", "renderSystemLayerInDistortPass", true);
    }
};

TEST_F(OnTheDefaultPerimeterOnThePanel, NothingIsDrawnAndThatIsLoggedOnce) {
    constexpr std::string_view k_svFailure = "fail to update collison bounds in a distorted pass";
    ASSERT_TRUE(WaitForLog("scenemixer.txt", k_svFailure));
    const std::optional<HeadsetPicture_t> first = GetHeadsetPicture();
    ASSERT_TRUE(first);
    // Each of these frames tried the bounds again.
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& picture) { return picture.ulNumber > first->ulNumber + 30; }));
    const std::string sLog = ReadFile(LogPath("scenemixer.txt"));
    size_t unFailures = 0;
    for (size_t i = sLog.find(k_svFailure); i != std::string::npos;
         i = sLog.find(k_svFailure, i + 1))
        ++unFailures;
    EXPECT_EQ(unFailures, 1u);
}

} // namespace
