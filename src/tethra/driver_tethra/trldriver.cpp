/*
 * Ties the streaming session to the VR host. Init fetches the host's interfaces and starts a
 * thread that builds the server and the devices under the driver's lock; RunFrame does nothing
 * until that thread reports completion. After that, each frame updates the network state and the
 * quit rule, passes host events on, runs the server's frame and looks for a new client session.
 * Cleanup shuts the session down but leaves its objects in place, and the destructor releases
 * them. The hand devices have a lock of their own, so looking one up does not wait for the
 * driver's lock.
 */
#include "tethra/driver_tethra/trldriver.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "vrcommon/driverlog/driverlogrelay.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/systeminfo.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include "tandril/driver.h"

#include <array>
#include <chrono>
#include <strings.h>

namespace {

constexpr uint32_t k_unSettingTextSize = 1024;

/// A text setting; none when it cannot be read.
std::optional<std::string> ReadText(vr::IVRSettings& settings, const char* pchSection,
                                    const char* pchKey) {
    std::array<char, k_unSettingTextSize> text{};
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    settings.GetString(pchSection, pchKey, text.data(), text.size(), &eError);
    if (eError != vr::VRSettingsError_None)
        return std::nullopt;
    // A text that fills the buffer is cut to 1023 characters, so the string made from it always
    // ends inside the array.
    text.back() = 0;
    return std::string(text.data());
}

// The default stands in only when the read reports an error; a stored false comes back as false
// even if the default is true.
bool ReadBool(vr::IVRSettings& settings, const char* pchKey, bool bDefault) {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bValue = settings.GetBool(TRLDriver::k_pchSection, pchKey, &eError);
    return eError == vr::VRSettingsError_None ? bValue : bDefault;
}

} // namespace

TRLDriver::TRLDriver(std::unique_ptr<ITRLDriverComponents> pComponents)
    : m_pComponents(std::move(pComponents)) {}

// The driver check and the init thread are joined first, since both use members released below.
// The flag then makes an ActivateHMDNow from a session thread return without touching the headset.
TRLDriver::~TRLDriver() {
    StopDriverCheck();
    if (m_initThread.joinable())
        m_initThread.join();
    m_bShuttingDown = true;
    // As in Cleanup: the server's threads end without the driver's lock held.
    m_pServer.reset();
    const std::scoped_lock lock(m_driverMutex);
    m_pHeadset.reset();
    {
        const std::scoped_lock handLock(m_handDeviceMutex);
        m_handDeviceTable.clear();
        m_activeHandDevices = {};
    }
    m_pPoseIntake.reset();
    m_pPlaceholder.reset();
}

// Success means only that the interfaces were found and the init thread was started. Whether the
// server came up is known later, through m_bInitSucceeded and the log.
vr::EVRInitError TRLDriver::Init(vr::IVRDriverContext* pContext) {
    if (!m_interfaces.Fetch(pContext))
        return vr::VRInitError_Init_InterfaceNotFound;
    // A second Init ends the first session before anything new is made; the log comes after
    // that, since Cleanup lets it go.
    if (m_initThread.joinable())
        m_initThread.join();
    if (m_pServer)
        Cleanup();
    m_bShuttingDown = false;
    InitDriverLog(m_interfaces.pLog);
    // A fatal line asks the host to restart the driver.
    TRLSetFatalHandler([pHost = m_interfaces.pHost](const std::string& sMessage) {
        pHost->RestartRequest(sMessage.c_str(), nullptr, nullptr, nullptr);
        return 0;
    });
    LogInfo("TRLDriver::Init()\n");
    // The common library's own users in the driver (mailboxes, resources) reach the server
    // through the same context.
    InitInterfaceContext(
        [pContext](const char* pchVersion) { return pContext->GetGenericInterface(pchVersion); },
        true);

    m_pPlaceholder = std::make_unique<TRLHmdNotConnected>();
    if (ShouldShowPlaceholder(*m_interfaces.pSettings))
        m_interfaces.pHost->TrackedDeviceAdded(TRLHmdNotConnected::k_pchSerialNumber,
                                               vr::TrackedDeviceClass_HMD, m_pPlaceholder.get());

    // Cleared before the thread starts, so that a true left by an earlier session cannot let
    // RunFrame work on a half-built one.
    m_bInitComplete = false;
    m_initThread = std::thread([this] { InitThread(); });
    return vr::VRInitError_None;
}

bool TRLDriver::ShouldShowPlaceholder(vr::IVRSettings& settings) {
    if (IsQuarnStreamingActive())
        return true;
    {
        VR_TRACE_SCOPE("TRLDriver::BDetectVeyraWirelessAdapter", "%s", "");
        if (IsUsbDevicePresent(k_usDongleVendorId, k_usDongleProductId))
            return true;
    }
    // An unreadable setting gives an empty optional, which equals no name, so the answer is then
    // false.
    return ReadText(settings, "LastKnown", "ActualHMDDriver") == k_pchDriverName;
}

// Both servers are on by default, and a client remote that can be read turns both off. With both
// clients enabled and readable, the arguments carry both remote addresses and no server.
TRLRootArgs TRLDriver::ReadRootArgs(vr::IVRSettings& settings) {
    TRLRootArgs args;
    args.bServerUDP = ReadBool(settings, "serverUDPEnable", true);
    args.bServerTCP = ReadBool(settings, "serverTCPEnable", true);
    const std::optional<std::string> sMode = ReadText(settings, k_pchSection, "reqEncMode");
    // An unreadable mode counts as "auto", in which enableEncryption picks "aes" or "mid". Any
    // other text is passed on unchanged.
    if (!sMode || strcasecmp(sMode->c_str(), "auto") == 0)
        args.sReqEncMode = ReadBool(settings, "enableEncryption", false) ? "aes" : "mid";
    else
        args.sReqEncMode = *sMode;
    if (ReadBool(settings, "clientUDPEnable", false)) {
        // The servers go off only once the address has been read: with clientUDPEnable set but no
        // readable clientUDPRemote, they keep their own settings.
        if (std::optional<std::string> sRemote =
                ReadText(settings, k_pchSection, "clientUDPRemote")) {
            args.bServerUDP = args.bServerTCP = false;
            args.udpRemoteAddresses.push_back(std::move(*sRemote));
        }
    }
    if (ReadBool(settings, "clientTCPEnable", false)) {
        if (std::optional<std::string> sRemote =
                ReadText(settings, k_pchSection, "clientTCPRemote")) {
            args.bServerUDP = args.bServerTCP = false;
            args.sTCPRemoteAddress = std::move(*sRemote);
        }
    }
    return args;
}

// Holds the driver's lock for the whole build, so an ActivateHMDNow from another thread waits
// until the server and the devices are there.
void TRLDriver::InitThread() {
    const std::scoped_lock lock(m_driverMutex);
    m_pMaintenance = m_pComponents->CreateNetworkMaintenance(*this);
    m_pLinkStatePaths = m_pComponents->CreateLinkStatePaths(*this);
    if (m_pMaintenance)
        m_pMaintenance->UpdateNetworkInfo();
    if (m_pLinkStatePaths)
        m_pLinkStatePaths->MarkLinkEnvironment();

    const TRLRootArgs args = ReadRootArgs(*m_interfaces.pSettings);
    m_pServer = std::make_unique<TRLServer>(args, *this, [this](TRLServer& server) {
        return m_pComponents->CreateSessionParts(server);
    });
    // The devices come after the server's construction and before its Init: GetServer already
    // answers while they are made, and the session finds them when it starts.
    CreateDevices();
    // Here 1 means failure. Completion is reported in both cases, so RunFrame goes to work either
    // way, but only success arms the driver check.
    if (m_pServer->Init() == 1)
        LogInfo("TRLDriver::Init() failed. Returning failure from init so we'll be unloaded.");
    else {
        m_bInitSucceeded = true;
        LogInfo("TRLDriver::Init() Complete\n");
    }
    m_bInitComplete = true;
}

void TRLDriver::CreateDevices() {
    m_pHeadset = m_pComponents->CreateHeadset(*this);
    m_pPoseIntake = m_pComponents->CreatePoseIntake(*this);
    const std::scoped_lock lock(m_handDeviceMutex);
    m_handDeviceTable.clear();
    for (const ETRLHandDeviceKind eKind :
         {TRLHandDeviceKind_Controller, TRLHandDeviceKind_HandTracking}) {
        HandDevicePair_t pair;
        for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right})
            pair[eHand] = m_pComponents->CreateHandDevice(*this, eKind, eHand);
        // A kind without a device for either hand stays out of the table, so it can't be made
        // active later. A kind with one hand is kept, with a null entry for the other.
        if (pair[TRLHand_Left] || pair[TRLHand_Right])
            m_handDeviceTable[eKind] = std::move(pair);
    }
    // Both hands start as controllers. Without a controller the kind still says so, while the
    // active device is null.
    for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
        m_activeHandKinds[eHand] = TRLHandDeviceKind_Controller;
        const auto controllers = m_handDeviceTable.find(TRLHandDeviceKind_Controller);
        m_activeHandDevices[eHand] =
            controllers != m_handDeviceTable.end() ? controllers->second[eHand] : nullptr;
    }
}

// Does nothing when no check runs. The join lasts until the maintenance step in progress returns,
// so stopping is only as quick as that step's answer to the stop token.
void TRLDriver::StopDriverCheck() {
    if (m_driverCheckThread.joinable()) {
        m_driverCheckThread.request_stop();
        m_driverCheckThread.join();
    }
}

void TRLDriver::Cleanup() {
    // The driver check may still wait or scan; it must not outlive the driver.
    StopDriverCheck();
    {
        // Raising the flag under the lock means that no other thread is halfway through
        // ActivateHMDNow at that moment, and later calls return at once.
        const std::scoped_lock lock(m_driverMutex);
        m_bShuttingDown = true;
    }
    // The server's threads that it joins may be waiting for the driver's lock, which they take
    // only to find that the driver is shutting down: it is not held meanwhile.
    if (m_pServer)
        m_pServer->Shutdown();
    const std::scoped_lock lock(m_driverMutex);
    // The handler holds the host's interface pointer, so it is removed when the session ends.
    TRLSetFatalHandler({});
    CleanupDriverLog();
}

// Polls every millisecond. A timeout of zero reports the present state, and true means finished,
// not successful.
bool TRLDriver::WaitForInitComplete(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_bInitComplete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_bInitComplete;
}

void TRLDriver::RunFrame() {
    if (!m_bInitComplete)
        return;
    if (m_pMaintenance)
        m_pMaintenance->UpdateNetworkInfo();
    if (TRLServer* const pServer = m_pServer.get()) {
        if (ITRLFrameStatistics* const pStatistics = pServer->FrameStatistics())
            pStatistics->UpdateOGSStatistics();
    }
    UpdateConnectionQuitEvent();
    // The exchange clears the flag as it reads it, so each successful init starts the check once,
    // on the first frame after it.
    if (m_bInitSucceeded.exchange(false))
        StartDriverCheck();
    PumpHostEvents();
    if (!m_pServer)
        return;
    m_pServer->RunFrame();
    m_pServer->FlushValuesWhenIdle();
    CheckClientSession();
}

void TRLDriver::StartDriverCheck() {
    if (!m_pMaintenance)
        return;
    // Once an installation has been requested, the flag stays set for the life of this object: a
    // later check that still finds drivers missing goes straight to the registry repair.
    const bool bInstall = m_pMaintenance->CheckForMissingDrivers() && !m_bInstallRequested;
    m_bInstallRequested = m_bInstallRequested || bInstall;
    StopDriverCheck();
    // The slow steps run on their own thread to keep the frame going. A stop requested during the
    // installation also skips the repair.
    m_driverCheckThread = std::jthread([this, bInstall](std::stop_token stop) {
        if (bInstall)
            m_pMaintenance->InstallDongleDriver(stop);
        if (!stop.stop_requested())
            m_pMaintenance->RepairNetworkDriverRegistry(stop);
    });
}

// Empties the host's queue, giving each event to the active hand devices, then the headset, then
// the server. The active devices are looked up anew for each event, so a switch takes effect from
// the next one; devices of the inactive kind get none.
void TRLDriver::PumpHostEvents() {
    vr::VREvent_t event{};
    while (m_interfaces.pHost->PollNextEvent(&event, sizeof(event))) {
        for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
            if (ITRLHandDevice* const pDevice = GetActiveHandDevice(eHand))
                pDevice->OnHostEvent(event);
        }
        if (m_pHeadset)
            m_pHeadset->OnHostEvent(event);
        if (m_pServer)
            m_pServer->ProcessEvent(event);
    }
}

void TRLDriver::CheckClientSession() {
    // Anything but a new session ends here, so the settings are pushed and the headset's state is
    // reset once per session and not on every frame.
    if (m_sessionWatch.Check(m_pServer->Values()) != TRLClientSessionWatch::Result_New)
        return;
    m_pServer->PushDriverSettings();
    if (m_pHeadset) {
        m_pHeadset->ReloadSettings();
        m_pHeadset->ResetSessionState();
    }
    if (ITRLSessionMailbox* const pMailbox = m_pServer->Mailbox())
        pMailbox->SendDashboardTabs(true);
}

void TRLDriver::UpdateConnectionQuitEvent() {
    VR_TRACE_SCOPE("TRLDriver::UpdateConnectionQuitEvent", "%s", "");
    TRLServer* const pServer = m_pServer.get();
    // The quit rule gets no updates until the real headset is activated; the placeholder does not
    // count.
    if (!pServer || !m_pHeadset || !m_pHeadset->IsActivated())
        return;
    TRLConnectionQuitRule::Context_t context;
    context.bConnectionActive = pServer->IsConnectionActive();
    context.bStreamingLaunch = IsQuarnStreamingActive();
    context.nShutdownTimeout =
        m_interfaces.pSettings->GetInt32(k_pchSection, "wirelessShutdownTimeout");
    // The rule gets a function and not the key itself, so the host is asked only if the rule calls
    // it. Without the applications interface it stays unset.
    if (vr::IVRApplications* const pApplications = m_interfaces.pApplications)
        context.readSceneApplicationKey = [pApplications] {
            return TRLConnectionQuitRule::ReadSceneApplicationKey(*pApplications);
        };
    TRLConnectionQuitRule::Actions_t actions;
    // Queued for the events thread, so the change is handled there and not within the host's
    // frame.
    actions.onStateChange = [pServer](bool bActive) {
        pServer->QueueWorkItem(TRLWorkItem_ConnectionState, 0, bActive ? 1 : 0);
    };
    actions.requestQuit = [this] {
        m_interfaces.pHost->VendorSpecificEvent(0, vr::VREvent_DriverRequestedQuit,
                                                vr::VREventData_t{}, 0);
    };
    m_quitRule.Update(GetSecondsSinceStart(), context, actions);
}

TRLServer* TRLDriver::GetServer() {
    return m_pServer.get();
}

// May be called again and again: it returns early once the headset is added, while shutting down,
// or before a headset exists.
void TRLDriver::ActivateHMDNow() {
    const std::scoped_lock lock(m_driverMutex);
    if (m_bShuttingDown || m_bHMDAdded || !m_pHeadset)
        return;
    // A record may come before the headset's description: the host takes no device without a
    // serial number, and the headset is added once it has one.
    const std::string sSerial = m_pHeadset->GetSerialNumber();
    if (sSerial.empty())
        return;
    LogInfo("TRLDriver::ActivateHMDNow()\n");
    // A refusal leaves the flag false, so the next call tries again.
    m_bHMDAdded = m_interfaces.pHost->TrackedDeviceAdded(
        sSerial.c_str(), vr::TrackedDeviceClass_HMD, &m_pHeadset->ServerDriver());
    if (!m_bHMDAdded)
        LogInfo("TRLDriver::ActivateHMDNow(): the host refused the headset %s\n", sSerial.c_str());
}

ITRLHandDevice* TRLDriver::FindHandDevice(uint8_t unKind, ETRLHand eHand) {
    const std::scoped_lock lock(m_handDeviceMutex);
    const auto pair = m_handDeviceTable.find(unKind);
    return pair != m_handDeviceTable.end() ? pair->second[eHand].get() : nullptr;
}

// The plain pointer outlives the lock. It stays valid after a switch to the other kind, because
// the table still shares ownership until it is cleared.
ITRLHandDevice* TRLDriver::GetActiveHandDevice(ETRLHand eHand) {
    const std::scoped_lock lock(m_handDeviceMutex);
    return m_activeHandDevices[eHand].get();
}

ETRLHandDeviceKind TRLDriver::GetActiveHandKind(ETRLHand eHand) const {
    const std::scoped_lock lock(m_handDeviceMutex);
    return m_activeHandKinds[eHand];
}

// A kind missing from the table changes nothing. If the kind has a device only for the other hand,
// the switch still happens: this hand's kind is recorded and its active device becomes null.
void TRLDriver::SetActiveHandDevice(ETRLHand eHand, ETRLHandDeviceKind eKind) {
    const std::scoped_lock lock(m_handDeviceMutex);
    const auto pair = m_handDeviceTable.find(eKind);
    if (pair == m_handDeviceTable.end())
        return;
    m_activeHandDevices[eHand] = pair->second[eHand];
    m_activeHandKinds[eHand] = eKind;
}

bool TRLDriver::IsWirelessHost() const {
    return m_pMaintenance && m_pMaintenance->IsWirelessHost();
}

// Without a server or a current link the text is dropped; a null text is sent as an empty one.
void TRLDriver::SendDebugText(const char* pchText) {
    if (TRLServer* const pServer = m_pServer.get()) {
        if (TRLDataLink* const pLink = pServer->GetCurrentLink())
            pLink->SendDebugText(pchText ? pchText : "");
    }
}
