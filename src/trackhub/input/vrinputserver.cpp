/*
 * Runs the server's side of input by passing frames, device events and client events on to the
 * member objects that do the work. A profile reload is only queued when it is asked for;
 * ApplyPendingChanges carries it out, in each RunFrame and once more when the drivers have loaded.
 * A client with an app key gets an input context when it connects, and later reloads, source
 * claims and binding changes reach the application through that context. Store work runs apart
 * from this, in RunQuarnFrame on the store worker's thread.
 */
#include "trackhub/input/vrinputserver.h"

#include "trackhub/core/clients/clientlist.h"
#include "trackhub/input/bindings/vrinputcontext.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;

EVRInitError CVRInputServer::Init() {
    if (!m_devices.Init()) {
        LogWithLevel(LogLevel_Error, "[Input] Unable to initialize input shared state\n");
        return VRInitError_Init_Internal;
    }
    m_tasks.Init();
    if (!m_subscriptions.Init() || !m_web.Init()) {
        LogWithLevel(LogLevel_Error, "[Input] Unable to init input server mailbox\n");
        return VRInitError_Init_Internal;
    }
    m_types.CreateBuiltInTypes();
    return VRInitError_None;
}

void CVRInputServer::RunFrame() {
    const CThreadWatchdogLocation location("CVRInputServer::RunFrame");
    // Messages and web requests come first, so that a profile reload they queue is applied in this
    // same frame, before the component states go out.
    m_subscriptions.PumpMessages();
    m_web.RunFrame();
    ApplyPendingChanges();
    m_subscriptions.SendComponentStateUpdates();
    UpdateGlobalSourcePriorities();
}

void CVRInputServer::RunQuarnFrame() {
    const CThreadWatchdogLocation location("CVRInputServer::RunQuarnFrame");
    m_tasks.RunFrame();
}

void CVRInputServer::ProcessEvent(const VREventRecord_t& event) {
    if (event.eType == VREvent_TrackedDeviceDeactivated)
        return m_components.OnDeviceDeactivated(event.unDeviceIndex);

    // The property is looked at only for a property change. Every other event gives false here and
    // skips the device lookup.
    const bool bMayChangeProfile = event.eType == VREvent_PropertyChanged &&
                                   (event.data.property.eProperty == Prop_ControllerType_String ||
                                    event.data.property.eProperty == Prop_InputProfilePath_String);
    InputDeviceInfo_t* pDevice =
        bMayChangeProfile ? m_devices.FindDevice(event.unDeviceIndex) : nullptr;
    // A property event can leave the profile as it was; this check keeps such an event from
    // causing a reload.
    if (pDevice && m_profiles.IsOutOfDate(*pDevice))
        QueueInputProfileReload(pDevice->ulContainer);
}

void CVRInputServer::OnDeviceActivated(TrackedDeviceIndex_t unDevice) {
    const auto ulContainer = m_services.properties.TrackedDeviceToPropertyContainer(unDevice);
    if (InputDeviceInfo_t* pDevice = m_devices.GetDeviceInputInfo(ulContainer)) {
        m_profiles.ApplyDeviceInputProfile(*pDevice, false);
        m_profiles.SetLegacyControllerProperties(*pDevice);
        m_components.CreateAutomaticPoseComponents(ulContainer);
    }
}

void CVRInputServer::OnDriversLoaded() {
    m_types.SetUpDeviceRemapping();
    // The client that has waited for the drivers asks for its bindings before the next frame.
    ApplyPendingChanges();
}

void CVRInputServer::QueueInputProfileReload(PropertyContainerHandle_t ulContainer) {
    const std::scoped_lock lock(m_pendingMutex);
    m_pendingProfileLoads.push_back(ulContainer);
}

void CVRInputServer::ApplyPendingChanges() {
    std::vector<PropertyContainerHandle_t> pending;
    {
        // The lock covers only the swap, so other threads can queue containers while profiles are
        // being applied. Those land in the emptied list and wait for the next call. A container
        // queued twice is applied twice.
        const std::scoped_lock lock(m_pendingMutex);
        pending.swap(m_pendingProfileLoads);
    }
    for (const PropertyContainerHandle_t ulContainer : pending) {
        if (InputDeviceInfo_t* pDevice = m_devices.GetDeviceInputInfo(ulContainer))
            m_profiles.ApplyDeviceInputProfile(*pDevice, true);
    }
    // Checked after the profiles, so type changes made while several were applied lead to one
    // reload of all bindings, not one per device.
    if (m_types.TakeChanges())
        ReloadAllBindings();
}

void CVRInputServer::UpdateGlobalSourcePriorities() {
    const CThreadWatchdogLocation location("CVRInputServer::UpdateGlobalSourcePriorities");
    // Built from empty in each frame, so the claims of a client that has left drop out by
    // themselves. Two clients that claim the same source leave one entry. Scene applications add
    // nothing.
    std::set<PathHandle_t> sources;
    for (const ClientPtr& pClient : m_services.clients.GetClients()) {
        const auto pContext = pClient->GetInputContext();
        if (pContext && !IsSceneApplicationType(pClient->GetApplicationType()))
            pContext->AddClaimedSources(sources);
    }
    m_devices.SetClaimedSources(sources);
}

void CVRInputServer::OnClientConnected(const ClientPtr& pClient) {
    if (pClient->GetAppKey().empty()) {
        return LogInfo("Ignoring connection from %s in CVRInputServer::OnClientConnect because it "
                       "has no app key\n",
                       pClient->GetName().c_str());
    }
    if (!pClient->GetInputContext())
        LogInfo("We don't yet have an input context. This should be okay, but noted.\n");

    const auto pContext = std::make_shared<CVRInputContext>(*this, pClient);
    if (!pContext->Init())
        return;
    // Attached only once Init has succeeded, and before the manifest loads, so code that looks the
    // context up through the client already finds it during the load.
    pClient->SetInputContext(pContext);
    pContext->LoadActionManifest();
}

void CVRInputServer::OnClientAppKeyChanged(const ClientPtr& pClient) {
    if (const auto pContext = pClient->GetInputContext())
        pContext->LoadActionManifest();
}

void CVRInputServer::OnClientDisconnected(const ClientPtr& pClient) {
    // This drops only the client's reference. A thread that got the shared pointer from
    // FindInputContext earlier can use the context until it lets go.
    pClient->SetInputContext(nullptr);
}

void CVRInputServer::ReloadAllBindings() {
    // Has to come before the loop, or the contexts would reload against the manifests cached so
    // far.
    m_manifests.Clear();
    for (const ClientPtr& pClient : m_services.clients.GetClients()) {
        if (const auto pContext = pClient->GetInputContext())
            pContext->ReloadBindings();
    }
}

void CVRInputServer::SetCurrentBinding(const std::string& sAppKey,
                                       const std::string& sControllerType,
                                       const std::string& sUrl) {
    // The manifest supplies the category under which the choice is stored, so without one nothing
    // is stored or reloaded. The choice is stored before the running application reloads.
    const ManifestPtr pManifest = m_manifests.GetManifest(sAppKey).pManifest;
    if (!pManifest)
        return;
    m_tasks.UpdateSubscription(sAppKey, pManifest->GetCategory(), sControllerType, sUrl);
    if (const auto pContext = FindInputContext(sAppKey))
        pContext->ReloadBindingForControllerType(sControllerType);
}

std::shared_ptr<CVRInputContext>
CVRInputServer::FindInputContext(const std::string& sAppKey) const {
    const ClientPtr pClient = m_services.clients.FindClientByAppKey(sAppKey);
    return pClient ? pClient->GetInputContext() : nullptr;
}
