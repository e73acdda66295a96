/*
 * Carries out room-setup requests: edits to the drawn play area, commits of it to the chaperone
 * server, and a quick rectangle around the headset. Mailbox edits run under the editor's lock,
 * except the detected floor height. A boundary commit copies what it needs from the drawing under
 * that lock, releases it, asks the server, and resets the drawing only when the server agreed.
 * Successful commits from the mailbox are announced with a global event, save the silent floor
 * height. The handlers capture this, so the object has to live for as long as the mailbox and the
 * command list may call them.
 */
#include "scenemixer/systemlayer/roomsetup.h"

#include "scenemixer/context/debugcommandlist.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <cmath>

using namespace vr;

namespace {

// In metres. SetupRectangularPlayArea replaces a shorter side by its default, which covers zero
// and negative sides too.
constexpr float k_flSmallestSide = 0.00001f;
constexpr float k_flDefaultWidth = 3;  ///< Metres, for a rectangle set up without a size.
constexpr float k_flDefaultLength = 2; ///< Metres.
constexpr float k_flRectangleWallHeight = 5;
constexpr float k_flDefaultHeadsetHeight = 1.5f;

void AnnounceRoomSetupChange(ERoomSetupChange eChange) {
    VREventData_t data{};
    data.eRoomSetupChange = eChange;
    PostGlobalEvent(VREvent_RoomSetupChanged, data);
}

/// The four walls around a w x l rectangle centred on the origin, from the floor up.
std::array<HmdQuad_t, 4> BuildRectangleWalls(float flWidth, float flLength) {
    // A 3 x 2 rectangle gives x = 1.5 and z = 1, so the corners run (-1.5, -1), (1.5, -1), (1.5,
    // 1), (-1.5, 1). Each wall joins a corner to the next one, and the modulo joins the fourth
    // corner back to the first.
    const float x = flWidth / 2, z = flLength / 2;
    const HmdVector2_t corners[] = {{{-x, -z}}, {{x, -z}}, {{x, z}}, {{-x, z}}};
    std::array<HmdQuad_t, 4> walls;
    for (size_t i = 0; i < walls.size(); ++i) {
        const HmdVector2_t a = corners[i], b = corners[(i + 1) % walls.size()];
        // Each quad goes up at the first corner, across at wall height and down at the second, so
        // neighbouring walls share an upright edge.
        walls[i] = {{{{a.v[0], 0, a.v[1]}},
                     {{a.v[0], k_flRectangleWallHeight, a.v[1]}},
                     {{b.v[0], k_flRectangleWallHeight, b.v[1]}},
                     {{b.v[0], 0, b.v[1]}}}};
    }
    return walls;
}

/// Nothing, and a log line, for a source that is none of the floor's states.
std::optional<EFloorState> ReadFloorSource(const Json::Value& message) {
    const int32_t nSource = JsonGetInt32(message, "value_source");
    // The number comes from a message, so its range is checked before the cast; Begin then gets
    // only values from None to Chosen.
    if (nSource < int32_t(EFloorState::None) || nSource > int32_t(EFloorState::Chosen)) {
        LogWithLevel(LogLevel_Warning, "Ignoring a floor height reset from source %d\n", nSource);
        return std::nullopt;
    }
    return EFloorState(nSource);
}

} // namespace

std::optional<HmdMatrix34_t> ComputePlayspaceBasePose(const HmdVector2_t& vCenter,
                                                      const HmdVector2_t& vForward,
                                                      float flFloorHeight) {
    // The drawing is two-dimensional on the floor, so v[1] of its vectors is z here and not
    // height.
    const HmdVector3_t vFlatForward{{vForward.v[0], 0, vForward.v[1]}};
    // The negated comparison refuses a NaN direction along with a zero one, neither of which can
    // be normalized.
    if (!(Vector_LengthSquared(vFlatForward) > 0))
        return std::nullopt;
    // A pose looks along its -z.
    const HmdVector3_t vBack = Vector_Normalize(vFlatForward) * -1.0f;
    const HmdVector3_t vUp{{0, 1, 0}};
    // Up cross back gives the axis to the right. Forward (0, -1) makes back (0, 0, 1) and right
    // (1, 0, 0), which is no rotation at all; forward (1, 0) makes back (-1, 0, 0) and right (0,
    // 0, 1), a quarter turn.
    return Matrix34_FromColumns(Vector_Cross(vUp, vBack), vUp, vBack,
                                {{vCenter.v[0], flFloorHeight, vCenter.v[1]}});
}

void CRoomSetup::RegisterHandlers(CVRMailbox& mailbox) {
    // Makes a handler from a commit method. The event goes out only when the method returned true,
    // so listeners hear nothing of a refused commit.
    const auto commit = [this](bool (CRoomSetup::*pCommit)()) {
        return [this, pCommit](const Json::Value&) {
            if ((this->*pCommit)())
                AnnounceRoomSetupChange(RoomSetupChange_PlayArea);
        };
    };
    mailbox.RegisterHandler("commit_playspace_bounds_drawing",
                            commit(&CRoomSetup::CommitPlayspaceBoundsDrawing));
    mailbox.RegisterHandler("commit_playspace_full", commit(&CRoomSetup::CommitPlayspaceFull));
    mailbox.RegisterHandler("commit_playspace_radius", commit(&CRoomSetup::CommitPlayspaceRadius));
    // Both messages commit the same height; they differ only in whether
    // RoomSetupChange_FloorHeight is posted afterwards.
    mailbox.RegisterHandler("commit_playspace_floorheight",
                            [this](const Json::Value&) { CommitFloorHeight(true); });
    mailbox.RegisterHandler("commit_silent_playspace_floorheight",
                            [this](const Json::Value&) { CommitFloorHeight(false); });
    RegisterEditingHandlers(mailbox);
}

void CRoomSetup::RegisterEditingHandlers(CVRMailbox& mailbox) {
    // Wraps an edit so that it runs under the editor's lock. That lock is a std::mutex, so the
    // edit must work on the playspace it is given and not call WithPlayspace or LockPlayspace
    // itself.
    const auto edit = [this](auto function) {
        return [this, function](const Json::Value& message) {
            WithPlayspace([&](PlayAreaEditState& playspace) { function(playspace, message); });
        };
    };
    mailbox.RegisterHandler(
        "reset_playspace_radius", edit([](PlayAreaEditState& playspace, const Json::Value&) {
            playspace.flCircleRadius = PlayAreaEditState::k_flDefaultCircleRadius;
        }));
    mailbox.RegisterHandler(
        "reset_playspace_bounds_drawing",
        edit([](PlayAreaEditState& playspace, const Json::Value&) { playspace.ClearStrokes(); }));
    mailbox.RegisterHandler("set_playspace_mode",
                            edit([](PlayAreaEditState& playspace, const Json::Value& message) {
                                playspace.unMode = JsonGetInt32(message, "mode");
                            }));
    mailbox.RegisterHandler("reset_playspace_floorheight",
                            edit([](PlayAreaEditState& playspace, const Json::Value& message) {
                                // An unknown source leaves the floor's state as it was.
                                if (const auto eSource = ReadFloorSource(message))
                                    playspace.Begin(*eSource);
                            }));
    // The pending height is atomic, so that the server's answer waits for no frame.
    mailbox.RegisterHandler("floor_detection_result", [this](const Json::Value& message) {
        m_playspace.SetPendingFloorHeight(JsonGetFloat(message, "pos"));
    });
}

void CRoomSetup::RegisterDebugCommands(CDebugCommandList& commands) {
    commands.RegisterDebugCommand("quick_reset_room_setup", [this](const Json::Value& message) {
        SetupRectangularPlayArea(JsonGetFloat(message, "hmdheight", k_flDefaultHeadsetHeight),
                                 JsonGetFloat(message, "width"), JsonGetFloat(message, "length"));
    });
}

bool CRoomSetup::CommitPlayspaceBoundsDrawing() {
    return Commit(ECommit::Perimeter);
}

bool CRoomSetup::CommitPlayspaceFull() {
    return Commit(ECommit::PerimeterOrCircle);
}

bool CRoomSetup::CommitPlayspaceRadius() {
    return Commit(ECommit::Circle);
}

bool CRoomSetup::Commit(ECommit eCommit) {
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    if (!pChaperone)
        return false;
    std::unique_lock lock(m_mutex);
    // A copy, because it is used after the lock is released. For a circle it stays empty, which
    // selects the circle boundary further down.
    const std::vector<HmdVector2_t> perimeter =
        eCommit == ECommit::Circle ? std::vector<HmdVector2_t>{} : m_playspace.GetStrokePoints();
    // Only ECommit::Perimeter insists on strokes. With PerimeterOrCircle an empty drawing goes on
    // and becomes a circle of the editor's radius.
    if (eCommit == ECommit::Perimeter && perimeter.empty()) {
        LogWithLevel(LogLevel_Error,
                     "Error getting stroke perimeter on CommitPlayspaceBoundsDrawing");
        return false;
    }
    const auto vForward = m_playspace.GetForward();
    if (!vForward) {
        LogWithLevel(LogLevel_Error, "CommitPlayspaceCircleBoundary error. No forward direction.");
        return false;
    }
    const auto vCenter = m_playspace.GetCenter();
    if (!vCenter) {
        LogWithLevel(LogLevel_Error, "Error getting center on CommitPlayspaceCircleBoundary");
        return false;
    }
    const auto basePose = ComputePlayspaceBasePose(*vCenter, *vForward, m_playspace.flFloorHeight);
    const float flRadius = m_playspace.flCircleRadius;
    // What follows uses only local values. The lock also has to be gone before WithPlayspace,
    // which takes the same mutex again.
    lock.unlock();

    // A drawing of fewer than four points is no perimeter, which makes a circle.
    const bool bCommitted = perimeter.size() < 4
                                ? pChaperone->CommitPlayspaceCircleBoundary(flRadius, *basePose)
                                : pChaperone->CommitPlayspacePerimeter(perimeter, *basePose);
    // A refusal skips the reset, so the strokes and the radius remain for another attempt.
    if (bCommitted)
        WithPlayspace([](PlayAreaEditState& playspace) { playspace.Reset(); });
    return bCommitted;
}

void CRoomSetup::CommitFloorHeight(bool bAnnounce) {
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    if (!pChaperone)
        return;
    // The lock is held once to read the height and once more to end the floor's adjustment, but
    // not during the server call between them, so the render thread is not held up by it.
    const float flFloorHeight =
        WithPlayspace([](PlayAreaEditState& playspace) { return playspace.flFloorHeight; });
    pChaperone->CommitFloorHeight(flFloorHeight);
    WithPlayspace([](PlayAreaEditState& playspace) { playspace.Begin(EFloorState::None); });
    if (bAnnounce)
        AnnounceRoomSetupChange(RoomSetupChange_FloorHeight);
}

void CRoomSetup::FineAdjustFloor(float flStick, float flSeconds) {
    constexpr float k_flDeadZone = 0.1f;
    constexpr float k_flFullSpeed = 0.3f; ///< Metres a second.
    constexpr uint32_t k_unFineAdjustMode = 5;
    // A push of exactly 0.1 is still ignored, and so is NaN, for which the comparison is false.
    if (!(std::abs(flStick) > k_flDeadZone))
        return;
    WithPlayspace([&](PlayAreaEditState& playspace) {
        // Pushing forward lowers the floor and a negative push raises it. A push of 0.5 held for
        // 0.02 s gives 0.5 * 0.02 * 0.3 = 0.003, so the floor sinks by 3 mm. The dead zone is not
        // subtracted from the push.
        playspace.flFloorHeight -= flStick * flSeconds * k_flFullSpeed;
        playspace.unMode = k_unFineAdjustMode;
    });
}

bool CRoomSetup::SetupRectangularPlayArea(float flHeadsetHeight, float flWidth, float flLength) {
    IVRChaperoneSetup* pSetup = vr_internal::VRChaperoneSetup();
    IVRSystem* pSystem = vr_internal::VRSystem();
    if (!pSetup || !pSystem)
        return false;
    // Negated so that NaN takes the default as well. Width and length are judged separately: a
    // width of 4 with a length of 0 gives 4 x 2.
    if (!(flWidth >= k_flSmallestSide))
        flWidth = k_flDefaultWidth;
    if (!(flLength >= k_flSmallestSide))
        flLength = k_flDefaultLength;

    pSetup->NotifyRoomSetupStarting();
    pSetup->RevertWorkingCopy();
    TrackedDevicePose_t headset{};
    pSystem->GetDeviceToAbsoluteTrackingPose(TrackingUniverseRaw, 0, &headset, 1);
    // Without a tracked headset there is nothing to centre the rectangle on, and the live play
    // area stays as it is because nothing has been committed.
    if (!headset.bPoseIsValid)
        return false;
    HmdMatrix34_t pose = headset.xfDeviceToAbsoluteTracking;
    // Row 1, column 3 is the height. A headset at 1.7 in raw space with a headset height of 1.5
    // puts the floor at 0.2.
    pose.m[1][3] -= flHeadsetHeight;

    pSetup->NotifyRoomSetupStarting();
    pSetup->RevertWorkingCopy();
    pSetup->SetWorkingStandingZeroPoseToRawTrackingPose(&pose);
    // Standing and seated space get the same origin, on the floor below the headset.
    pSetup->SetWorkingSeatedZeroPoseToRawTrackingPose(&pose);
    pSetup->SetWorkingPlayAreaSize(flWidth, flLength);
    const std::array<HmdQuad_t, 4> walls = BuildRectangleWalls(flWidth, flLength);
    pSetup->SetWorkingCollisionBoundsInfo(walls.data(), walls.size());
    // The setters above touch only the working copy; this call makes it the live configuration,
    // and its answer is the method's result.
    return pSetup->CommitWorkingCopy(ChaperoneConfiguration_Live);
}
