/*
 * Runs a chaperone server with real settings, property and path managers, and checks what it
 * publishes, which events it sends and what it keeps in its file. A room goes from the working
 * copy through a commit to the paths in g_chaperonePaths and to the file, while a driver's room
 * comes in through a property of the headset. The fixture offers its managers through the
 * interface context. After a test changes a property or setting, RunFrame lets the server act on
 * it. Restart puts a new server in place of the old one and so shows what was really stored.
 */
#include "vrcommon/chaperone/chaperoneserver.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "support/ipc/pipeserver.h"
#include "support/privatesystem.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/files.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The highest and the lowest bit are set, so the number fits neither a signed 64-bit integer nor,
// without rounding, a double. An id that went through either on its way to the file would no
// longer match.
constexpr uint64_t k_ulRoom = 0x8000'0000'0000'0001;
// Corners on the floor as x and z: the first one is the point (-2, 0, -1) in the standing space.
constexpr vr::HmdVector2_t k_triangle[] = {{{-2, -1}}, {{2, -1}}, {{0, 3}}};
constexpr auto k_eLive = vr::ChaperoneConfiguration_Live;

vr::HmdMatrix34_t Pose(float flYaw, const vr::HmdVector3_t& position) {
    return Matrix34_FromTranslation(position) * Matrix34_FromYaw(flYaw);
}

/// Whether a published transform takes the raw space to an origin at that pose.
bool IsOriginAt(const CChaperonePath<vr::HmdMatrix34_t>& path, const vr::HmdMatrix34_t& pose) {
    const auto transform = path.Read();
    // The transform leads from the raw space to the origin's space and the pose leads back, so
    // together they must give the identity. A path without a value counts as no match.
    return transform && Matrix34_IsNear(*transform * pose, k_identityMatrix34, 1e-5f);
}

class ChaperoneServer : public support::PrivateSystem {
protected:
    ChaperoneServer() {
        SetVariable("VR_OVERRIDE", support::RuntimePath());
        InitSharedResourceNamespaceForWatchdog();
        m_settings.Init();
        m_properties.Init();
        m_properties.CreateSharedContainer(m_ulHmd);
        m_paths.Init({});
        // The lazy handles are global and outlive a test, but each test has its own path manager.
        // Handles resolved by an earlier one must be looked up again.
        CLazyPathHandle::ForgetAll();
        // Each pointer is cast to its interface before it becomes a void pointer, because the base
        // may lie at another address than the whole object, and a void pointer can no longer be
        // adjusted.
        const std::map<std::string, void*> interfaces{
            {vr::IVRSettings_Version, static_cast<vr::IVRSettings*>(&m_settings)},
            {vr::IVRProperties_Version, static_cast<vr::IVRProperties*>(&m_properties)},
            {vr::IVRPaths_Version, static_cast<vr::IVRPaths*>(&m_paths)}};
        InitInterfaceContext(
            [&](const char* pchVersion) {
                return interfaces.contains(pchVersion) ? interfaces.at(pchVersion) : nullptr;
            },
            false);
        // Set before the first server starts, so that its first frame already finds the current
        // universe.
        m_hmd.Set(m_ulHmd, vr::Prop_CurrentUniverseId_Uint64, k_ulRoom);
        Restart();
    }

    // Runs before the members are destroyed, so the context does not keep pointers to dead
    // managers.
    ~ChaperoneServer() override { ClearInterfaceContext(); }

    void Restart() {
        // emplace destroys the old server before it builds the new one, so nothing is carried over
        // in memory.
        m_server.emplace().Init(
            ConfigPath(), [this](const vr::VREvent_t& event) { m_events.push_back(event.eType); });
        m_server->RunFrame();
    }

    vr::IVRChaperoneSetup& Editor() { return m_server->GetSetup(); }
    std::vector<vr::EVREventType> TakeEvents() { return std::exchange(m_events, {}); }
    float LiveWidth() { return g_chaperonePaths.playArea.Read().value().v[0]; }

    void CommitRoom(float flWidth) {
        Editor().SetWorkingStandingZeroPoseToRawTrackingPose(&m_standing);
        Editor().SetWorkingPerimeter(k_triangle, std::size(k_triangle));
        Editor().SetWorkingPlayAreaSize(flWidth, 1.5f);
        ASSERT_TRUE(Editor().CommitWorkingCopy(k_eLive));
    }

    /// Where the first live wall starts, in the raw space.
    vr::HmdVector3_t RawWallCorner() {
        vr::HmdQuad_t walls[std::size(k_triangle)]{};
        uint32_t unCount = std::size(walls);
        EXPECT_TRUE(Editor().GetLiveCollisionBoundsInfo(walls, &unCount));
        // The walls are given in the standing space. Inverting the published transform brings the
        // corner back to the raw space, where it can be compared before and after the origin
        // moves.
        return Matrix34_TransformPoint(
            Matrix34_InvertRigid(g_chaperonePaths.standing.Read().value()), walls[0].vCorners[0]);
    }

    const std::string m_sFile = ConfigPath("chaperone_info.vrchap");
    const vr::HmdMatrix34_t m_standing = Pose(2.5f, {{1, -1.5f, 3}});
    // The order matters: m_paths and m_hmd need m_properties, and m_ulHmd needs m_hmd. The server
    // comes last, so it is destroyed while the managers and the event list it uses still exist.
    CSettingsManager m_settings;
    CPropertyManager m_properties;
    CPathManager_Server m_paths{m_properties};
    const vr::CPropertyAccessor m_hmd{&m_properties};
    const vr::PropertyContainerHandle_t m_ulHmd = m_hmd.TrackedDeviceToPropertyContainer(0);
    std::vector<vr::EVREventType> m_events;
    std::optional<CVRChaperoneServer> m_server;
};

TEST_F(ChaperoneServer, ACommittedRoomReplacesTheDefaultAndSurvivesARestart) {
    EXPECT_EQ(g_chaperonePaths.isDefaultPerimeter.Read(), true);
    EXPECT_EQ(g_chaperonePaths.roomSetupDone.Read(), false);
    EXPECT_FALSE(g_chaperonePaths.seated.Read());
    const auto ulDefaultHash = g_chaperonePaths.boundsHash.Read();
    TakeEvents();

    CommitRoom(2);
    EXPECT_THAT(TakeEvents(), ElementsAre(vr::VREvent_ChaperoneDataHasChanged,
                                          vr::VREvent_ChaperoneRoomSetupCommitted));
    Editor().ReloadChaperoneData(k_eLive);
    // What was loaded equals what is live, so there is no change to tell anyone about.
    EXPECT_THAT(TakeEvents(), IsEmpty());

    Restart();
    EXPECT_EQ(g_chaperonePaths.state.Read(), vr::ChaperoneCalibrationState_OK);
    EXPECT_EQ(g_chaperonePaths.isDefaultPerimeter.Read(), false);
    EXPECT_NE(g_chaperonePaths.boundsHash.Read(), ulDefaultHash);
    EXPECT_EQ(LiveWidth(), 2);
    EXPECT_TRUE(IsOriginAt(g_chaperonePaths.standing, m_standing));
    EXPECT_LT(Vector_Distance(RawWallCorner(), Matrix34_TransformPoint(m_standing, {{-2, 0, -1}})),
              1e-5f);
    vr::HmdMatrix34_t working;
    ASSERT_TRUE(Editor().GetWorkingStandingZeroPoseToRawTrackingPose(&working));
    EXPECT_TRUE(Matrix34_IsNear(working, m_standing, 1e-5f));
}

TEST_F(ChaperoneServer, RecentringByRequestLeavesTheWallsInPlace) {
    CommitRoom(2);
    const vr::HmdVector3_t corner = RawWallCorner();
    const vr::HmdMatrix34_t head = Pose(-1, {{0.5f, 0, 2}});
    {
        // The enclosing block ends the pipe server before Restart destroys the chaperone server
        // that its handlers belong to.
        const support::CPipeServer pipeServer("Chaperone", [&](CConnectionThread& connection) {
            m_server->RegisterHandlers(connection);
        });
        CIPCPipe pipe;
        ASSERT_TRUE(pipe.Connect("Chaperone"));
        CVRMsg_UpdateZeroPose request;
        request.set_origin(vr::TrackingUniverseStanding);
        for (const auto& row : head.m)
            request.mutable_zero_pose()->Add(std::begin(row), std::end(row));
        SendOneWay<VRMsg_UpdateZeroPose>(pipe, request);

        // None of these may change anything.
        request.set_zero_pose(3, NAN);
        SendOneWay<VRMsg_UpdateZeroPose>(pipe, request);
        // Element 3 is the x of the position, the last of the four in the first row. With 9 in it
        // the values are all finite again, so it is the thirteenth number, added next, that has to
        // get this pose refused.
        request.set_zero_pose(3, 9);
        request.add_zero_pose(0);
        SendOneWay<VRMsg_UpdateZeroPose>(pipe, request);
        CVRMsg_UpdateChaperoneUniverse update;
        update.set_universe_json("{");
        // The poses were sent one way, without an answer. Waiting for the reply to this later
        // request on the same pipe gives the server time to handle them before the test goes on.
        EXPECT_FALSE(
            SendRequest<VRMsg_UpdateChaperoneUniverse>(pipe, update, 30'000).value().success());
    }
    Restart();
    EXPECT_TRUE(IsOriginAt(g_chaperonePaths.standing, head));
    EXPECT_LT(Vector_Distance(RawWallCorner(), corner), 1e-5f);
}

TEST_F(ChaperoneServer, TheUsersChangesToADriversRoomHoldUntilTheDriverChangesIt) {
    const auto provide = [&](float flWidth, const char* pchTime) {
        m_hmd.SetString(
            m_ulHmd, vr::Prop_DriverProvidedChaperoneJson_String,
            FormatString(R"({"universes": [{"universeID": "%lu", "time": "%s", "play_area": [%f, 1],
                            "standing": {"translation": [0, 0, 0], "yaw": 0}}]})",
                         k_ulRoom, pchTime, flWidth));
        m_server->RunFrame();
    };
    provide(3, "Monday");
    EXPECT_EQ(LiveWidth(), 3);
    CommitRoom(2);
    // Only the time differs from Monday's room, which does not count as a change by the driver, so
    // the user's width of 2 stays.
    provide(3, "Tuesday");
    Restart();
    EXPECT_EQ(LiveWidth(), 2);
    provide(4, "Tuesday");
    EXPECT_EQ(LiveWidth(), 4);

    // Without the import the user's own room is live again with its width of 2: the driver's 4 had
    // covered it but not replaced it.
    m_settings.SetBool("collisionBounds", "enableDriverBoundsImport", false);
    m_server->RunFrame();
    EXPECT_EQ(LiveWidth(), 2);
}

TEST_F(ChaperoneServer, DriversSwitchAndRelocaliseUniverses) {
    CommitRoom(2);
    TakeEvents();
    EXPECT_FALSE(m_server->RestoreUniverse(7));
    ASSERT_TRUE(m_server->CreateUniverse(7));
    EXPECT_THAT(TakeEvents(), testing::Contains(vr::VREvent_ChaperoneUniverseHasChanged));
    // The new universe becomes current with the default room, which is 1 wide.
    EXPECT_EQ(LiveWidth(), 1);

    const vr::HmdMatrix34_t oldFromNew = Pose(0.7f, {{2, 0, -1}});
    ASSERT_TRUE(m_server->TransformUniverse(k_ulRoom, oldFromNew));
    ASSERT_TRUE(m_server->RestoreUniverse(k_ulRoom));
    // The standing pose was stored in the old raw space. The inverse of oldFromNew takes it to the
    // new one, so the origin stays at the same place in the real room.
    EXPECT_TRUE(
        IsOriginAt(g_chaperonePaths.standing, Matrix34_InvertRigid(oldFromNew) * m_standing));
    EXPECT_FALSE(g_chaperonePaths.seated.Read());
    ASSERT_TRUE(m_server->DeleteUniverse(k_ulRoom));
    // The deleted universe is still the current one, so its place is taken by the default room and
    // not by nothing.
    EXPECT_EQ(LiveWidth(), 1);

    m_hmd.Erase(m_ulHmd, vr::Prop_CurrentUniverseId_Uint64);
    m_server->RunFrame();
    EXPECT_FALSE(g_chaperonePaths.state.Read());
    // Without a current universe there is nothing to store a room under.
    EXPECT_FALSE(Editor().CommitWorkingCopy(k_eLive));
}

// A read that a write of another process hides for longer than the reader's patience tells
// nothing of the room, which must not flip to no universe and back.
TEST_F(ChaperoneServer, AWriteThatHidesTheHeadsetsPropertiesChangesNoUniverse) {
    CommitRoom(2);
    const auto ulHash = g_chaperonePaths.boundsHash.Read();
    TakeEvents();
    const auto pContainer = CPropertyContainer::Create(
        CPropertyManager::SharedContainerName(m_ulHmd), EContainerOpenMode::Open);
    ASSERT_TRUE(pContainer);
    // The write stays open over two frames, so the server meets the hidden properties more than
    // once. The third frame, after EndWrite, would show a switch back.
    pContainer->BeginWrite();
    m_server->RunFrame();
    m_server->RunFrame();
    pContainer->EndWrite();
    m_server->RunFrame();
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(g_chaperonePaths.boundsHash.Read(), ulHash);
    EXPECT_EQ(LiveWidth(), 2);
}

TEST_F(ChaperoneServer, WhatCannotBeReadInTheFileIsNeverLost) {
    // The seated pose is text instead of an object, so this universe cannot be used. Committing
    // another room writes the file again and must carry the odd entry along.
    support::WriteFile(m_sFile, R"({"universes": [{"universeID": 7, "seated": "odd"}]})");
    Restart();
    CommitRoom(2);
    EXPECT_THAT(support::ReadFile(m_sFile), HasSubstr("odd"));

    support::WriteFile(m_sFile, R"({"universes": [)");
    m_server->Reload();
    Restart();
    // The file was cut off in the middle, yet the new server finds the room: it was stored again
    // before the restart, and the broken text was set aside in a .bad file.
    EXPECT_EQ(LiveWidth(), 2);
    CDirIterator kept(ConfigPath(), "*.bad");
    ASSERT_TRUE(kept.Next());
    EXPECT_EQ(support::ReadFile(ConfigPath(kept.GetName())), R"({"universes": [)");
}

TEST_F(ChaperoneServer, AWorkingCopyIsExportedPreviewedAndCheckedWithoutBeingStored) {
    CommitRoom(2);
    Editor().SetWorkingPlayAreaSize(5, 5);
    uint32_t unSize = 0;
    // Without a buffer the call fails but reports the size needed, which the second call then
    // uses.
    EXPECT_FALSE(Editor().ExportWorkingToBuffer(nullptr, &unSize));
    std::vector<char> text(unSize);
    ASSERT_TRUE(Editor().ExportWorkingToBuffer(text.data(), &unSize));
    // Drops the width of 5 from the working copy, so that it can only come back from the exported
    // text.
    Editor().RevertWorkingCopy();
    ASSERT_TRUE(Editor().ImportBufferToWorking(text.data()));

    Editor().ShowWorkingSetPreview();
    // A preview belongs to the process that asked for it. The end of another process leaves it
    // alone, and the end of its own brings back the committed width of 2.
    m_server->OnClientDisconnected(os::GetCurrentProcessId() + 1);
    EXPECT_EQ(LiveWidth(), 5);
    m_server->OnClientDisconnected(os::GetCurrentProcessId());
    EXPECT_EQ(LiveWidth(), 2);

    // A pose too far from the raw origin makes the whole commit fail: here 1000.5 along x.
    const vr::HmdMatrix34_t farAway = Pose(0, {{1000.5f, 0, 0}});
    Editor().SetWorkingSeatedZeroPoseToRawTrackingPose(&farAway);
    EXPECT_FALSE(Editor().CommitWorkingCopy(k_eLive));
}

} // namespace
