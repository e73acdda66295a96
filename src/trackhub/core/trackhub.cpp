/*
 * Runs the server's main loop and passes on what happens in it. Each turn waits for a wake or the
 * pacer's time limit, queues the events of changed settings, reads waiting events, repairs the
 * shared tracking state and then gives the members their turns. Events go to devices and input
 * first, and a few types are then acted on here. The remaining methods are callbacks from drivers,
 * clients and input, which hand the news to the members concerned. Shared blocks are read and
 * written under their locks, which are kept short.
 */
#include "trackhub/core/trackhub.h"

#include "vrcommon/hostsystem/usbtopology.h"
#include "vrcore/assert.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/threadwatchdog.h"

using namespace vr;

namespace {

void LogUsbDevices(const UsbNode_t& node) {
    // Other kinds of node are not logged, but their children are still visited.
    if (node.eType == EUsbNodeType::Device) {
        LogWithLevel(LogLevel_Detail, "USB device %04x:%04x %s\n", node.unVendorId,
                     node.unProductId, node.sName.c_str());
    }
    for (const UsbNode_t& child : node.children)
        LogUsbDevices(child);
}

} // namespace

void CTrackHub::RunFrame() {
    // The pacer sets the longest wait, and is then told whether a wake or the time limit ended it.
    const bool bWoken = m_events.WaitForEvent(m_pacer.GetWaitMs(CMainLoopPacer::Clock::now()));
    m_pacer.OnWaitEnded(bWoken, CMainLoopPacer::Clock::now());
    // Queued ahead of the loop below, so that a changed setting can be acted on in the same turn.
    for (const EVREventType eType : m_settings.RunFrame())
        m_events.QueueSimpleEvent(eType);

    // Clients may write as fast as this reads, and the rest of the frame must have its turn.
    for (uint32_t unCount = 0; unCount < EventRing_t::k_unCapacity; ++unCount) {
        // What is left after a full ring's worth of events waits for the next turn.
        const std::optional<VREventRecord_t> event = m_events.ReadNextEvent();
        if (!event)
            break;
        ProcessEvent(*event);
    }

    KeepTrackingState();
    FollowDisplayHost();
    m_devices.RunFrame();
    m_input.RunFrame();
    m_chaperone.RunFrame();
    m_applications.RunFrame();
    m_dashboardWatchdog.RunFrame();
    m_web.RunFrame();
    m_mailboxes.PublishGenerations();
    m_store.ReleaseCurrentThreadMemory();

    // The first argument is true when nothing holds the server open: no connection, no application
    // about to launch and no device that blocks the shutdown.
    m_lifetime.RunFrame(!m_connections.HasConnections() && !m_applications.IsLaunchPending() &&
                        !m_drivers.IsAnyDeviceBlockingShutdown());
    m_connections.RemoveDeadConnections();
}

void CTrackHub::KeepTrackingState() {
    const unsigned unChanges = m_trackingSharedState.GetChangeCount();
    // A block that cannot be locked is left alone for this turn, and the next turn tries again.
    const auto pState = m_trackingSharedState.Lock();
    if (!pState.IsHeld())
        return;
    // Turns come at least every k_unEventWaitMs: a second or more of quiet after the last write
    // found.
    constexpr unsigned k_unQuietTurns = 100;
    constexpr os::Duration k_quietAtMost = std::chrono::seconds(1);
    m_keptTracking.TendAndLog(*pState, unChanges, k_unQuietTurns, k_quietAtMost,
                              "the tracking state", m_scribbles);
    // A storm that leaves the mark whole is never found above, nor the geometry written since
    // the last write found.
    if (m_devices.GetDisplay().KeepPublished(*pState)) {
        m_scribbles.Log(LogLevel_Warning, "Another process wrote over the headset's geometry; "
                                          "writing it again");
    }
}

void CTrackHub::FollowDisplayHost() {
    // The compositor hosts the display; once it presents, each of its time-critical threads runs.
    // Any process may write the block, so only a client counts.
    uint32_t unCompositor = 0;
    // The lock lasts as long as this if statement, so it is released before the client list is
    // searched. A vsync id of 0 means nothing has been presented, and the host stays 0.
    if (const auto pState = m_compositorState.Lock(); pState.IsHeld() && pState->unPresentedVsyncId)
        unCompositor = pState->unCompositorProcessId;
    // A host of 0 makes the service link return without asking for anything.
    m_service.FollowDisplayHost(
        unCompositor && m_clients.FindClientByProcessId(unCompositor) ? unCompositor : 0);
}

void CTrackHub::ProcessEvent(const VREventRecord_t& event) {
    // Both see each event before the switch, including the types that it returns early on.
    m_devices.ProcessEvent(event);
    m_input.ProcessEvent(event);

    switch (event.eType) {
    case VREvent_LumetraSectionSettingChanged:
        return ApplySettings();
    // The error stands for the length of the update: the start sets it and the finish puts back
    // none.
    case VREvent_FirmwareUpdateStarted:
        return m_admission.AssertInitError(VRInitError_Init_FirmwareUpdateBusy);
    case VREvent_FirmwareUpdateFinished:
        return m_admission.AssertInitError(VRInitError_None);
    case VREvent_DriverRequestedQuit:
    case VREvent_RestartRequested:
        // Where the status application runs, it deals with both and tells the user.
        if (m_clients.FindClientByType(VRApplication_StatusPanel))
            return;
        LogInfo("A driver has asked the system to %s\n",
                event.eType == VREvent_RestartRequested ? "restart" : "quit");
        return event.eType == VREvent_RestartRequested ? m_lifetime.Restart()
                                                       : m_lifetime.QuitAllProcesses();
    default:
        return;
    }
}

void CTrackHub::ApplySettings() {
    SetLogLevel(m_settings.GetInt32("lumetra", "loglevel"));
    // Settings are read into locals before a block is locked, so no lock is held during the
    // lookup. The event block's lock ends with its own statement, before the tracking block's is
    // taken.
    const bool bSystemButton = m_settings.GetBool("lumetra", "sendSystemButtonToAllApps");
    m_events.GetBlock().Lock()->bSendSystemButtonToAllApps = bSystemButton;

    const int32_t nX = m_settings.GetInt32("lumetra", "displayDebugX");
    const int32_t nY = m_settings.GetInt32("lumetra", "displayDebugY");
    const auto pState = m_trackingSharedState.Lock();
    pState->nDisplayDebugX = nX;
    pState->nDisplayDebugY = nY;
}

void CTrackHub::OnDeviceActivated(TrackedDeviceIndex_t unDevice) {
    m_input.OnDeviceActivated(unDevice);
    // So that nobody finds a headset without its play area.
    if (unDevice == k_unTrackedDeviceIndex_Hmd)
        m_chaperone.RunFrame();
}

void CTrackHub::OnDriversLoaded() {
    m_input.OnDriversLoaded();
    // The log level is tested first, so the USB tree is not enumerated when its lines would be
    // dropped.
    if (!m_drivers.HasHmdDevice() && IsLogLevelEnabled(LogLevel_Detail))
        LogUsbDevices(UsbTopology_Enumerate());
}

void CTrackHub::OnClientConnected(const ClientPtr& pClient) {
    // A new client's key is published in the same way as a changed one.
    OnClientAppKeyChanged(pClient);
}

void CTrackHub::OnClientAppKeyChanged(const ClientPtr& pClient) {
    // Each client has a container of its own, so one path holds a separate key for each of them.
    CPathAccessor(&m_paths).SetString(pClient->GetContainer(), "/client_info/app_key",
                                      pClient->GetAppKey());
}

void CTrackHub::OnClientDisconnected(const ClientPtr& pClient) {
    // The process id is what ties a client to its play area and output work, so both are cleaned
    // up by it.
    m_chaperone.OnClientDisconnected(pClient->GetProcessId());
    m_devices.GetOutputs().OnClientDisconnected(pClient->GetProcessId());
}

RegisteredInput_t CTrackHub::GetRegisteredInput(const std::string& sAppKey) {
    const std::optional<AppManifest_t> manifest = m_applications.GetManifest(sAppKey);
    // An unknown application gets an empty result, with neither a manifest nor bindings.
    if (!manifest)
        return {};
    RegisteredInput_t input{manifest->action_manifest_path()};
    // Only an absolute path is made into a URL; other text, such as a URL or an empty string,
    // stays as it is.
    if (IsAbsolutePath(input.sActionManifestUrl))
        input.sActionManifestUrl = MakeAbsoluteUrl(input.sActionManifestUrl, {});
    for (const CVRMsg_DefaultBinding& binding : manifest->default_bindings()) {
        input.defaultBindings.push_back({binding.controller_type(), binding.url(),
                                         ActionBindingCategoryFromString(binding.category())});
    }
    return input;
}

void CTrackHub::SendMailboxMessage(const std::string& sMailbox, const Json::Value& message) {
    m_mailboxes.SendMailboxMessage(k_ulInvalidMailbox, sMailbox.c_str(),
                                   Json_ToCompactString(message).c_str());
}

void CTrackHub::ReportAssert(const char* pchFile, uint32_t unLine, bool bFatal,
                             const char* pchText) {
    // Null texts are replaced by empty ones before they are passed on.
    AssertMsgImpl(GetAssertHandlerRegistry(), pchFile ? pchFile : "", static_cast<int32_t>(unLine),
                  bFatal, 1, pchText ? pchText : "");
}

const char* CTrackHub::SetThreadWatchdogLocation(const char* pchLocation) {
    // Read before the new location is set, so that a caller can put the old one back when its own
    // work ends.
    const char* pchPrevious = ThreadWatchdogGetLocation();
    ThreadWatchdogSetLocation(pchLocation);
    return pchPrevious;
}

void CTrackHub::ReadFrameTimings(const std::function<void(const FrameTimingRings_t&)>& reader) {
    // The reader runs while the lock is held, so it should be quick and keep no reference to the
    // rings. If the lock is not obtained, it is not called at all.
    if (const auto pState = m_compositorState.Lock())
        reader(pState->frameTimings);
}
