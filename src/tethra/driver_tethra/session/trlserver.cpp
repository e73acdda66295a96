#include "tethra/driver_tethra/session/trlserver.h"

#include "tethra/driver_tethra/session/trldebugpanel.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlstatusbody.h"

#include "vrcommon/paths/systemvalues.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/systeminfo.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include "tandril/containerhandles.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <thread>

namespace {

std::atomic<TRLServer*> g_pCurrentServer = nullptr;

constexpr char k_pchSection[] = "driver_tethra";
constexpr uint16_t k_usHostInfoReplyLength = 136;
constexpr size_t k_unHostInfoNameSize = 128;
constexpr size_t k_unHostInfoNameLength = 16;
constexpr size_t k_unStatusBodyLimit = TRLStatusLayout::k_unBodyLimit;
constexpr size_t k_unStatusHeadSize = sizeof(TRLStatusHead_t);
constexpr size_t k_unMaxStatusStatistics = TRLStatusLayout::k_unMaxStatistics;
constexpr size_t k_unMaxStatusDebugEvents = TRLStatusLayout::k_unMaxDebugEvents;
constexpr size_t k_unMaxStatusValueBytes = TRLStatusLayout::k_unMaxValueBytes;
constexpr int64_t k_nShutdownRepeatMicroseconds = 100000;

template <typename T>
T ReadRecordField(const TRLRecord_t& record, size_t unOffset) {
    T value{};
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&record) + unOffset, sizeof(T));
    return value;
}

/// The record's bytes up to the end of a field at unOffset: its header counts.
bool RecordHolds(const TRLRecord_t& record, size_t unOffset, size_t unSize) {
    return unOffset + unSize <= record.WireSize();
}

/// The user's name as the headset shows it: letters and digits, lower-cased, at most 16.
std::string HostUserName() {
    std::string sName = GetEnvironmentVariableAsString("USERNAME");
    if (sName.empty())
        sName = GetEnvironmentVariableAsString("USER");
    std::string sShown;
    for (const char ch : sName) {
        if (sShown.size() == k_unHostInfoNameLength)
            break;
        if (std::isalnum(static_cast<unsigned char>(ch)))
            sShown += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return sShown;
}

} // namespace

TRLServer::TRLServer(const TRLRootArgs& args, ITRLSessionHost& host,
                     const TRLSessionPartsMaker_t& makeParts)
    : TRLRoot(args, true), m_host(host) {
    g_pCurrentServer = this;
    LogInfo("TRLServer::TRLServer(...)\n");
    if (makeParts) {
        TRLSessionParts_t parts = makeParts(*this);
        SetStatistics(std::move(parts.pStatistics));
        SetAudio(std::move(parts.pAudio));
        SetControlConnectionMaker(std::move(parts.makeControlConnection));
        m_pFrameStatistics = std::move(parts.pFrameStatistics);
        m_pMailbox = std::move(parts.pMailbox);
        m_pEncoderSession = std::move(parts.pEncoderSession);
        m_makeDebugPanel = std::move(parts.makeDebugPanel);
    }
    if (vr::IVRSettings* const pSettings = Settings())
        SetEventDebugging(pSettings->GetBool(k_pchSection, "enableEventDebugging"));
    QueueWorkItem(TRLWorkItem_Tick, 1000);
}

TRLServer::~TRLServer() {
    // Work items reach this object's overrides: none may run once its members go.
    StopEventsThread();
    m_pDebugPanelReady = nullptr;
    m_pDebugPanel.reset();
    TRLServer* pThis = this;
    g_pCurrentServer.compare_exchange_strong(pThis, nullptr);
}

TRLServer* TRLServer::Current() {
    return g_pCurrentServer;
}

vr::IVRSettings* TRLServer::Settings() const {
    return m_host.Interfaces().pSettings;
}

int TRLServer::Init() {
    if (m_pMailbox)
        m_pMailbox->Register();
    return TRLRoot::Init();
}

TRLLinkSettings_t TRLServer::ReadLinkSettings() const {
    TRLLinkSettings_t settings;
    vr::IVRSettings* const pSettings = Settings();
    if (!pSettings)
        return settings;
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nTimedRetry = pSettings->GetInt32(k_pchSection, "enableTimedRetry", &eError);
    if (eError == vr::VRSettingsError_None)
        settings.nTimedRetry = nTimedRetry;
    settings.nQoS = pSettings->GetInt32(k_pchSection, "enableQoS");
    settings.bForceBaselineVideoFEC = pSettings->GetBool(k_pchSection, "forceBaselineVideoFEC");
    settings.bAsyncSend = pSettings->GetBool(k_pchSection, "asyncSend");
    return settings;
}

void TRLServer::Shutdown() {
    LogInfo("TRLServer::Shutdown()\n");
    const int64_t nStart = TRLGetMicroseconds();
    ITRLHeadsetDevice* const pHeadset = m_host.GetHeadset();
    if (pHeadset && pHeadset->HasPacedFrame() && GetCurrentLink()) {
        // Repeated for 100 ms, so that one of them gets through a lossy link.
        while (TRLGetMicroseconds() - nStart <= k_nShutdownRepeatMicroseconds) {
            SendShutdownMessage();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    TRLServer* pThis = this;
    g_pCurrentServer.compare_exchange_strong(pThis, nullptr);
    TRLRoot::Shutdown();
}

void TRLServer::OnReliableMessage(const TRLRecord_t& record, TRLDataLink& link) {
    OnMessage(record, link);
}

void TRLServer::OnMessage(const TRLRecord_t& record, TRLDataLink& link) {
    if (!GetCurrentLink() || !m_host.GetHeadset()) {
        TRLRoot::OnMessage(record, link);
        return;
    }
    switch (record.header.unType) {
    case RecordType_DeviceRecord:
        m_host.GetHeadset()->OnDeviceRecord(record);
        return;
    case RecordType_HandRecord:
        HandleHandRecord(record);
        return;
    case RecordType_Tracking:
        HandleTrackingRecord(record, link);
        return;
    case RecordType_ClientShutdown:
        HandleClientShutdown();
        break;
    default:
        break;
    }
    TRLRoot::OnMessage(record, link);
}

void TRLServer::HandleTrackingRecord(const TRLRecord_t& record, TRLDataLink& link) {
    ITRLHeadsetDevice& headset = *m_host.GetHeadset();
    const bool bHoldsHead = RecordHolds(record, k_unTrackingFeatureLevelOffset, sizeof(uint32_t));
    const uint8_t unVersion = bHoldsHead ? ReadRecordField<uint8_t>(record, 8) : 0;
    if (bHoldsHead) {
        m_unClientFeatureLevel = ReadRecordField<uint32_t>(record, k_unTrackingFeatureLevelOffset);
        SetRemoteProtocolVersion(unVersion);
    }
    if (unVersion != k_unTrackingProtocolVersion ||
        record.header.usLength < k_unTrackingRecordLength) {
        if (!headset.IsActivated())
            ActivateHMDNow();
        return;
    }
    AddFrameLogBytes(6, record.header.usLength + 8u);
    const auto unRepeat = ReadRecordField<uint8_t>(record, k_unTrackingRepeatOffset);
    m_unLatestTrackingRepeat = unRepeat;
    if (!UpdateFramePhase(ReadRecordField<uint32_t>(record, k_unTrackingFrameTimeOffset), unRepeat))
        return;
    if (headset.IsActivated()) {
        if (!m_host.IsShuttingDown()) {
            if (ITRLPoseIntake* const pIntake = m_host.GetPoseIntake())
                pIntake->OnTrackingRecord(record);
            headset.OnTrackingRecord(record);
            SwitchHandDevices(record);
        }
    } else if (headset.ShouldActivate()) {
        ActivateHMDNow();
    }
    if (record.header.usLength > k_unTrackingRecordLength) {
        const size_t unValuesStart = k_unTrackingValuesOffset - sizeof(TRLRecordHeader_t);
        Values().ProcessPayload(record.payload + unValuesStart,
                                record.header.usLength - unValuesStart);
    }
    QueueWorkItem(TRLWorkItem_DebugRefresh);
    TRLRoot::OnMessage(record, link);
}

bool TRLServer::UpdateFramePhase(uint32_t unClientFrameTime, uint8_t unRepeat) {
    if (unRepeat != 0 || m_unClientFeatureLevel >= k_unFirstPhaseFeatureLevel)
        return true;
    const uint32_t unTime = Clock().RemoteToLocal(unClientFrameTime);
    const uint32_t unNow = TRLGetMicroseconds32();
    if (unTime - unNow + 100000u > 200000u) {
        // More than 100 ms away: start the grid over from this frame.
        m_unVsyncReference = unTime;
        return true;
    }
    const int64_t nPeriod = GetFramePeriod();
    if (nPeriod == 0)
        return false;
    const uint32_t unReference = m_unVsyncReference;
    const int64_t nDistance = nPeriod / 2 + TRLMicrosecondsBetween(unReference, unTime);
    const int64_t nRemainder = nDistance % nPeriod;
    const int64_t nNudge = std::clamp<int64_t>((nRemainder - nPeriod / 2) / 10, -300, 300);
    m_unVsyncReference = unReference + static_cast<uint32_t>(nDistance - nRemainder + nNudge);
    return true;
}

void TRLServer::SwitchHandDevices(const TRLRecord_t& record) {
    for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
        uint8_t unWanted = ReadRecordField<uint8_t>(record, k_unTrackingWantedKindOffsets[eHand]);
        // With hand tracking off the controllers keep the hand, whatever the headset wants.
        if (unWanted == TRLHandDeviceKind_HandTracking && !m_bHandTrackingEnabled)
            unWanted = TRLHandDeviceKind_Controller;
        if (unWanted != m_host.GetActiveHandKind(eHand) && !SwitchHandDevice(eHand, unWanted))
            continue;
        HandOnTracking(eHand, record);
    }
}

bool TRLServer::SwitchHandDevice(ETRLHand eHand, uint8_t unWantedKind) {
    ITRLHandDevice* const pWanted = m_host.FindHandDevice(unWantedKind, eHand);
    if (!pWanted)
        return false;
    if (pWanted->IsActivated())
        pWanted->PostPoseUnavailable();
    ITRLHandDevice* const pPrevious = m_host.GetActiveHandDevice(eHand);
    if (pPrevious && pPrevious != pWanted && pPrevious->IsActivated())
        pPrevious->PostDisconnected();
    m_host.SetActiveHandDevice(eHand, static_cast<ETRLHandDeviceKind>(unWantedKind));
    LogInfo("[TRLServer] Switched active controller driver to: %i", unWantedKind);
    return true;
}

void TRLServer::HandOnTracking(ETRLHand eHand, const TRLRecord_t& record) {
    ITRLHandDevice* const pDevice = m_host.GetActiveHandDevice(eHand);
    if (!pDevice || !pDevice->IsActivated())
        return;
    if (pDevice->GetKind() != TRLHandDeviceKind_HandTracking || m_bHandTrackingEnabled) {
        ITRLPoseIntake* const pIntake = m_host.GetPoseIntake();
        const vr::DriverPose_t pose =
            pIntake ? pIntake->GetPose(static_cast<ETRLPoseSlot>(eHand + 1)) : vr::DriverPose_t{};
        pDevice->OnTrackingInput(record, pose);
    } else {
        pDevice->PostDisconnected();
    }
}

void TRLServer::HandleHandRecord(const TRLRecord_t& record) {
    if (!RecordHolds(record, k_unHandRecordHandOffset, 1)) {
        LogInfo("TRLServer: a hand record of %u bytes names no hand; dropped\n",
                static_cast<unsigned>(record.WireSize()));
        return;
    }
    const auto eHand =
        static_cast<ETRLHand>(ReadRecordField<uint8_t>(record, k_unHandRecordHandOffset) & 1);
    if (ITRLHandDevice* const pDevice = m_host.GetActiveHandDevice(eHand))
        pDevice->OnHandRecord(record);
}

void TRLServer::HandleClientShutdown() {
    LogInfo("Client sent SYST_CLIENT_SHUTDOWN\n");
    if (!IsQuarnStreamingActive())
        return;
    LogInfo("Sending quit event because Lumetra launched for streaming and client has quit.");
    RaiseQuitEvent();
}

void TRLServer::RaiseQuitEvent() {
    if (vr::ITrackHubDriverHost* const pHost = m_host.Interfaces().pHost)
        pHost->VendorSpecificEvent(0, vr::VREvent_DriverRequestedQuit, vr::VREventData_t{}, 0);
}

void TRLServer::OnHostInfoRequest(const TRLRecord_t& record, TRLDataLink& link) {
    if (record.header.unType != RecordType_HostInfoRequest)
        return;
    TRLRecordPtr pReply = TRLNewRecord(TRLRecordClass_ReplyToSender, RecordType_HostInfoReply, 0,
                                       k_usHostInfoReplyLength);
    if (!pReply)
        return;
    std::byte* const pPayload = pReply->payload;
    pPayload[4] = std::byte{IsLinkStreamActive() ? uint8_t(1) : uint8_t(0)};
    pPayload[5] = std::byte{10};
    const std::string sName = HostUserName();
    static_assert(8 + k_unHostInfoNameSize == k_usHostInfoReplyLength);
    std::memcpy(pPayload + 8, sName.data(), std::min(sName.size(), k_unHostInfoNameSize));
    link.QueueMessage(std::move(pReply), true);
}

void TRLServer::OnDebugMessage(const TRLRecord_t&) {
    LogInfo("Got Debug message from client");
}

void TRLServer::HandleUnrecoverableError(int32_t nCode) {
    // Every report asks for a key frame: the encoder's own time window limits the resets.
    WithHeadsetEncoder([nCode](ITRLVideoEncoder& encoder) {
        LogInfo("HandleUnrecoverableError( %d )\n", nCode);
        encoder.ResetVideoStream(1, 0, 0);
    });
}

void TRLServer::OnConnectionLost() {
    if (m_pMailbox)
        m_pMailbox->OnConnectionLost();
    m_unPendingDisconnect.reset();
}

int TRLServer::CreateConnectionInfo(int32_t nPortA, int32_t nPortB, const char* pchKeyText,
                                    char* pchKeyBuffer, int32_t nUsedLength) {
    VR_TRACE_SCOPE("TRLServer::CreateConnectionInfo", "%s", "");
    TRLConnectionFlags_t flags;
    flags.bWirelessHost = m_host.IsWirelessHost();
    flags.bWorkstationLocked = IsWorkstationLocked();
    if (vr::IVRSettings* const pSettings = Settings()) {
        vr::EVRSettingsError eError = vr::VRSettingsError_None;
        const int32_t nQoS = pSettings->GetInt32(k_pchSection, "enableQoS", &eError);
        flags.bQoSOff = eError != vr::VRSettingsError_None || nQoS == 0;
    }
    return m_connectionInfo.Publish(m_host.Interfaces().pPaths, nPortA, nPortB, pchKeyText,
                                    pchKeyBuffer, nUsedLength, flags);
}

ITRLHeadsetDevice* TRLServer::GetHMDDriver() {
    return m_host.GetHeadset();
}

ITRLHandDevice* TRLServer::GetControllerDriver(int32_t nHand) {
    if (nHand == 1)
        return m_host.GetActiveHandDevice(TRLHand_Left);
    if (nHand == 2)
        return m_host.GetActiveHandDevice(TRLHand_Right);
    return nullptr;
}

void TRLServer::ActivateHMDNow() {
    m_host.ActivateHMDNow();
    if (m_makeDebugPanel)
        std::call_once(m_debugPanelMade, [this] {
            m_pDebugPanel = m_makeDebugPanel(*this);
            m_pDebugPanelReady = m_pDebugPanel.get();
        });
}

void TRLServer::RequestDebugRedraw() {
    if (TRLDebugPanel* const pPanel = m_pDebugPanelReady) {
        pPanel->RequestDebugRedraw();
        pPanel->Wake();
    }
}

void TRLServer::SetLinkForcedNotice(uint32_t unCode) {
    if (auto* const pLink = dynamic_cast<TRLDataLinkUDP*>(GetCurrentLink()))
        pLink->SetForcedNoticeCode(unCode);
}

std::optional<std::string> TRLServer::LinkPeerText() {
    TRLDataLink* const pLink = GetCurrentLink();
    if (!pLink)
        return std::nullopt;
    return pLink->GetPeerAddressText();
}

void TRLServer::WithHeadsetEncoder(const std::function<void(ITRLVideoEncoder&)>& use) {
    if (ITRLHeadsetDevice* const pHeadset = m_host.GetHeadset())
        pHeadset->WithVideoEncoder(use);
}

void TRLServer::ForwardToEncoder(int32_t nLevel, int32_t nValue1, int32_t nValue2) {
    WithHeadsetEncoder(
        [&](ITRLVideoEncoder& encoder) { encoder.ResetVideoStream(nLevel, nValue1, nValue2); });
}

void TRLServer::OnWorkItem(const TRLWorkItem_t& item) {
    switch (item.unKind) {
    case TRLWorkItem_Tick:
        if (m_pFrameStatistics)
            m_pFrameStatistics->OnTick(item.unDueTime, GetSessionValue("sRXpass", 0),
                                       GetSessionValue("cRXpass", 0));
        break;
    case TRLWorkItem_WatchStep:
        if (m_pMailbox)
            m_pMailbox->OnWatchStep();
        break;
    case TRLWorkItem_StartAudio:
        if (Audio() && !Audio()->Start(0, 48000))
            QueueWorkItem(TRLWorkItem_StartAudio, 1000000);
        break;
    case TRLWorkItem_ConnectionState:
        if (ITRLHeadsetDevice* const pHeadset = m_host.GetHeadset())
            pHeadset->OnConnectionState(item.data[0] != 0);
        break;
    default:
        break;
    }
    TRLRoot::OnWorkItem(item);
}

size_t TRLServer::FillOutgoingRecord(TRLRecord_t& record) {
    const size_t unLength = TRLRoot::FillOutgoingRecord(record);
    const size_t unBodyStart = unLength - k_unStatusHeadSize;
    std::byte* const pRecord = reinterpret_cast<std::byte*>(&record);
    const size_t unBodyEnd = std::min(unBodyStart + k_unStatusBodyLimit, sizeof(TRLRecord_t));
    std::byte* const pHead = pRecord + unBodyStart;

    std::array<uint8_t, 2 * k_unHapticPulseSize> pulses{};
    ReadHapticPulses(pulses);
    std::memcpy(pHead, pulses.data(), pulses.size());
    pHead[offsetof(TRLStatusHead_t, unKind)] = std::byte{TRLStatusHead_t::k_unKind};

    size_t unFill = unLength;
    const size_t unStatistics = FillStatistics(
        {pRecord + unFill, k_unMaxStatusStatistics * ITRLStatisticsTable::k_unRecordSize},
        k_unMaxStatusStatistics);
    pHead[offsetof(TRLStatusHead_t, unStatisticsCount)] = static_cast<std::byte>(unStatistics);
    unFill += unStatistics * ITRLStatisticsTable::k_unRecordSize;

    size_t unEvents = 0;
    {
        const std::scoped_lock lock(m_debugEventMutex);
        while (unEvents < k_unMaxStatusDebugEvents && !m_debugEvents.empty() &&
               unFill + sizeof(uint64_t) <= unBodyEnd) {
            std::memcpy(pRecord + unFill, &m_debugEvents.front(), sizeof(uint64_t));
            m_debugEvents.pop_front();
            unFill += sizeof(uint64_t);
            ++unEvents;
        }
    }
    pHead[offsetof(TRLStatusHead_t, unDebugEventCount)] = static_cast<std::byte>(unEvents);

    size_t unValueBytes = 0;
    if (unFill < unBodyEnd)
        unValueBytes = Values().BuildPayload(pRecord + unFill,
                                             std::min(unBodyEnd - unFill, k_unMaxStatusValueBytes));
    m_nLastValuesSent = TRLGetMicroseconds();
    pHead[offsetof(TRLStatusHead_t, unValueBytes)] = static_cast<std::byte>(unValueBytes);
    return unFill + unValueBytes;
}

TRLFrameLogFacts_t TRLServer::GetFrameLogFacts() {
    TRLFrameLogFacts_t facts = TRLRoot::GetFrameLogFacts();
    if (m_pEncoderSession)
        facts.unFramesToThrottle = m_pEncoderSession->FramesToThrottle();
    if (const ITRLPoseIntake* pIntake = m_host.GetPoseIntake()) {
        const vr::DriverPose_t pose = pIntake->GetPose(TRLPoseSlot_Headset);
        facts.headPose = {
            static_cast<float>(pose.qRotation.x),    static_cast<float>(pose.qRotation.y),
            static_cast<float>(pose.qRotation.z),    static_cast<float>(pose.qRotation.w),
            static_cast<float>(pose.vPosition.v[0]), static_cast<float>(pose.vPosition.v[1]),
            static_cast<float>(pose.vPosition.v[2])};
    }
    return facts;
}

void TRLServer::RecordDebugEvent(uint8_t unKind, uint32_t unValue1, uint32_t unValue2,
                                 uint32_t unTime) {
    if (!IsEventDebuggingEnabled())
        return;
    const uint64_t ulEvent = uint64_t(unKind) | uint64_t(unValue1 & 0xFF) << 8 |
                             uint64_t(unValue2) << 16 | uint64_t(unTime) << 32;
    const std::scoped_lock lock(m_debugEventMutex);
    m_debugEvents.push_back(ulEvent);
}

void TRLServer::OnConnectionRestored() {
    m_videoStallWatch.Restart(TRLGetMicroseconds32());
}

void TRLServer::OnFrameAck(const TRLRecord_t& record) {
    m_videoStallWatch.OnFrameAck(record.header.usSequence, TRLGetMicroseconds32());
    if (m_pFrameStatistics)
        m_pFrameStatistics->OnFrameAck(record);
}

void TRLServer::OnFrameSendStart(uint32_t unFrameId, uint32_t unSendId, uint32_t unTime) {
    if (m_pFrameStatistics)
        m_pFrameStatistics->OnFrameSendStart(unFrameId, unSendId, unTime);
}

void TRLServer::OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) {
    if (m_pFrameStatistics)
        m_pFrameStatistics->OnFrameSendDone(unFrameId, unTime);
}

void TRLServer::SetHapticPulse(uint32_t unHand, uint32_t unTime,
                               std::span<const uint8_t, k_unHapticPulseSize> pulse) {
    if (unHand >= m_haptics.size())
        return;
    const std::scoped_lock lock(m_hapticsMutex);
    HapticSlot_t& slot = m_haptics[unHand];
    std::copy(pulse.begin(), pulse.end(), slot.pulse.begin());
    slot.unTime = unTime;
    slot.bValid = true;
}

void TRLServer::ReadHapticPulses(std::span<uint8_t, 2 * k_unHapticPulseSize> pulses) {
    const uint32_t unNow = TRLGetMicroseconds32();
    const std::scoped_lock lock(m_hapticsMutex);
    for (size_t unHand = 0; unHand < m_haptics.size(); ++unHand) {
        const HapticSlot_t& slot = m_haptics[unHand];
        const auto out = pulses.subspan(unHand * k_unHapticPulseSize, k_unHapticPulseSize);
        const bool bFresh = slot.bValid && TRLMicrosecondsBetween(slot.unTime, unNow) <=
                                               k_nHapticMaxAgeMicroseconds;
        if (bFresh) {
            std::copy(slot.pulse.begin(), slot.pulse.end(), out.begin());
        } else {
            // The old sequence number with no strength: the headset sees the pulse has ended.
            std::fill(out.begin(), out.end(), uint8_t(0));
            out[0] = slot.pulse[0];
        }
    }
}

void TRLServer::OnHMDFrame() {
    const std::scoped_lock lock(m_host.DriverMutex());
    RequestDebugRedraw();
}

std::optional<uint64_t> TRLServer::ReadClientSessionId() {
    uint64_t unId = 0;
    if (Values().GetVariable(VTE_CLIENT_SESSION_ID, &unId, sizeof(unId)) <
        static_cast<int32_t>(sizeof(unId)))
        return std::nullopt;
    return unId;
}

void TRLServer::ProcessEvent(const vr::VREvent_t& event) {
    VR_TRACE_SCOPE("TRLServer::ProcessEvent", "%s", "");
    ITRLHeadsetDevice* const pHeadset = m_host.GetHeadset();
    switch (event.eType) {
    case vr::VREvent_TrackedDeviceActivated:
        if (event.unDeviceIndex == 0 && !(pHeadset && pHeadset->IsActivated()) &&
            !m_bDelayedShutdownPending) {
            // Another driver's headset took index 0: this session has nothing left to show.
            m_bDelayedShutdownPending = true;
            m_nDelayedShutdownDue = TRLGetMicroseconds() + k_nDelayedShutdownMicroseconds;
        }
        break;
    case vr::VREvent_PropertyChanged:
        if (pHeadset)
            pHeadset->OnPropertyChanged(event.data.property.ulContainer,
                                        event.data.property.eProperty);
        break;
    case vr::VREvent_PathValueWritten:
    case vr::VREvent_DashboardActivated:
    case vr::VREvent_SystemReport_Started:
        if (m_pMailbox)
            m_pMailbox->OnHostEvent(event);
        break;
    case vr::VREvent_RequestDisconnectWirelessHMD:
        m_unPendingDisconnect = ReadClientSessionId();
        SendShutdownMessage(m_unPendingDisconnect);
        break;
    case vr::VREvent_AnyDriverSettingsChanged:
        if (pHeadset) {
            pHeadset->ReloadSettings();
            pHeadset->WithVideoEncoder([](ITRLVideoEncoder& encoder) { encoder.ReloadSettings(); });
        }
        PushDriverSettings();
        if (TRLDebugPanel* const pPanel = m_pDebugPanelReady)
            pPanel->ApplyShowSetting();
        break;
    case vr::VREvent_Compositor_ApplicationNotResponding:
    case vr::VREvent_Compositor_ApplicationResumed:
        if (pHeadset)
            pHeadset->SetApplicationNotResponding(event.eType ==
                                                  vr::VREvent_Compositor_ApplicationNotResponding);
        break;
    default:
        break;
    }
}

void TRLServer::RunFrame() {
    VR_TRACE_SCOPE("TRLServer::RunFrame", "%s", "");
    if (m_bDelayedShutdownPending && !m_bDelayedShutdownDone &&
        TRLGetMicroseconds() > m_nDelayedShutdownDue) {
        LogInfo("Performing shutdown.\n");
        Shutdown();
        m_bDelayedShutdownDone = true;
    }
    if (m_unPendingDisconnect) {
        if (ReadClientSessionId() == m_unPendingDisconnect)
            SendShutdownMessage(m_unPendingDisconnect);
        else
            m_unPendingDisconnect.reset();
    }
    if (m_pMailbox) {
        VR_TRACE_SCOPE("TRLServer::RunFrame: ProcessMessages", "%s", "");
        m_pMailbox->PumpMessages();
    }
}

bool TRLServer::SendValueRecord() {
    TRLDataLink* const pLink = GetCurrentLink();
    if (!pLink)
        return false;
    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, RecordType_Values, 0, k_unTRLMaxRecordPayload);
    pRecord->header.usLength =
        static_cast<uint16_t>(Values().BuildPayload(pRecord->payload, k_unTRLMaxRecordPayload));
    m_nLastValuesSent = TRLGetMicroseconds();
    return pLink->SendRecord(*pRecord, true);
}

void TRLServer::FlushValuesWhenIdle() {
    ITRLHeadsetDevice* const pHeadset = m_host.GetHeadset();
    TRLDataLink* const pLink = GetCurrentLink();
    if (!pHeadset || !pLink)
        return;
    // Once active, values ride the frames' status records; without frames they would stall.
    if (pHeadset->IsActivated() &&
        TRLGetMicroseconds() - m_nLastValuesSent < k_nValueFlushMicroseconds)
        return;
    SendValueRecord();
}

void TRLServer::SendShutdownMessage(std::optional<uint64_t> unClientSessionId) {
    VR_TRACE_SCOPE("TRLServer::SendShutdownMessage", "%s", "");
    TRLDataLink* const pLink = GetCurrentLink();
    if (!pLink)
        return;
    TRLRecordPtr pRecord = TRLNewRecord(TRLRecordClass_Session, RecordType_EndOfSession, 0,
                                        unClientSessionId ? sizeof(uint64_t) : 0);
    if (unClientSessionId)
        std::memcpy(pRecord->payload, &*unClientSessionId, sizeof(uint64_t));
    pLink->QueueMessage(std::move(pRecord), true);
}

void TRLServer::PushDriverSettings() {
    vr::IVRSettings* const pSettings = Settings();
    if (!pSettings)
        return;
    const int32_t nShutdownTimeout =
        IsQuarnStreamingActive() ? pSettings->GetInt32(k_pchSection, "wirelessShutdownTimeout") : 0;
    Values().SetVariableEx(Value_WirelessShutdownTimeout, &nShutdownTimeout,
                           sizeof(nShutdownTimeout), false);

    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nQoS = pSettings->GetInt32(k_pchSection, "enableQoS", &eError);
    if (TRLDataLink* const pLink = GetCurrentLink(); pLink && eError == vr::VRSettingsError_None) {
        const int32_t nOn = nQoS != 0;
        Values().SetVariable(Value_QoS, &nOn, sizeof(nOn));
        pLink->SetQoS(nOn != 0);
    }

    const bool bHandTracking = pSettings->GetBool(k_pchSection, "enableHandTracking");
    if (m_bHandTrackingEnabled.exchange(bHandTracking) != bHandTracking) {
        const uint8_t unOn = bHandTracking;
        Values().SetVariableEx(Value_EnableHandTracking, &unOn, sizeof(unOn), true);
        if (bHandTracking) {
            const int32_t nZero = 0;
            Values().SetVariableEx(Value_RequestStaticProps, &nZero, sizeof(nZero), true);
        }
    }
    if (!bHandTracking) {
        // Device and kind move together, so that the controllers take the hands back.
        for (const ETRLHand eHand : {TRLHand_Left, TRLHand_Right}) {
            if (m_host.GetActiveHandKind(eHand) != TRLHandDeviceKind_Controller)
                SwitchHandDevice(eHand, TRLHandDeviceKind_Controller);
        }
    }
}
