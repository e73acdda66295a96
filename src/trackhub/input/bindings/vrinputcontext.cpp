/*
 * Sets up the block that is shared with the client, and takes action manifests into use. A
 * manifest with a new object replaces the old one's action properties, drops all bindings,
 * publishes a new version in the block and then starts the loads anew. What was last published is
 * also kept on the server's side, so that MendConnection can notice and undo foreign writes.
 * Operations hold m_mutex throughout and take the source mutex or the block's lock inside it, so
 * neither of these may be held while waiting for m_mutex.
 */
#include "trackhub/input/bindings/vrinputcontext.h"

#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

using namespace vr;

std::string GetStartupManifestUrl(const CAppCoreContext& client) {
    const std::string sPath = JsonGetString(client.GetStartupInfo(), "action_manifest_path");
    return sPath.empty() ? "" : MakeAbsoluteUrl(sPath, {});
}

CVRInputContext::CVRInputContext(CVRInputServer& server, ClientPtr pClient)
    : m_server(server), m_services(server.GetServices()), m_pClient(std::move(pClient)) {}

CVRInputContext::~CVRInputContext() {
    // Stops the playtimes that still run, so the input server must outlive this object. No load
    // can come back in the meantime: the callbacks hold weak pointers, which no longer lock.
    RemoveAllBindings();
}

// Runs without m_mutex and the source mutex, so it must finish before other threads use the
// object. On false there is no block to publish in.
bool CVRInputContext::Init() {
    if (!InputConnectionState_t::Open(m_connection, m_pClient->GetProcessId())) {
        LogInfo("Unable to create shared state for %s\n", m_pClient->GetName().c_str());
        return false;
    }
    {
        const auto pConnection = m_connection.Lock();
        pConnection->unFlags = InputConnectionState_t::Flag_Created;
        pConnection->unBindingsChecksum = 0;
        // Counts on from the counter found in the block: if that is 7, the first Publish writes 8.
        m_published = {0, pConnection->unChangeCounter};
    }
    m_source.sUrl = GetStartupManifestUrl(*m_pClient);
    if (!m_source.sUrl.empty())
        LogInfo("Using action manifest path from init: %s", m_source.sUrl.c_str());
    return true;
}

ManifestSource_t CVRInputContext::GetManifestSource() const {
    const std::scoped_lock lock(m_sourceMutex);
    return m_source;
}

void CVRInputContext::SetManifestSource(ManifestSource_t source) {
    const std::scoped_lock lock(m_sourceMutex);
    m_source = std::move(source);
}

void CVRInputContext::AddClaimedSources(std::set<PathHandle_t>& sources) const {
    // Most clients claim nothing, and the main loop is then spared a lock that they can hold.
    if (m_connection.GetUnlocked()->unClaimedSourceCount == 0)
        return;
    const auto pConnection = m_connection.Lock();
    for (const PathHandle_t ulSource : pConnection->GetClaimedSources())
        sources.insert(ulSource);
}

EVRInputError CVRInputContext::LoadActionManifest() {
    const Lock lock(m_mutex);
    return TakeManifestIntoUse();
}

EVRInputError CVRInputContext::SetActionManifestPath(const std::string& sUrl) {
    Lock lock(m_mutex);
    // Changes the URL alone; the OpenXR text and the interaction profiles stay. m_mutex keeps
    // another call from slipping in between the read and the write.
    ManifestSource_t source = GetManifestSource();
    source.sUrl = sUrl;
    SetManifestSource(std::move(source));

    const ManifestPtr pPrevious = m_pManifest;
    const EVRInputError eError = TakeManifestIntoUse();
    // TakeManifestIntoUse returns early for an unchanged manifest and loads nothing, so the loads
    // are started here. With a new manifest they are already under way.
    if (m_pManifest == pPrevious)
        LoadAllBindings();
    WaitForLoads(lock, "[Input] SetActionManifestPath:");
    return eError;
}

LoadedManifest_t CVRInputContext::ReadManifest() const {
    return m_server.GetManifests().LoadActionManifestFromPath(m_pClient->GetAppKey(),
                                                              m_pClient.get());
}

EVRInputError CVRInputContext::TakeManifestIntoUse() {
    const std::string sAppKey = m_pClient->GetAppKey();
    if (sAppKey.empty()) {
        LogWithLevel(LogLevel_Error, "[Input] LoadActionManifest failed. App %s has no app key\n",
                     m_pClient->GetName().c_str());
        return VRInputError_InvalidParam;
    }

    const LoadedManifest_t manifest = ReadManifest();
    // The manifest and bindings in use before are kept; just the published checksum and flags
    // change.
    if (!manifest.pManifest) {
        PublishChange(InputConnectionState_t::k_unChecksumWithoutManifest, false);
        LogWithLevel(LogLevel_Error,
                     "[Input] LoadActionManifest failed. Could not find action manifest for app "
                     "'%s' with key '%s'\n",
                     m_pClient->GetName().c_str(), sAppKey.c_str());
        return VRInputError_NameNotFound;
    }
    // The cache returns the same object for an unchanged file, so comparing pointers is enough to
    // leave running bindings alone.
    if (manifest.pManifest == m_pManifest)
        return VRInputError_None;

    // Must come before m_pManifest is replaced, since the names to erase are read from the old
    // manifest.
    if (m_pManifest)
        EraseActionProperties();
    m_pManifest = manifest.pManifest;
    RemoveAllBindings();
    WriteActionProperties();
    // All bindings are gone by now, so this checksum is 0. The texts follow with a further
    // PublishChange as loads complete.
    PublishChange(GetBindingsChecksum(), manifest.IsLegacy());

    VREventData_t data{};
    data.bindingLoad.ulAppContainer = m_pClient->GetContainer();
    m_services.events.QueueEvent(VREvent_Input_ActionManifestReloaded,
                                 k_unTrackedDeviceIndexInvalid, data);
    LoadAllBindings();
    return VRInputError_None;
}

void CVRInputContext::EraseActionProperties() const {
    for (const CInputActionSet& set : m_pManifest->GetActionSets()) {
        for (const InputAction_t& action : set.actions)
            m_services.paths.Erase(m_pClient->GetContainer(), action.sName);
    }
}

void CVRInputContext::WriteActionProperties() const {
    const CPathAccessor& paths = m_services.paths;
    for (const CInputActionSet& set : m_pManifest->GetActionSets()) {
        for (const InputAction_t& action : set.actions) {
            ActionProperty_t property{.eType = action.eType};
            if (action.eType == InputActionType_Skeleton)
                property.ulSkeleton = paths.ToHandle(action.sSkeleton);
            // A nonzero result is an error. It costs that one action its property, and the rest
            // are still written.
            if (const auto eError = paths.Set(m_pClient->GetContainer(), action.sName, property)) {
                LogWithLevel(LogLevel_Warning, "Unable to add action %s because %s\n",
                             action.sName.c_str(), ETrackedPropertyErrorToString(eError));
            }
        }
    }
}

void CVRInputContext::PublishChange(uint32_t unChecksum, bool bLegacy) {
    const auto pConnection = m_connection.Lock();
    Publish(*pConnection, unChecksum);
    pConnection->unFlags = InputConnectionState_t::Flag_Created |
                           (bLegacy ? InputConnectionState_t::Flag_LegacyInput : 0);
}

void CVRInputContext::PublishChange() {
    // Computed before the block is locked, to keep that lock short.
    const uint32_t unChecksum = GetBindingsChecksum();
    Publish(*m_connection.Lock(), unChecksum);
}

void CVRInputContext::Publish(InputConnectionState_t& connection, uint32_t unChecksum) {
    // Counted on from what the server wrote, not from what another process may have left.
    m_published = {unChecksum, m_published.unChangeCounter + 1};
    connection.unBindingsChecksum = m_published.unBindingsChecksum;
    connection.unChangeCounter = m_published.unChangeCounter;
}

bool CVRInputContext::MendConnection() {
    const auto pConnection = m_connection.Lock();
    if (pConnection->unBindingsChecksum == m_published.unBindingsChecksum &&
        pConnection->unChangeCounter == m_published.unChangeCounter &&
        pConnection->unFlags & InputConnectionState_t::Flag_Created) {
        return false;
    }
    pConnection->unBindingsChecksum = m_published.unBindingsChecksum;
    pConnection->unChangeCounter = m_published.unChangeCounter;
    // Adds the one flag and leaves the others as found, since the legacy flag isn't part of what
    // m_published remembers.
    pConnection->unFlags |= InputConnectionState_t::Flag_Created;
    m_writtenOver.Log(LogLevel_Warning,
                      "Another process writes over the input state of %s; writing it again",
                      m_pClient->GetName().c_str());
    return true;
}
