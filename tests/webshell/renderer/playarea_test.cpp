/*
 * Drives the play area through scripts in a web page and checks the outcome from a second client,
 * the test process itself, which reads the same runtime. A typical test changes a working copy
 * from the page, commits it, and then polls the live state with WaitFor, because the change
 * crosses processes. The main fixture starts the system, joins it as an overlay client and opens
 * the page, in that order; a second fixture runs the page with the simulated headset's driver off.
 * Run gives back text: JSON for a value, a bare undefined for no result, and "threw ..." for an
 * exception.
 */
#include "bridgepage.h"

#include "tandril/chaperone.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/mailbox.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>

using namespace support;
using namespace vr;

namespace {

// Holds a double: the system clock's seconds at which playing outside was allowed, or 0 once that
// is withdrawn.
constexpr char k_szOutsideAllowedPath[] = "/chaperone/temporary_playing_outside_playspace_time";

/// A page of the web interface on the simulated headset, and the test as another client of the
/// same play area.
class PlayAreaPage : public BridgePage {
protected:
    // The order matters: VR_Init needs a running system, and the interface needs VR_Init. A failed
    // ASSERT here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override {
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        m_pInternal = static_cast<IVRChaperoneInternal*>(
            VR_GetGenericInterface(IVRChaperoneInternal_Version, nullptr));
        ASSERT_NE(m_pInternal, nullptr);
        OpenPage("/index.html");
        // The bridge's functions may appear some time after the page has loaded, so this polls.
        // SetWorkingPerimeter is one that a page without a headset does not get, so finding it
        // also shows that the page knows of the headset.
        ASSERT_EQ(
            RunUntil("return typeof ZAZAVO.VRChaperoneSetup.SetWorkingPerimeter", "\"function\""),
            "\"function\"");
    }
    void TearDown() override { VR_ShutdownInternal(); }

    /// The live play area's size as this process reads it, or {-1, -1} when there is none.
    static std::array<float, 2> PlayAreaSize() {
        // No real size is negative, so the preset value marks a missing play area and the call's
        // own result need not be looked at.
        std::array<float, 2> size{-1, -1};
        VRChaperone()->GetPlayAreaSize(&size[0], &size[1]);
        return size;
    }
    [[nodiscard]] static bool WaitForPlayAreaSize(float flSizeX, float flSizeZ) {
        // The comparison is exact, without tolerance. The tests use sizes such as 2.5 and 0.75,
        // which a float holds without rounding; choose new ones likewise.
        return WaitFor([&] { return PlayAreaSize() == std::array{flSizeX, flSizeZ}; });
    }

    static std::vector<HmdQuad_t> LiveWalls() {
        uint32_t unCount = 0;
        // Asked twice: without a buffer the call only yields the number of walls, then the second
        // call fills a vector of that size. An empty result can mean either no walls or a failed
        // second call.
        VRChaperoneSetup()->GetLiveCollisionBoundsInfo(nullptr, &unCount);
        std::vector<HmdQuad_t> walls(unCount);
        if (!VRChaperoneSetup()->GetLiveCollisionBoundsInfo(walls.data(), &unCount))
            return {};
        // Another process may commit between the two calls, so the count that came with the data
        // replaces the first one.
        walls.resize(unCount);
        return walls;
    }

    /// Seconds on the system's clock, on which every process of it counts.
    double SystemSeconds() { return TicksToSeconds(GetTicks() - SystemClockOrigin()); }
    // Subtracting this origin from the local ticks makes a time taken here comparable with the
    // times the runtime stores.
    int64_t SystemClockOrigin() { return Server().LockTracking()->nTimerStartTicks; }

    // Fetched in SetUp after VR_Init and not owned here; it must not be used after TearDown has
    // shut the client down.
    IVRChaperoneInternal* m_pInternal = nullptr;
};

// The setters change only the working copy; the commit makes it live. Of the five perimeter
// entries 'bad' is passed over, and the extra z of the last point does not matter, so four points
// remain.
TEST_F(PlayAreaPage, APlayAreaThatThePageCommitsIsTheOneOtherClientsRead) {
    ASSERT_EQ(Run("ZAZAVO.VRChaperoneSetup.SetWorkingPlayAreaSize(2.5, 1.5); "
                  "ZAZAVO.VRChaperoneSetup.SetWorkingPerimeter([{x: -2, y: -2}, {x: 2, y: -2}, "
                  "'bad', {x: 2, y: 2}, {x: -2, y: 2, z: 7}]); "
                  "return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy()"),
              "true");
    ASSERT_TRUE(WaitForPlayAreaSize(2.5f, 1.5f));
    EXPECT_EQ(Run("return ZAZAVO.VRChaperone.GetPlayAreaSize()"), "{\"x\":2.5,\"y\":1.5}");

    // The page sees the walls that this process sees, corner by corner.
    const std::vector<HmdQuad_t> walls = LiveWalls();
    // The perimeter is a closed loop, with one wall per point: the four usable points give four
    // walls, the last one leading back to the first point.
    ASSERT_EQ(walls.size(), 4u);
    Json::Value pageWalls;
    ASSERT_EQ(Json_ParseString(Run("return ZAZAVO.VRChaperoneSetup.GetLiveCollisionBoundsInfo()"),
                               pageWalls),
              JsonResult_Ok);
    ASSERT_TRUE(pageWalls.isArray());
    ASSERT_EQ(pageWalls.size(), walls.size());
    // The page names the coordinates x, y and z where this process has v[0], v[1] and v[2]. The
    // floats are compared exactly, so a value must survive its way through JSON unchanged.
    for (Json::ArrayIndex unWall = 0; unWall < walls.size(); ++unWall) {
        ASSERT_EQ(pageWalls[unWall].size(), 4u);
        for (Json::ArrayIndex unCorner = 0; unCorner < 4; ++unCorner) {
            const HmdVector3_t& corner = walls[unWall].vCorners[unCorner];
            const Json::Value& pageCorner = pageWalls[unWall][unCorner];
            EXPECT_EQ(pageCorner["x"].asFloat(), corner.v[0]) << unWall << " " << unCorner;
            EXPECT_EQ(pageCorner["y"].asFloat(), corner.v[1]) << unWall << " " << unCorner;
            EXPECT_EQ(pageCorner["z"].asFloat(), corner.v[2]) << unWall << " " << unCorner;
        }
    }
    // The page's flat y is the room's z, since the room's y points up. The first point {x: -2, y:
    // -2} therefore becomes v[0] = -2 and v[2] = -2.
    EXPECT_EQ(walls[0].vCorners[0].v[0], -2.0f);
    EXPECT_EQ(walls[0].vCorners[0].v[2], -2.0f);
}

// The rows depend on their order: a refused perimeter leaves the earlier one in place, so the
// second and third rows still expect the 3 walls of the first. In the third row only the first and
// last entries have two numeric coordinates, which leaves 2 points, one too few. The last row then
// replaces the 3 walls with 5.
TEST_F(PlayAreaPage, APerimeterNeedsThreePointsThatAreNotPassedOver) {
    const struct {
        const char* pchPoints;
        const char* pchAnswer;
        size_t unWalls; ///< After the commit.
    } cases[] = {
        {"[{x: 0, y: 0}, {x: 1, y: 0}, 'bad', {x: 1, y: 1}]", "undefined", 3},
        {"[{x: 0, y: 0}, {x: 1, y: 0}]",
         "threw VRChaperoneSetup.SetWorkingPerimeter(): first argument must be at least 3 points "
         "long",
         3},
        {"[{x: 0, y: 0}, {x: 1}, {x: 1, y: 'one'}, null, 5, {x: 1, y: 1}]",
         "threw VRChaperoneSetup.SetWorkingPerimeter(): first argument must be at least 3 points "
         "long",
         3},
        {"[{x: 0, y: 0}, {x: 3, y: 0}, {x: 3, y: 3}, {x: 1, y: 4}, {x: 0, y: 3}]", "undefined", 5},
    };
    for (const auto& [pchPoints, pchAnswer, unWalls] : cases) {
        EXPECT_EQ(Run(std::string("return ZAZAVO.VRChaperoneSetup.SetWorkingPerimeter(") +
                      pchPoints + ")"),
                  pchAnswer)
            << pchPoints;
        // Committing succeeds after a refused perimeter too, as the working copy still holds the
        // last one accepted.
        EXPECT_EQ(Run("return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy()"), "true");
        EXPECT_TRUE(WaitFor([&] { return LiveWalls().size() == unWalls; }))
            << pchPoints << ": " << LiveWalls().size();
    }
}

TEST_F(PlayAreaPage, WithoutAPlayAreaItsSizeFailsAndItHasNoWalls) {
    // As a headset that knows of no room at all.
    const CPropertyAccessor properties(
        static_cast<IVRProperties*>(VR_GetGenericInterface(IVRProperties_Version, nullptr)));
    ASSERT_EQ(properties.SetUint64Property(
                  properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
                  Prop_CurrentUniverseId_Uint64, 0),
              TrackedProp_Success);
    // The property takes effect in the runtime some time after it is set. The page is asked only
    // once this process sees the room gone, shown by the -1 from PlayAreaSize.
    ASSERT_TRUE(WaitFor([] { return PlayAreaSize()[0] < 0; }));
    // Each call reports the missing room in its own way: the size throws, the walls are undefined,
    // and the calibration state is an error number.
    const struct {
        const char* pchScript;
        std::string sExpected;
    } cases[] = {
        {"return ZAZAVO.VRChaperone.GetPlayAreaSize()",
         "threw VRChaperone.GetPlayAreaSize(): GetPlayAreaSize failed"},
        {"return ZAZAVO.VRChaperoneSetup.GetLiveCollisionBoundsInfo()", "undefined"},
        {"return ZAZAVO.VRChaperone.GetCalibrationState()",
         std::to_string(ChaperoneCalibrationState_Error)},
    };
    for (const auto& [pchScript, sExpected] : cases)
        EXPECT_EQ(Run(pchScript), sExpected) << pchScript;
}

TEST_F(PlayAreaPage, RevertingTheWorkingCopyKeepsTheLivePlayArea) {
    ASSERT_EQ(Run("ZAZAVO.VRChaperoneSetup.SetWorkingPlayAreaSize(3, 2); "
                  "return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy()"),
              "true");
    ASSERT_TRUE(WaitForPlayAreaSize(3, 2));
    // The commit after the revert is what gives the check its force: had the revert not restored 3
    // x 2 to the working copy, this commit would make 1 x 1 live.
    EXPECT_EQ(Run("ZAZAVO.VRChaperoneSetup.SetWorkingPlayAreaSize(1, 1); "
                  "ZAZAVO.VRChaperoneSetup.RevertWorkingCopy(); "
                  "return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy()"),
              "true");
    EXPECT_EQ(Run("return ZAZAVO.VRChaperone.GetPlayAreaSize()"), "{\"x\":3,\"y\":2}");
    EXPECT_EQ(PlayAreaSize(), (std::array{3.0f, 2.0f}));
}

TEST_F(PlayAreaPage, APreviewShowsTheWorkingCopyToOtherClientsUntilItIsHidden) {
    ASSERT_TRUE(WaitForPlayAreaSize(4, 3)); // The simulated headset's room.
    // Nothing is committed here, so only the preview can make other clients read 1.25 x 0.75. Once
    // it is hidden they must read the live 4 x 3 again.
    Run("ZAZAVO.VRChaperoneSetup.SetWorkingPlayAreaSize(1.25, 0.75); "
        "ZAZAVO.VRChaperoneSetup.ShowWorkingSetPreview(); return 0");
    EXPECT_TRUE(WaitForPlayAreaSize(1.25f, 0.75f));
    Run("ZAZAVO.VRChaperoneSetup.HideWorkingSetPreview(); return 0");
    EXPECT_TRUE(WaitForPlayAreaSize(4, 3));
}

TEST_F(PlayAreaPage, TheStandingOriginThatThePageSetsIsTheLiveOne) {
    // The rotation is the identity and the scale 1, so only the translation shows. It lands in the
    // last column of the 3 x 4 matrix: x = 0.5 in m[0][3] and z = -1 in m[2][3].
    EXPECT_EQ(Run("ZAZAVO.VRChaperoneSetup.SetWorkingStandingZeroPoseToRawTrackingPose("
                  "{translation: {x: 0.5, y: 0, z: -1}, rotation: {w: 1, x: 0, y: 0, z: 0}, "
                  "scale: {x: 1, y: 1, z: 1}}); "
                  "return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy()"),
              "true");
    HmdMatrix34_t pose{};
    EXPECT_TRUE(WaitFor([&] {
        // The getter reads this process's own working copy, which does not follow the page's
        // commit. Reverting it before each read loads the live state; without that the poll could
        // go on seeing the old pose.
        VRChaperoneSetup()->RevertWorkingCopy();
        return VRChaperoneSetup()->GetWorkingStandingZeroPoseToRawTrackingPose(&pose) &&
               pose.m[0][3] == 0.5f && pose.m[2][3] == -1.0f;
    })) << pose.m[0][3]
        << " " << pose.m[2][3];
}

TEST_F(PlayAreaPage, QuickCalibrationSetsUpTheRoomAndClearingItLeavesTheDefault) {
    // As a headset that was never set up in this room.
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "universe 7"), "ok");
    // The universe changes some time after the request, so the page's state is read only when the
    // runtime no longer counts the room as set up.
    ASSERT_TRUE(WaitFor([&] { return !m_pInternal->IsRoomSetupDone(); }));
    const std::string sState = "return [ZAZAVO.VRChaperone.GetCalibrationState(), "
                               "ZAZAVO.VRChaperoneSetup.IsRoomSetupDone()]";
    EXPECT_EQ(Run(sState),
              "[" + std::to_string(ChaperoneCalibrationState_Error_BaseStationUninitialized) +
                  ",false]");

    // The rows run one after another on the same room, so each must replace what the one before it
    // left. The cleared room still counts as calibrated and set up, with a default perimeter of 1
    // x 1.
    const struct {
        const char* pchScript;
        std::array<float, 2> size;
        bool bDefaultPerimeter;
    } cases[] = {
        {"ZAZAVO.VRChaperoneSetup.QuickCalibratePlayspace(2)", {4, 3}, false},
        {"ZAZAVO.VRChaperoneSetup.QuickCalibratePlayspace(0)", {2, 1.5f}, false},
        {"ZAZAVO.VRChaperoneSetup.ClearRoomSetup()", {1, 1}, true},
    };
    for (const auto& [pchScript, size, bDefaultPerimeter] : cases) {
        Run(std::string(pchScript) + "; return 0");
        // Size and perimeter flag are tested in the same poll, so that a moment when only one of
        // them has changed does not count.
        EXPECT_TRUE(WaitFor([&] {
            return PlayAreaSize() == size && m_pInternal->IsDefaultPerimeter() == bDefaultPerimeter;
        })) << pchScript;
        EXPECT_EQ(Run(sState), "[" + std::to_string(ChaperoneCalibrationState_OK) + ",true]")
            << pchScript;
    }
    // The event's type alone is not enough, as other changes of the room setup, such as a
    // committed floor height, carry the same type.
    EXPECT_TRUE(Server().WaitForEvent([](const VREventRecord_t& event) {
        return event.eType == VREvent_RoomSetupChanged &&
               event.data.eRoomSetupChange == RoomSetupChange_Cleared;
    }));
}

TEST_F(PlayAreaPage, RoomSetupStepsAndZeroPoseResetsReachEveryProcess) {
    // Three calls, four events: ResetZeroPose is expected to announce both a seated and a standing
    // reset.
    Run("ZAZAVO.VRChaperoneSetup.NotifyRoomSetupStep(3, true); "
        "ZAZAVO.VRChaperoneSetup.NotifyRoomSetupStep(4, false); "
        "ZAZAVO.VRChaperone.ResetZeroPose(); return 0");
    const struct {
        EVREventType eType;
        int32_t nStep;
        bool bFlag;
    } cases[] = {
        {VREvent_RoomSetupStep, 3, true},
        {VREvent_RoomSetupStep, 4, false},
        {VREvent_SeatedZeroPoseReset, 0, false},
        {VREvent_StandingZeroPoseReset, 0, false},
    };
    // Step and flag are compared for the room setup steps alone; the 0 and false in the two reset
    // rows are only fillers.
    for (const auto& [eType, nStep, bFlag] : cases) {
        EXPECT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
            return event.eType == eType &&
                   (eType != VREvent_RoomSetupStep || (event.data.roomSetupStep.nStep == nStep &&
                                                       event.data.roomSetupStep.bFlag == bFlag));
        })) << eType
            << " " << nStep;
    }
}

TEST_F(PlayAreaPage, PlayingOutsideIsAllowedFromNowOnTheSystemsClock) {
    // The stored time must lie between two readings taken around the call. With readings of 12.0
    // and 12.3 s, 12.1 passes, while a time counted from the page's own start would fall outside.
    const double flBefore = SystemSeconds();
    Run("ZAZAVO.VRChaperone.SetOkOutsidePlayspace(true); return 0");
    const double flAfter = SystemSeconds();
    const CPathAccessor paths(VRPaths());
    const double flAllowedAt = paths.Get<double>(k_ulRootPathContainer, k_szOutsideAllowedPath);
    EXPECT_GE(flAllowedAt, flBefore);
    EXPECT_LE(flAllowedAt, flAfter);

    Run("ZAZAVO.VRChaperone.SetOkOutsidePlayspace(false); return 0");
    // Starts as an error, so that only the read itself can turn it into success. This shows that a
    // zero is really stored, and not merely that no value was found.
    ETrackedPropertyError eError = TrackedProp_UnknownProperty;
    EXPECT_EQ(paths.Get<double>(k_ulRootPathContainer, k_szOutsideAllowedPath, &eError), 0.0);
    EXPECT_EQ(eError, TrackedProp_Success);
}

TEST_F(PlayAreaPage, TheHeadsetsOwnPlayAreaIsUsedWhileItsImportIsOn) {
    // The simulated headset describes its room.
    for (const bool bImport : {true, false, true}) {
        VRSettings()->SetBool("collisionBounds", "enableDriverBoundsImport", bImport);
        const std::string sExpected = bImport ? "true" : "false";
        EXPECT_EQ(RunUntil("return ZAZAVO.VRChaperone.IsUsingDriverProvidedChaperone()", sExpected),
                  sExpected);
    }
}

TEST_F(PlayAreaPage, ForcedBoundsAreShownUntilTheForceIsLifted) {
    // The second wait shows that lifting the force takes effect; both are polled, since the bounds
    // are read from another process than the one that forces them.
    Run("ZAZAVO.VRChaperone.ForceBoundsVisible(true); return 0");
    EXPECT_TRUE(WaitFor([] { return VRChaperone()->GetBoundsVisible(); }));
    Run("ZAZAVO.VRChaperone.ForceBoundsVisible(false); return 0");
    EXPECT_TRUE(WaitFor([] { return !VRChaperone()->GetBoundsVisible(); }));
}

/// A member of each group that the room setup's messages go to, beside the compositor's own.
class MailboxListener {
public:
    // Needs VR_Init first. Any failure, a missing interface included, leaves the invalid handle,
    // which keeps the destructor from using the mailbox; check IsValid before waiting for
    // messages.
    explicit MailboxListener(const char* pchGroup)
        : m_pMailbox(
              static_cast<IVRMailbox*>(VR_GetGenericInterface(IVRMailbox_Version, nullptr))) {
        if (!m_pMailbox ||
            m_pMailbox->RegisterMailbox(pchGroup, &m_ulHandle, nullptr, 0) != VRMailboxError_None)
            m_ulHandle = k_ulInvalidMailbox;
    }
    ~MailboxListener() {
        if (m_ulHandle != k_ulInvalidMailbox)
            m_pMailbox->UnregisterMailbox(m_ulHandle);
    }
    bool IsValid() const { return m_ulHandle != k_ulInvalidMailbox; }

    /// The next message of that type, as it came; empty when none comes.
    std::string WaitForMessage(const std::string& sType) {
        std::string sFound;
        // The result of the wait is dropped because an empty string already tells the caller that
        // the time ran out.
        static_cast<void>(WaitFor([&] {
            std::array<char, 4096> text{};
            uint32_t unNeeded = 0;
            // Takes messages off the queue until the wanted type turns up, and those passed over
            // are lost. Callers must therefore wait for messages in the order they are sent. Any
            // error, an empty queue included, ends this round and the next poll tries again.
            while (m_pMailbox->GetNextMessage(m_ulHandle, text.data(), text.size(), &unNeeded) ==
                   VRMailboxError_None) {
                Json::Value message;
                if (Json_ParseString(text.data(), message) == JsonResult_Ok &&
                    JsonGetString(message, "type") == sType) {
                    // The raw text is kept rather than the parsed value, so that tests compare the
                    // message exactly, down to the order of its keys.
                    sFound = text.data();
                    return true;
                }
            }
            return false;
        }));
        return sFound;
    }

private:
    IVRMailbox* m_pMailbox;
    MailboxHandle_t m_ulHandle = k_ulInvalidMailbox;
};

TEST_F(PlayAreaPage, TheDrawingsCallsAreMessagesToTheSystemLayerAndTheLink) {
    // Both listeners register before the page makes a call, so that their mailboxes are there when
    // the messages are sent.
    MailboxListener systemLayer("scenemixer_systemlayer");
    MailboxListener link("trl");
    ASSERT_TRUE(systemLayer.IsValid() && link.IsValid());
    const struct {
        const char* pchCall;
        bool bLink;
        const char* pchMessage;
    } cases[] = {
        {"SetPlayspaceMode(2)", false, R"({"mode":2,"type":"set_playspace_mode"})"},
        {"ResetPlayspaceFloorHeight(5)", false,
         R"({"type":"reset_playspace_floorheight","value_source":5})"},
        {"CommitPlayspaceFloorHeight()", false, R"({"type":"commit_playspace_floorheight"})"},
        {"CommitSilentPlayspaceFloorHeight()", false,
         R"({"type":"commit_silent_playspace_floorheight"})"},
        {"ResetPlayspaceRadius()", false, R"({"type":"reset_playspace_radius"})"},
        {"CommitPlayspaceCircleBoundary()", false, R"({"type":"commit_playspace_radius"})"},
        {"ResetPlayspaceBoundsDrawing()", false, R"({"type":"reset_playspace_bounds_drawing"})"},
        {"CommitPlayspaceBoundsDrawing()", false, R"({"type":"commit_playspace_bounds_drawing"})"},
        {"CommitPlayspaceFull()", false, R"({"type":"commit_playspace_full"})"},
    };
    for (const auto& [pchCall, bLink, pchMessage] : cases) {
        ASSERT_EQ(Run(std::string("return ZAZAVO.VRChaperoneSetup.") + pchCall), "undefined");
        Json::Value expected;
        ASSERT_EQ(Json_ParseString(pchMessage, expected), JsonResult_Ok);
        // The type to wait for comes from the expected text itself, and then the whole message is
        // compared. Each message is taken before the next call is made, so nothing wanted is
        // skipped.
        EXPECT_EQ(systemLayer.WaitForMessage(expected["type"].asString()), pchMessage) << pchCall;
    }
    // The compositor took them too: it announces the floor that it committed.
    EXPECT_TRUE(Server().WaitForEvent([](const VREventRecord_t& event) {
        return event.eType == VREvent_RoomSetupChanged &&
               event.data.eRoomSetupChange == RoomSetupChange_FloorHeight;
    }));
    // This request is awaited at the second listener, in the link's own group.
    EXPECT_EQ(Run("return ZAZAVO.Tethra.SendRoomSetupRequest(1)"), "undefined");
    EXPECT_EQ(link.WaitForMessage("tethra_room_setup"), R"({"mode":1,"type":"tethra_room_setup"})");
}

TEST_F(PlayAreaPage, ArgumentsOfTheWrongKindAreRefused) {
    // Arguments are not converted: the string '2' is no double, 1.5 is no int and 1 is no boolean.
    // A surplus argument is refused as well, and a transform must have more than its translation.
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"return ZAZAVO.VRChaperoneSetup.SetWorkingPerimeter({x: 0, y: 0})",
         "threw VRChaperoneSetup.SetWorkingPerimeter(): requires 1 arguments: array"},
        {"return ZAZAVO.VRChaperoneSetup.SetWorkingStandingZeroPoseToRawTrackingPose("
         "{translation: {x: 0, y: 0, z: 0}})",
         "threw VRChaperoneSetup.SetWorkingStandingZeroPoseToRawTrackingPose(): First argument "
         "must be a TransformTRS"},
        {"return ZAZAVO.VRChaperoneSetup.SetWorkingPlayAreaSize('2', 2)",
         "threw VRChaperoneSetup.SetWorkingPlayAreaSize(): requires 2 arguments: double, double"},
        {"return ZAZAVO.VRChaperoneSetup.NotifyRoomSetupStep(1)",
         "threw VRChaperoneSetup.NotifyRoomSetupStep(): requires 2 arguments: int, boolean"},
        {"return ZAZAVO.VRChaperoneSetup.SetPlayspaceMode(1.5)",
         "threw VRChaperoneSetup.SetPlayspaceMode(): requires 1 arguments: int"},
        {"return ZAZAVO.VRChaperone.SetOkOutsidePlayspace(1)",
         "threw VRChaperone.SetOkOutsidePlayspace(): requires 1 arguments: boolean"},
        {"return ZAZAVO.VRChaperoneSetup.CommitWorkingCopy(true)",
         "threw VRChaperoneSetup.CommitWorkingCopy(): requires 0 arguments: "},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(pchScript), pchExpected) << pchScript;
    // None of them changed the play area.
    EXPECT_EQ(PlayAreaSize(), (std::array{4.0f, 3.0f}));
}

// The driver must be switched off before StartSystem, as the system starts with the setting it
// finds. The test does not join the runtime as a client, so there is nothing to shut down
// afterwards.
class NoHeadsetPlayAreaPage : public BridgePage {
protected:
    void SetUp() override {
        SetSetting("driver_null", "enable", false);
        StartSystem();
        OpenPage("/index.html");
        // Waits for the object and not for SetWorkingPerimeter, as the main fixture does, because
        // that function stays undefined without a headset.
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.VRChaperoneSetup", "\"object\""), "\"object\"");
    }
};

TEST_F(NoHeadsetPlayAreaPage, TheCallsThatNeedNoHeadsetAnswerWithoutOne) {
    // The quoted "undefined" is the string that typeof returns for a function the page does not
    // have; the bare one means that a call went through and returned nothing.
    const struct {
        const char* pchScript;
        const char* pchExpected;
    } cases[] = {
        {"return typeof ZAZAVO.VRChaperoneSetup.SetWorkingPerimeter", "\"undefined\""},
        {"return typeof ZAZAVO.VRChaperone.GetPlayAreaSize", "\"undefined\""},
        {"return ZAZAVO.VRChaperoneSetup.QuickCalibratePlayspace(1)", "undefined"},
        {"return ZAZAVO.VRChaperoneSetup.GetLiveCollisionBoundsInfo()", "undefined"},
        {"return ZAZAVO.VRChaperoneSetup.IsRoomSetupDone()", "false"},
        {"return ZAZAVO.VRChaperone.IsUsingDriverProvidedChaperone()", "false"},
        {"return ZAZAVO.VRChaperoneSetup.NotifyRoomSetupStep(1, true)", "undefined"},
        {"return ZAZAVO.VRChaperoneSetup.SetPlayspaceMode(1)", "undefined"},
        {"return ZAZAVO.VRChaperone.SetOkOutsidePlayspace(true)", "undefined"},
        // The page's process is still there to answer.
        {"return ZAZAVO.VRChaperoneSetup.IsRoomSetupDone()", "false"},
    };
    for (const auto& [pchScript, pchExpected] : cases)
        EXPECT_EQ(Run(pchScript), pchExpected) << pchScript;
}

} // namespace
