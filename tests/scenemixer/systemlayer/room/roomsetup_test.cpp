/*
 * Checks how CRoomSetup turns an edited play area into commits to the chaperone interface. The
 * fixture puts a recording client into the interface context, Draw fills the edit state through
 * WithPlayspace, and a commit then reaches the client, which keeps the arguments and answers with
 * bAccept. The tests look at both ends: what the client was handed, and whether the drawing is
 * still there afterwards.
 */
#include "scenemixer/systemlayer/roomsetup.h"

#include "tandril/internal/chaperoneinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vr;

namespace {

/// A play-area client that records the commits it is asked for and answers as it is told.
class RecordingChaperone final : public IVRChaperoneInternal {
public:
    bool GetZeroPoseForOrigin(ETrackingUniverseOrigin, HmdMatrix34_t*) override { return false; }
    void UpdateZeroPose(ETrackingUniverseOrigin, const HmdMatrix34_t&) override {}
    bool HasZeroPose(ETrackingUniverseOrigin) override { return false; }
    bool GetSeatedFromStanding(HmdMatrix34_t*) override { return false; }
    bool GetRawZeroPoseToSeatedAbsoluteTrackingPose(HmdMatrix34_t*) override { return false; }
    bool GetRawZeroPoseToStandingAbsoluteTrackingPose(HmdMatrix34_t*) override { return false; }
    bool GetRawZeroPoseToSetupStandingAbsoluteTrackingPose(HmdMatrix34_t*) override {
        return false;
    }
    void SetBoundsMode(ETrackingUniverseOrigin) override {}
    ETrackingUniverseOrigin GetBoundsMode() override { return TrackingUniverseStanding; }
    void UpdateCollisionBoundsFade(const CollisionBoundsFadeParams_t&) override {}
    bool IsOutsidePlayArea() override { return false; }
    bool ClearRoomSetup() override { return false; }
    void CommitFloorHeight(float flHeight) override { committedFloorHeight = flHeight; }
    // The arguments are kept before the answer is given, so a recorded value means that a commit
    // was asked for, not that it was accepted.
    bool CommitPlayspaceCircleBoundary(float flRadius, const HmdMatrix34_t& pose) override {
        committedRadius = flRadius;
        basePose = pose;
        return bAccept;
    }
    bool CommitPlayspacePerimeter(const std::vector<HmdVector2_t>& points,
                                  const HmdMatrix34_t& pose) override {
        committedPerimeter = points;
        basePose = pose;
        return bAccept;
    }
    void ResetZeroPose() override {}
    void NotifyRoomSetupStep(int32_t, bool) override {}
    void QuickCalibratePlayspace(int32_t) override {}
    bool IsDefaultPerimeter() override { return false; }
    bool IsRoomSetupDone() override { return true; }
    bool IsUsingDriverProvidedChaperone() override { return false; }
    uint64_t GetBoundsHash() override { return 0; }

    // The answer to both playspace commits. A test may change it between two calls.
    bool bAccept = true;
    // Optional, so that a commit that was not asked for differs from one with a radius of 0.
    std::optional<float> committedRadius;
    std::optional<float> committedFloorHeight;
    std::vector<HmdVector2_t> committedPerimeter;
    // Written by the circle and the perimeter commit alike, so an empty value rules out both.
    std::optional<HmdMatrix34_t> basePose;
};

class RoomSetup : public testing::Test {
protected:
    // The members are built before this body runs, so setup exists before the context does. The
    // commits can find the client just because the interface is looked up later than setup's
    // construction.
    RoomSetup() {
        InitInterfaceContext(
            [this](const char* pchVersion) -> void* {
                return std::strcmp(pchVersion, IVRChaperoneInternal_Version) == 0 ? &chaperone
                                                                                  : nullptr;
            },
            false);
    }
    ~RoomSetup() override { ClearInterfaceContext(); }

    /// A centre ahead of the origin, facing +x, and a stroke of that many points.
    void Draw(size_t unStrokePoints) {
        setup.WithPlayspace([&](PlayAreaEditState& playspace) {
            playspace.SetCenter({{0.5f, -1}}, false);
            playspace.SetForward({{1, 0}});
            playspace.flCircleRadius = 1.75f;
            playspace.flFloorHeight = 0.05f;
            playspace.StartStroke({});
            // The integer division puts two points in each row: (0, 0), (1, 0), (0, 1), (1, 1) and
            // so on. Three points make a triangle, two merely a line.
            for (size_t i = 0; i < unStrokePoints; ++i)
                playspace.AddPoint({{1.0f * (i % 2), 1.0f * (i / 2)}});
        });
    }
    bool IsDrawingKept() {
        return setup.WithPlayspace([](PlayAreaEditState& playspace) {
            // An accepted commit clears the drawing, so the centre and the radius set by Draw tell
            // whether it is still there. 1.75 has an exact float value, which makes the comparison
            // with == reliable.
            return playspace.GetCenter().has_value() && playspace.flCircleRadius == 1.75f;
        });
    }

    RecordingChaperone chaperone;
    CRoomSetup setup;
};

TEST_F(RoomSetup, ACommitTheServerRefusesFailsAndKeepsTheDrawing) {
    struct Case_t {
        const char* pchName;
        // A pointer to the member function lets the same steps run for each kind of commit.
        bool (CRoomSetup::*pCommit)();
        size_t unStrokePoints;
    } const k_cases[] = {
        {"bounds drawing", &CRoomSetup::CommitPlayspaceBoundsDrawing, 3},
        {"full, as a perimeter", &CRoomSetup::CommitPlayspaceFull, 3},
        {"full, as a circle", &CRoomSetup::CommitPlayspaceFull, 2},
        {"radius", &CRoomSetup::CommitPlayspaceRadius, 0},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        // The accepted commit at the end of the previous case cleared the drawing, so each case
        // needs a new one.
        Draw(test.unStrokePoints);
        // The refusal has to come first. The second commit then works on the very drawing that the
        // refusal left, which shows that a failed commit can be tried again.
        chaperone.bAccept = false;
        EXPECT_FALSE((setup.*test.pCommit)());
        EXPECT_TRUE(IsDrawingKept());

        chaperone.bAccept = true;
        EXPECT_TRUE((setup.*test.pCommit)());
        EXPECT_FALSE(IsDrawingKept());
    }
}

TEST_F(RoomSetup, AStrokeOfThreePointsCommitsFourAndShorterOnesACircleOrNothing) {
    Draw(3);
    ASSERT_TRUE(setup.CommitPlayspaceFull());
    // The stroke, then the point handed in last.
    EXPECT_EQ(chaperone.committedPerimeter.size(), 4u);
    EXPECT_FALSE(chaperone.committedRadius);

    Draw(2);
    // Two points are too few for a perimeter, and this commit has no circle to fall back on. It
    // leaves the drawing, which the full commit below then sends as a circle.
    EXPECT_FALSE(setup.CommitPlayspaceBoundsDrawing());
    EXPECT_TRUE(IsDrawingKept());
    ASSERT_TRUE(setup.CommitPlayspaceFull());
    EXPECT_EQ(chaperone.committedRadius, 1.75f);
}

TEST_F(RoomSetup, NothingIsCommittedWithoutACentreOrAForwardDirection) {
    Draw(3);
    setup.WithPlayspace([](PlayAreaEditState& playspace) { playspace.SetForward({}); });
    EXPECT_FALSE(setup.CommitPlayspaceRadius());
    // Drawing again brings the forward direction back, so that the centre alone is missing in the
    // second half.
    Draw(3);
    setup.WithPlayspace([](PlayAreaEditState& playspace) { playspace.SetCenter({}, false); });
    EXPECT_FALSE(setup.CommitPlayspaceFull());
    EXPECT_FALSE(chaperone.basePose);
}

TEST_F(RoomSetup, TheBasePoseStandsAtTheCentreOnTheFloorLookingForward) {
    // No stroke at all: the radius commit needs just the centre, the forward direction and the
    // radius.
    Draw(0);
    ASSERT_TRUE(setup.CommitPlayspaceRadius());
    ASSERT_TRUE(chaperone.basePose);
    // Ahead is -z in the pose's own space. From the centre (0.5, 0.05, -1), 2 m along the drawn +x
    // direction end at (2.5, 0.05, -1), with y taken from the floor height.
    const HmdVector3_t vAhead = Matrix34_TransformPoint(*chaperone.basePose, {{0, 0, -2}});
    EXPECT_NEAR(vAhead.v[0], 2.5f, 1e-5f);
    EXPECT_NEAR(vAhead.v[1], 0.05f, 1e-5f);
    EXPECT_NEAR(vAhead.v[2], -1, 1e-5f);
    // A direction is free of the pose's translation, so this checks the rotation alone: the pose
    // turns about the vertical and does not tilt.
    const HmdVector3_t vUp = Matrix34_TransformDirection(*chaperone.basePose, {{0, 1, 0}});
    EXPECT_NEAR(vUp.v[1], 1, 1e-5f);
}

} // namespace
