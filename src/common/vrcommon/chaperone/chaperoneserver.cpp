#include "vrcommon/chaperone/chaperoneserver.h"

#include "generated_proto/vr_device_messages.pb.h"
#include "vrcommon/chaperone/chaperonepaths.h"
#include "vrcommon/math/matrix34.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <cinttypes>
#include <cstring>

void CVRChaperoneServer::Init(const std::string& sConfigFolder, EventPoster postEvent) {
    std::scoped_lock lock(m_mutex);
    m_postEvent = std::move(postEvent);
    m_store.Init(sConfigFolder);
    // Clients that outlived an earlier server have kept its values alive.
    Publish();
}

void CVRChaperoneServer::RunFrame() {
    // The headset's documents are copied before the lock, which requests from clients also take.
    std::optional<DriverPlayArea_t> driver = DriverPlayArea_t::Query();
    std::scoped_lock lock(m_mutex);
    if (!driver || *driver == m_driver)
        return;

    const vr::UniverseEventData_t change{m_driver.ulUniverseId, driver->ulUniverseId};
    m_driver = std::move(*driver);
    PublishAndAnnounce();
    if (change.ulPreviousUniverse != change.ulCurrentUniverse) {
        LogInfo("[Chaperone] The universe is now %" PRIu64 "\n", change.ulCurrentUniverse);
        vr::VREventData_t data{};
        data.universe = change;
        Post(vr::VREvent_ChaperoneUniverseHasChanged, data);
    }
}

void CVRChaperoneServer::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_ReloadChaperone>(
        [this](IConnectionContext&, const CVRMsg_ReloadChaperone&) {
            Reload();
            return true;
        });
    connection.RegisterHandler<VRMsg_UpdateZeroPose>(
        [this](IConnectionContext&, const CVRMsg_UpdateZeroPose& request) {
            vr::HmdMatrix34_t pose;
            if (request.zero_pose_size() == sizeof(pose) / sizeof(float)) {
                std::memcpy(&pose, request.zero_pose().data(), sizeof(pose));
                UpdateZeroPose(static_cast<vr::ETrackingUniverseOrigin>(request.origin()), pose);
            }
            return true;
        });
    connection.RegisterHandler<VRMsg_UpdateChaperoneUniverse>(
        [this](IConnectionContext&, const CVRMsg_UpdateChaperoneUniverse& request,
               CVRMsg_UpdateChaperoneUniverseResponse& response) {
            response.set_success(UpdateUniverse(request.universe_json()));
            return true;
        });
}

void CVRChaperoneServer::OnClientDisconnected(uint32_t unPid) {
    std::scoped_lock lock(m_mutex);
    if (g_chaperonePaths.showingWorkingPid.Read() == static_cast<int32_t>(unPid))
        Publish();
}

void CVRChaperoneServer::Reload() {
    std::scoped_lock lock(m_mutex);
    m_store.Reload();
    PublishAndAnnounce();
}

void CVRChaperoneServer::UpdateZeroPose(vr::ETrackingUniverseOrigin eOrigin,
                                        const vr::HmdMatrix34_t& rawFromOrigin) {
    RunFrame();
    std::scoped_lock lock(m_mutex);
    CChaperoneUniverse universe = GetCurrentUniverse();
    if (universe.GetId() == 0 || !universe.SetZeroPose(eOrigin, rawFromOrigin))
        return;
    if (eOrigin == vr::TrackingUniverseStanding && !universe.GetSetupStandingZeroPose())
        universe.SetSetupStandingZeroPose(rawFromOrigin);
    universe.SetTimeToNow();
    m_store.Put(universe);
    Publish();
}

bool CVRChaperoneServer::UpdateUniverse(const std::string& sJson) {
    Json::Value json;
    Json_ParseString(sJson, json);
    auto universe = CChaperoneUniverse::FromJson(json);
    if (!universe) {
        LogWithLevel(LogLevel_Warning, "[Chaperone] Refusing a universe that cannot be read\n");
        return false;
    }

    RunFrame();
    std::scoped_lock lock(m_mutex);
    const auto provided = m_driver.LoadUniverse(universe->GetId());
    universe->SetDriverChecksum(provided ? provided->GetDriverChecksum() : 0);
    m_store.Put(*universe);
    if (universe->GetId() == m_driver.ulUniverseId) {
        PublishAndAnnounce();
        Post(vr::VREvent_ChaperoneRoomSetupCommitted);
    }
    return true;
}

bool CVRChaperoneServer::CreateUniverse(uint64_t ulUniverseId) {
    if (ulUniverseId == 0)
        return false;
    {
        std::scoped_lock lock(m_mutex);
        CChaperoneUniverse universe(ulUniverseId);
        universe.SetTimeToNow();
        m_store.Put(universe);
        if (ulUniverseId == m_driver.ulUniverseId)
            PublishAndAnnounce();
    }
    return SwitchHeadsetTo(ulUniverseId);
}

bool CVRChaperoneServer::RestoreUniverse(uint64_t ulUniverseId) {
    std::unique_lock lock(m_mutex);
    const bool bKnown = FindUniverse(ulUniverseId).has_value();
    lock.unlock();
    return bKnown && SwitchHeadsetTo(ulUniverseId);
}

bool CVRChaperoneServer::TransformUniverse(uint64_t ulUniverseId,
                                           const vr::HmdMatrix34_t& oldFromNewRaw) {
    std::scoped_lock lock(m_mutex);
    auto universe = FindUniverse(ulUniverseId);
    if (!universe || !Matrix34_IsFinite(oldFromNewRaw))
        return false;
    universe->ApplyTransform(oldFromNewRaw);
    m_store.Put(*universe);
    if (ulUniverseId == m_driver.ulUniverseId) {
        g_chaperonePaths.lastRelocalizationTicks.Write(GetTicks());
        PublishAndAnnounce();
    }
    return true;
}

bool CVRChaperoneServer::DeleteUniverse(uint64_t ulUniverseId) {
    std::scoped_lock lock(m_mutex);
    if (!m_store.Remove(ulUniverseId))
        return false;
    if (ulUniverseId == m_driver.ulUniverseId)
        PublishAndAnnounce();
    return true;
}

std::optional<bool> CVRChaperoneServer::CommitUniverse(const std::string& sJson) {
    return UpdateUniverse(sJson);
}

void CVRChaperoneServer::PostGlobalEvent(const vr::VREvent_t& event) {
    if (m_postEvent)
        m_postEvent(event);
}

bool CVRChaperoneServer::SwitchHeadsetTo(uint64_t ulUniverseId) {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const vr::ETrackedPropertyError eError = properties.SetUint64Property(
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
        vr::Prop_CurrentUniverseId_Uint64, ulUniverseId);
    RunFrame();
    return eError == vr::TrackedProp_Success;
}

std::optional<CChaperoneUniverse> CVRChaperoneServer::FindUniverse(uint64_t ulId) {
    const CChaperoneUniverse* pStored = m_store.Find(ulId);
    auto provided = m_driver.LoadUniverse(ulId);
    if (pStored && (!provided || provided->GetDriverChecksum() == pStored->GetDriverChecksum()))
        return *pStored;
    return provided;
}

CChaperoneUniverse CVRChaperoneServer::GetCurrentUniverse() {
    return FindUniverse(m_driver.ulUniverseId).value_or(CChaperoneUniverse(m_driver.ulUniverseId));
}

void CVRChaperoneServer::Publish() {
    const CChaperoneUniverse universe = GetCurrentUniverse();
    m_published = universe.ToJson();
    g_chaperonePaths.showingWorkingPid.Erase();
    if (universe.GetId() == 0)
        ClearChaperoneProperties();
    else
        WriteUniverseToPaths(universe);
}

void CVRChaperoneServer::PublishAndAnnounce() {
    // The compositor answers this event with a reload, so an unchanged play area must not raise it.
    const Json::Value previous = m_published;
    Publish();
    if (m_published != previous)
        Post(vr::VREvent_ChaperoneDataHasChanged);
}

void CVRChaperoneServer::Post(vr::EVREventType eType, const vr::VREventData_t& data) {
    PostGlobalEvent(
        {.eType = eType, .unDeviceIndex = vr::k_unTrackedDeviceIndexInvalid, .data = data});
}
