#include "vrcommon/chaperone/chaperonesetup.h"

#include "os/process.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <algorithm>
#include <cinttypes>

namespace {

std::optional<vr::HmdMatrix34_t> GetStandingFromSetup(const CChaperoneUniverse* pUniverse) {
    if (!pUniverse || !pUniverse->GetStandingZeroPose() || !pUniverse->GetSetupStandingZeroPose())
        return std::nullopt;
    return *pUniverse->GetStandingZeroPose() *
           Matrix34_InvertRigid(*pUniverse->GetSetupStandingZeroPose());
}

bool CopyWalls(const ChaperoneBounds_t& walls, vr::HmdQuad_t* pWalls, uint32_t* punCount) {
    if (walls.empty() || !punCount)
        return false;
    const bool bFits = pWalls && *punCount >= walls.size();
    *punCount = static_cast<uint32_t>(walls.size());
    if (bFits)
        std::ranges::copy(walls, pWalls);
    return bFits;
}

bool CopyInverse(const std::optional<vr::HmdMatrix34_t>& transform, vr::HmdMatrix34_t* pInverse) {
    if (transform && pInverse)
        *pInverse = Matrix34_InvertRigid(*transform);
    return transform.has_value();
}

} // namespace

CChaperoneUniverse* CChaperoneSetup::UpdateWorkingSet() {
    const uint64_t ulId = GetCurrentUniverseId();
    if (ulId == 0) {
        LogInfo("[CVRChaperoneClient]  invalidUniverseId in UpdateWorkingSet, do nothing");
        m_working.reset();
        return nullptr;
    }
    if (m_working && m_working->GetId() == ulId) {
        LogInfo("[CVRChaperoneClient]  the working set is already updated %" PRIu64
                " in UpdateWorkingSet, do nothing",
                ulId);
    } else {
        m_working = ReadUniverseFromPaths(ulId);
    }
    return &*m_working;
}

bool CChaperoneSetup::CommitWorkingCopy(vr::EChaperoneConfiguration) {
    CChaperoneUniverse* pWorking = UpdateWorkingSet();
    if (!pWorking) {
        LogInfo(" [CVRChaperoneClient] Failed to commit chaperone working set because no universe "
                "was set\n");
        return false;
    }
    if (!pWorking->IsOriginNearZero()) {
        LogInfo("[CVRChaperoneClient] Failed to commit chaperone working set because tracking "
                "origin is too far from 0\n");
        return false;
    }

    pWorking->SetTimeToNow();
    const std::string sJson = Json_ToStyledString(pWorking->ToCommitJson());
    LogInfo("[CVRChaperoneClient] %s %d universe %s\n", "CVRChaperoneClient::CommitWorkingCopy",
            __LINE__, sJson.c_str());

    const std::optional<bool> accepted = m_host.CommitUniverse(sJson);
    if (!accepted) {
        LogInfo(" [CVRChaperoneClient] Failed to commit chaperone working set because message "
                "timed out\n");
    } else if (!*accepted) {
        LogInfo(" [CVRChaperoneClient] Failed to committed chaperone working copy \n");
    } else {
        LogInfo(" [CVRChaperoneClient] Succeeded to  committed chaperone working copy \n");
    }
    return accepted.value_or(false);
}

bool CChaperoneSetup::GetWorkingPlayAreaSize(float* pflSizeX, float* pflSizeZ) {
    const CChaperoneUniverse* pWorking = UpdateWorkingSet();
    const auto size = pWorking ? pWorking->GetPlayAreaSize() : std::nullopt;
    if (size && pflSizeX && pflSizeZ) {
        *pflSizeX = size->v[0];
        *pflSizeZ = size->v[1];
    }
    return size.has_value();
}

bool CChaperoneSetup::GetWorkingPlayAreaCorners(vr::HmdQuad_t* pCorners) {
    const CChaperoneUniverse* pWorking = UpdateWorkingSet();
    const auto size = pWorking ? pWorking->GetPlayAreaSize() : std::nullopt;
    if (!size || !pCorners)
        return size.has_value();
    const auto standingFromSetup = GetStandingFromSetup(pWorking);
    if (standingFromSetup)
        *pCorners = Chaperone_TransformQuad(*standingFromSetup, Chaperone_BuildPlayAreaQuad(*size));
    return standingFromSetup.has_value();
}

bool CChaperoneSetup::GetWorkingCollisionBoundsInfo(vr::HmdQuad_t* pWalls, uint32_t* punCount) {
    const CChaperoneUniverse* pWorking = UpdateWorkingSet();
    const auto standingFromSetup = GetStandingFromSetup(pWorking);
    return standingFromSetup &&
           CopyWalls(Chaperone_TransformBounds(*standingFromSetup, pWorking->GetBounds()), pWalls,
                     punCount);
}

bool CChaperoneSetup::GetLiveCollisionBoundsInfo(vr::HmdQuad_t* pWalls, uint32_t* punCount) {
    const auto walls = g_chaperonePaths.perimeter.Read();
    const auto setupFromStanding = GetSetupStandingFromStanding();
    return walls && setupFromStanding &&
           CopyWalls(Chaperone_TransformBounds(Matrix34_InvertRigid(*setupFromStanding), *walls),
                     pWalls, punCount);
}

bool CChaperoneSetup::GetWorkingSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) {
    const CChaperoneUniverse* pWorking = UpdateWorkingSet();
    return pWorking && CopyInverse(pWorking->GetSeatedZeroPose(), pTransform);
}

bool CChaperoneSetup::GetWorkingStandingZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) {
    const CChaperoneUniverse* pWorking = UpdateWorkingSet();
    return pWorking && CopyInverse(pWorking->GetStandingZeroPose(), pTransform);
}

void CChaperoneSetup::SetWorkingPlayAreaSize(float flSizeX, float flSizeZ) {
    if (CChaperoneUniverse* pWorking = UpdateWorkingSet())
        pWorking->SetPlayAreaSize({{flSizeX, flSizeZ}});
}

void CChaperoneSetup::SetWorkingCollisionBoundsInfo(const vr::HmdQuad_t* pWalls, uint32_t unCount) {
    if (!pWalls || unCount < k_unMinChaperoneWalls)
        return;
    if (CChaperoneUniverse* pWorking = UpdateWorkingSet())
        pWorking->SetBounds({pWalls, pWalls + unCount});
}

void CChaperoneSetup::SetWorkingPerimeter(const vr::HmdVector2_t* pPoints, uint32_t unCount) {
    if (pPoints)
        SetWorkingCollisionBoundsInfo(Chaperone_BuildWallQuads({pPoints, unCount}).data(), unCount);
}

void CChaperoneSetup::SetWorkingZeroPose(vr::ETrackingUniverseOrigin eOrigin,
                                         const vr::HmdMatrix34_t* pPose) {
    if (CChaperoneUniverse* pWorking = UpdateWorkingSet(); pWorking && pPose)
        pWorking->SetZeroPose(eOrigin, *pPose);
}

void CChaperoneSetup::SetWorkingSeatedZeroPoseToRawTrackingPose(
    const vr::HmdMatrix34_t* pTransform) {
    SetWorkingZeroPose(vr::TrackingUniverseSeated, pTransform);
}

void CChaperoneSetup::SetWorkingStandingZeroPoseToRawTrackingPose(
    const vr::HmdMatrix34_t* pTransform) {
    SetWorkingZeroPose(vr::TrackingUniverseStanding, pTransform);
}

void CChaperoneSetup::ReloadChaperoneData(vr::EChaperoneConfiguration eConfiguration) {
    if (eConfiguration != vr::ChaperoneConfiguration_Live)
        return;
    m_working.reset();
    m_host.RequestReload();
}

bool CChaperoneSetup::GetLiveSeatedZeroPoseToRawTrackingPose(vr::HmdMatrix34_t* pTransform) {
    const auto seated = g_chaperonePaths.seated.Read();
    if (seated && pTransform) {
        *pTransform = g_chaperonePaths.standing.Read().value_or(k_identityMatrix34) *
                      Matrix34_InvertRigid(*seated);
    }
    return seated.has_value();
}

bool CChaperoneSetup::ExportWorkingToBuffer(char* pchBuffer, uint32_t* punSize) {
    const CChaperoneUniverse* pWorking = punSize ? UpdateWorkingSet() : nullptr;
    if (!pWorking)
        return false;
    const std::string sText =
        Json_ToStyledString(WriteChaperoneDocument({{pWorking->GetId(), *pWorking}}));
    const bool bFits = pchBuffer && *punSize > sText.size();
    *punSize = static_cast<uint32_t>(sText.size() + 1);
    if (bFits)
        std::copy_n(sText.c_str(), *punSize, pchBuffer);
    return bFits;
}

bool CChaperoneSetup::ImportBufferToWorking(const char* pchJson) {
    Json::Value document;
    if (!pchJson || Json_ParseString(pchJson, document) != JsonResult_Ok)
        return false;
    auto universes = ReadChaperoneDocument(document);
    const CChaperoneUniverse* pImported =
        universes ? FindChaperoneUniverse(*universes, GetCurrentUniverseId()) : nullptr;
    if (pImported)
        m_working = *pImported;
    return pImported != nullptr;
}

void CChaperoneSetup::ShowWorkingSetPreview() {
    if (const CChaperoneUniverse* pWorking = UpdateWorkingSet()) {
        g_chaperonePaths.showingWorkingPid.Write(static_cast<int32_t>(os::GetCurrentProcessId()));
        WriteUniverseToPaths(*pWorking);
    }
}

void CChaperoneSetup::HideWorkingSetPreview() {
    g_chaperonePaths.showingWorkingPid.Erase();
    m_host.RequestReload();
}

void CChaperoneSetup::NotifyRoomSetupStarting() {
    m_host.PostGlobalEvent({.eType = vr::VREvent_ChaperoneRoomSetupStarting,
                            .unDeviceIndex = vr::k_unTrackedDeviceIndexInvalid});
}
