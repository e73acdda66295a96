/*
 * Ties connected clients and running processes to application records. A client first gets its
 * key, then may be checked for a start, and on connecting is attached to the record with that key,
 * which is added if absent. Each record names one process; when that ends, another client with the
 * same key inherits it. RunFrame finds the ends of processes that are not clients and keeps the
 * shared state published. Public methods take m_mutex, which is not recursive, and the private
 * helpers expect it to be held.
 */
#include "trackhub/apps/appinfomanager.h"

#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <utility>

using namespace vr;

namespace {

constexpr double k_flProcessCheckSeconds = 0.1;

} // namespace

// Members are built in the order of their declaration, so m_state exists before m_list refers to
// it, and m_list before m_scene does.
CAppInfoManager::CAppInfoManager(std::string sConfigFolder, CClientList& clients,
                                 CProcessLifetime& lifetime, CEventQueue& events)
    : m_clients(clients), m_lifetime(lifetime), m_events(events),
      m_list(std::move(sConfigFolder), m_state), m_scene(m_list, m_state, lifetime, events) {}

bool CAppInfoManager::Init() {
    // The shared block must be ready before the list that was built on it is loaded.
    if (!m_state.Init())
        return false;
    const std::scoped_lock lock(m_mutex);
    m_list.Load();
    return true;
}

void CAppInfoManager::RunFrame() {
    const std::scoped_lock lock(m_mutex);
    // Another process cut the block short, and it was made anew as zero: what the server
    // publishes there goes again.
    if (const unsigned unChanges = m_state.GetChangeCount();
        std::exchange(m_unStateChanges, unChanges) != unChanges) {
        // The exchange above has already stored the new count, so one change leads to one
        // republishing.
        m_list.Publish();
        m_scene.Publish();
    }
    m_list.KeepPublished();
    m_scene.KeepPublished();
    // The next check starts out at 0, so the first frame looks at once; after that at least 0.1
    // seconds pass between looks, since asking about every process in every frame would be
    // wasteful.
    if (const double flNow = GetSecondsSinceStart(); flNow >= m_flNextProcessCheck) {
        m_flNextProcessCheck = flNow + k_flProcessCheckSeconds;
        // A client's end shows in its connection; other processes have to be looked at.
        while (const AppRecord_t* pEnded = m_list.FindFirst([this](const AppRecord_t& each) {
            return each.unProcessId && !m_clients.FindClientByProcessId(each.unProcessId) &&
                   !IsProcessRunning(each.unProcessId);
        }))
            OnProcessGone(pEnded->unProcessId);
        m_list.RemoveEndedInstances(m_scene.GetStartingKey());
    }
    m_scene.RunFrame();
}

bool CAppInfoManager::IsLaunchPending() const {
    const std::scoped_lock lock(m_mutex);
    return !m_scene.GetStartingKey().empty();
}

// Returns a copy made under the lock, so the caller holds nothing that a later change of the list
// could invalidate.
std::optional<AppManifest_t> CAppInfoManager::GetManifest(std::string_view svKey) const {
    const std::scoped_lock lock(m_mutex);
    const AppRecord_t* pRecord = m_list.Find(svKey);
    return pRecord ? std::optional(pRecord->manifest) : std::nullopt;
}

// Goes from the surest evidence to the weakest: a record that already names the process, then a
// valid key the client gave, in lower case ("My.App" becomes "my.app"), then its executable, and
// last a key generated from that path.
std::string CAppInfoManager::ChooseAppKey(const CAppCoreContext& client) const {
    if (const AppRecord_t* pRecord = m_list.FindByProcess(client.GetProcessId()))
        return pRecord->Key();
    if (const std::string sGiven = client.GetAppKey(); IsValidAppKey(sGiven))
        return StringToLower(sGiven);

    const std::string sExecutable = client.GetExecutablePath();
    const auto runsThatExecutable = [&](const AppRecord_t& each) {
        return each.manifest.has_binary_path() && !each.manifest.is_template() &&
               PathsEqual(each.manifest.binary_path(), sExecutable);
    };
    // Several applications may share one executable, so the one being started is preferred. It may
    // be an instance, which the search through the list below passes over.
    if (const AppRecord_t* pStarting = m_list.Find(m_scene.GetStartingKey());
        pStarting && runsThatExecutable(*pStarting))
        return pStarting->Key();
    const AppRecord_t* pListed = m_list.FindFirst([&](const AppRecord_t& each) {
        return !each.manifest.is_instance() && runsThatExecutable(each);
    });
    return pListed ? pListed->Key() : GenerateAppKey(sExecutable);
}

void CAppInfoManager::OnClientIdentified(CAppCoreContext& client) {
    const std::scoped_lock lock(m_mutex);
    client.SetAppKey(ChooseAppKey(client));
}

EVRInitError CAppInfoManager::CheckApplicationStart(CAppCoreContext& client) {
    // An OpenXR application is told that the scene is taken, and decides for itself.
    const bool bMayTakeOver = client.GetApplicationType() != VRApplication_OpenXRInstance;
    const std::scoped_lock lock(m_mutex);
    return m_scene.CheckApplicationStart(client.GetProcessId(), client.GetAppKey(), bMayTakeOver);
}

// Relies on the key that OnClientIdentified set. It also runs when a connected client turns into a
// scene application, so it has to cope with a record that already names this process.
void CAppInfoManager::AttachClient(const CAppCoreContext& client) {
    const std::string sKey = client.GetAppKey();
    const AppRecord_t* pRecord = m_list.Find(sKey);
    if (!pRecord)
        pRecord = m_list.Add(MakeBuiltInManifest(sKey, client.GetExecutablePath()));

    // Of several processes with one key, a client counts before a script that started it, and the
    // one that draws the scene before any other.
    const bool bScene = IsSceneApplicationType(client.GetApplicationType());
    // Say the record names script 100. Client 200 replaces it, because 100 is no client; a later
    // client 300 with the same key leaves 200 in place unless 300 is a scene application. The
    // record can still be null here if adding it failed.
    if (pRecord && (bScene || !m_clients.FindClientByProcessId(pRecord->unProcessId)))
        m_list.SetProcess(*pRecord, client.GetProcessId());
    if (bScene)
        m_scene.OnSceneTaken(client.GetProcessId());
    DeliverLaunchArguments();
}

void CAppInfoManager::OnClientConnected(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    AttachClient(*pClient);
}

void CAppInfoManager::OnClientTypeChanged(const ClientPtr& pClient, EVRApplicationType) {
    const std::scoped_lock lock(m_mutex);
    if (IsSceneApplicationType(pClient->GetApplicationType()))
        AttachClient(*pClient);
    else
        m_scene.OnSceneLeft(pClient->GetProcessId());
}

void CAppInfoManager::OnClientDisconnected(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    // The record is released or inherited first, so that the removal of ended instances below sees
    // the final state.
    OnProcessGone(pClient->GetProcessId());
    m_scene.OnSceneLeft(pClient->GetProcessId());
    m_list.RemoveEndedInstances(m_scene.GetStartingKey());
}

// A process that no record names changes nothing, as when the second of two clients with one key
// ends. Without an heir the process becomes 0, which stands for not running.
void CAppInfoManager::OnProcessGone(uint32_t unProcessId) {
    if (const AppRecord_t* pRecord = m_list.FindByProcess(unProcessId)) {
        const ClientPtr pHeir = m_clients.FindClientByAppKey(pRecord->Key());
        m_list.SetProcess(*pRecord, pHeir ? pHeir->GetProcessId() : 0);
    }
}

// The client's key is tried first because a record names only one process: a second client with
// the same key is found by key alone. Processes that are not clients are found by their id.
const AppRecord_t* CAppInfoManager::FindApplicationOf(uint32_t unProcessId) const {
    const ClientPtr pClient = m_clients.FindClientByProcessId(unProcessId);
    const AppRecord_t* pRecord = pClient ? m_list.Find(pClient->GetAppKey()) : nullptr;
    return pRecord ? pRecord : m_list.FindByProcess(unProcessId);
}

// Does nothing until a client with the awaited key is there, so it can be called after each
// attachment.
void CAppInfoManager::DeliverLaunchArguments() {
    const ClientPtr pClient = m_clients.FindClientByAppKey(m_launchArguments.sUndeliveredTo);
    if (m_launchArguments.sUndeliveredTo.empty() || !pClient)
        return;
    // Cleared before the event is queued, so the arguments are announced once. The event carries
    // the handle, not the text, and is addressed to that process.
    m_launchArguments.sUndeliveredTo.clear();
    VREventData_t data{};
    data.applicationLaunch = {pClient->GetProcessId(), m_launchArguments.unHandle};
    m_events.QueueEvent(VREvent_ApplicationMimeTypeLoad, k_unTrackedDeviceIndexInvalid, data, 0,
                        pClient->GetProcessId());
}
