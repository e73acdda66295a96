#include "appcore/services/vrchaperoneclient.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/system.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr float k_flSmallestRadius = 0.00001f;

constexpr HmdVector2_t k_quickCalibrationSizes[] = {
    {{2, 1.5f}}, {{3, 2.25f}}, {{4, 3}}, {{10, 10}}, {{1, 1}}};
constexpr float k_flQuickCalibrationMargin = 0.6f; ///< From the play area to the walls.
constexpr float k_flQuickCalibrationSeatedDrop = 1.2f;

struct LiveSpaces_t {
    HmdMatrix34_t rawFromStanding;
    HmdMatrix34_t standingFromSetup;

    HmdMatrix34_t GetRawFromSetup() const { return rawFromStanding * standingFromSetup; }
};

/// Logs what is missing under the operation's name.
std::optional<LiveSpaces_t> ReadLiveSpaces(const char* pchOperation) {
    const auto standingFromRaw = g_chaperonePaths.standing.Read();
    const auto setupFromStanding = GetSetupStandingFromStanding();
    if (standingFromRaw && setupFromStanding) {
        return LiveSpaces_t{Matrix34_InvertRigid(*standingFromRaw),
                            Matrix34_InvertRigid(*setupFromStanding)};
    }
    LogWithLevel(LogLevel_Error, "%s failed. Cannot query %s", pchOperation,
                 standingFromRaw ? "GetSetupStandingFromStanding"
                                 : "GetRawZeroPoseToStandingAbsoluteTrackingPose");
    return std::nullopt;
}

} // namespace

CChaperoneUniverse* CVRChaperoneClient::RestartWorkingCopy() {
    m_setup.RevertWorkingCopy();
    return m_setup.UpdateWorkingSet();
}

bool CVRChaperoneClient::CommitWithStandingOrigin(const HmdMatrix34_t& rawFromStanding) {
    const HmdMatrix34_t pose =
        g_chaperonePaths.persistentMapFromMap.Read().value_or(k_identityMatrix34) * rawFromStanding;
    m_setup.SetWorkingStandingZeroPoseToRawTrackingPose(&pose);
    return m_setup.CommitWorkingCopy(ChaperoneConfiguration_Live);
}

bool CVRChaperoneClient::RemoveCurrentChaperoneBounds() {
    if (IsDefaultPerimeter()) {
        LogInfo("[CVRChaperoneClient] the bounds is already a defualt one. No action is needed for "
                "RemoveCurrentChaperoneBounds");
        return false;
    }
    LogInfo(
        "[CVRChaperoneClient] try to set the default bounds for the current chaperone universe");

    if (CChaperoneUniverse* pWorking = RestartWorkingCopy()) {
        pWorking->SetBounds(Chaperone_BuildWallQuads(k_defaultPerimeter));
        pWorking->SetPlayAreaSize(k_defaultPlayAreaSize);
        if (const auto persistentFromRaw = g_chaperonePaths.persistentMapFromMap.Read())
            pWorking->ApplyTransform(Matrix34_InvertRigid(*persistentFromRaw));
    }
    if (m_setup.CommitWorkingCopy(ChaperoneConfiguration_Live))
        return true;
    m_setup.RevertWorkingCopy();
    return false;
}

bool CVRChaperoneClient::ClearRoomSetup() {
    if (!RemoveCurrentChaperoneBounds())
        return false;
    LogInfo(" [CVRChaperoneClient] the chaperone bounds are removed successfully \n");
    VREvent_t event{VREvent_RoomSetupChanged, k_unTrackedDeviceIndexInvalid};
    event.data.eRoomSetupChange = RoomSetupChange_Cleared;
    PostGlobalEvent(event);
    return true;
}

void CVRChaperoneClient::CommitFloorHeight(float flHeight) {
    const auto live = ReadLiveSpaces("CommitFloorHeight");
    if (!live)
        return;

    // A commit measures the walls from the standing origin.
    CChaperoneUniverse* pWorking = RestartWorkingCopy();
    if (pWorking && !IsDefaultPerimeter()) {
        pWorking->SetBounds(
            Chaperone_TransformBounds(live->standingFromSetup, pWorking->GetBounds()));
    }

    HmdMatrix34_t rawFromStanding = live->rawFromStanding;
    rawFromStanding.m[1][3] =
        Matrix34_TransformPoint(live->GetRawFromSetup(), {{0, flHeight, 0}}).v[1];
    CommitWithStandingOrigin(rawFromStanding);
}

bool CVRChaperoneClient::CommitPlayspaceCircleBoundary(float flRadius,
                                                       const HmdMatrix34_t& centerPose) {
    if (!(flRadius >= k_flSmallestRadius)) {
        LogWithLevel(LogLevel_Error, "CommitPlayspaceCircleBoundary failed. Invalid radius");
        return false;
    }
    const auto live = ReadLiveSpaces("CommitPlayspaceCircleBoundary");
    if (!live)
        return false;
    if (CChaperoneUniverse* pWorking = RestartWorkingCopy())
        pWorking->SetRoundPlayArea(flRadius);
    return CommitWithStandingOrigin(live->GetRawFromSetup() * centerPose);
}

bool CVRChaperoneClient::CommitPlayspacePerimeter(const std::vector<HmdVector2_t>& points,
                                                  const HmdMatrix34_t& basePose) {
    if (points.size() < k_unMinChaperoneWalls) {
        LogWithLevel(LogLevel_Error, "CommitPlayspacePerimeter failed. Too few perimeter points");
        return false;
    }
    const auto live = ReadLiveSpaces("CommitPlayspacePerimeter");
    if (!live)
        return false;

    const HmdMatrix34_t baseFromSetup = Matrix34_InvertRigid(basePose);
    std::vector<HmdVector2_t> perimeter;
    for (const HmdVector2_t& point : points) {
        const auto inBase = Matrix34_TransformPoint(baseFromSetup, {{point.v[0], 0, point.v[1]}});
        perimeter.push_back({{inBase.v[0], inBase.v[2]}});
    }

    m_setup.NotifyRoomSetupStarting();
    if (CChaperoneUniverse* pWorking = RestartWorkingCopy()) {
        pWorking->SetBounds(Chaperone_BuildWallQuads(perimeter));
        pWorking->SetPlayAreaSize(k_defaultPlayAreaSize);
    }
    return CommitWithStandingOrigin(live->GetRawFromSetup() * basePose);
}

void CVRChaperoneClient::ResetZeroPose() {
    ResetZeroPoseForOrigin(TrackingUniverseSeated);
    ResetZeroPoseForOrigin(TrackingUniverseStanding);
}

void CVRChaperoneClient::NotifyRoomSetupStep(int32_t nStep, bool bFlag) {
    LogInfo(" [CVRChaperoneClient] NotifyRoomSetupStep\n");
    VREvent_t event{VREvent_RoomSetupStep, k_unTrackedDeviceIndexInvalid};
    event.data.roomSetupStep = {nStep, bFlag};
    PostGlobalEvent(event);
}

void CVRChaperoneClient::QuickCalibratePlayspace(int32_t nSizeIndex) {
    LogInfo("QuickCalibratePlayspace %d\n", nSizeIndex);
    TrackedDevicePose_t headset{};
    m_core.GetSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseRaw, 0, &headset, 1);
    if (!headset.bDeviceConnected || !headset.bPoseIsValid) {
        LogInfo("QuickCalibratePlayspace couldn't get a pose from the HMD\n");
        return;
    }
    HmdMatrix34_t pose = headset.xfDeviceToAbsoluteTracking;
    LogInfo("QuickCalibratePlayspace %f %f %f", pose.m[0][3], pose.m[1][3], pose.m[2][3]);

    const int32_t nLastSize = std::size(k_quickCalibrationSizes) - 1;
    const auto [flWidth, flDepth] = k_quickCalibrationSizes[std::clamp(nSizeIndex, 0, nLastSize)].v;
    const float x = flWidth / 2 + k_flQuickCalibrationMargin;
    const float z = flDepth / 2 + k_flQuickCalibrationMargin;
    const HmdVector2_t perimeter[] = {{{-x, -z}}, {{x, -z}}, {{x, z}}, {{-x, z}}};

    m_setup.SetWorkingStandingZeroPoseToRawTrackingPose(&pose);
    m_setup.SetWorkingPlayAreaSize(flWidth, flDepth);
    m_setup.SetWorkingPerimeter(perimeter, std::size(perimeter));
    pose.m[1][3] -= k_flQuickCalibrationSeatedDrop;
    m_setup.SetWorkingSeatedZeroPoseToRawTrackingPose(&pose);
    m_setup.CommitWorkingCopy(ChaperoneConfiguration_Live);
}
