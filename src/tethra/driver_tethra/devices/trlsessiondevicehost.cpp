/*
 * Gives the device classes one interface to the running session by forwarding their calls to the
 * server, its clock, the current link, the encoder session, the mailbox or the devices. Each
 * target is fetched from m_host at the time of the call and not stored, so a replaced link or
 * device is picked up by the next call. The object's own state is the start time and the hand
 * resources made on demand. Optional targets are checked, and a missing one turns the call into a
 * no-op or a null, false or default result; calls that use the server directly need it to exist.
 */
#include "tethra/driver_tethra/devices/trlsessiondevicehost.h"

#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trlsessionframestatistics.h"

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"
#include "tethra/driver_tethra/devices/trlhmddriver.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trldatalink.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trlserver.h"

#include <cstring>

namespace {

// Scales the microsecond clock to seconds: 2500000 becomes 2.5.
double Seconds() {
    return static_cast<double>(TRLGetMicroseconds()) * 1e-6;
}

} // namespace

// The start time is taken at construction and is the zero point of SecondsSinceStart.
TRLSessionDeviceHost::TRLSessionDeviceHost(ITRLSessionHost& host)
    : m_host(host), m_flStartSeconds(Seconds()) {}

CAnimResourceManager* TRLSessionDeviceHost::HandResources() {
    // Made on first use: the host's interfaces are fetched after the session exists.
    const std::scoped_lock lock(m_handResourcesMutex);
    // While the interface is missing the result is null and a later call tries again. Once made,
    // the manager is kept and stays owned by this object, so callers must not delete the pointer.
    // The lock stops two first callers from each making one.
    if (!m_pHandResources && m_host.Interfaces().pResources)
        m_pHandResources = std::make_unique<CAnimResourceManager>(*m_host.Interfaces().pResources);
    return m_pHandResources.get();
}

void TRLSessionDeviceHost::SetEyeTransforms(const TRLEyeBlock_t&) {
    // The host offers drivers no eye-transform update of its own; the gaze goes through the
    // eye-tracking component instead.
}

CVariableTransport& TRLSessionDeviceHost::Values() {
    return m_host.GetServer()->Values();
}
// 32 bits of microseconds wrap after about 71.6 minutes, so two times should be compared by their
// difference, not by size.
uint32_t TRLSessionDeviceHost::NowMicroseconds() {
    return TRLGetMicroseconds32();
}
double TRLSessionDeviceHost::SecondsSinceStart() {
    return Seconds() - m_flStartSeconds;
}

uint8_t TRLSessionDeviceHost::ProtocolVersion() {
    // Keeps the low 8 bits, so a version above 255 would not survive the cast.
    return static_cast<uint8_t>(m_host.GetServer()->GetRemoteProtocolVersion());
}
uint32_t TRLSessionDeviceHost::ClientFeatureLevel() {
    return m_host.GetServer()->GetClientFeatureLevel();
}
bool TRLSessionDeviceHost::IsRemoteRunning() {
    return m_host.GetServer()->IsRemoteRunning();
}
bool TRLSessionDeviceHost::IsHandTrackingEnabled() {
    return m_host.GetServer()->IsHandTrackingEnabled();
}

// The server's counters advance by one per call, hence the loop. A count of 0 changes nothing, and
// neither does a counter kind outside the switch.
void TRLSessionDeviceHost::AddPresses(ETRLPressCounter eCounter, uint32_t unCount) {
    TRLServer& server = *m_host.GetServer();
    for (uint32_t unPress = 0; unPress < unCount; ++unPress) {
        switch (eCounter) {
        case TRLPressCounter_Controller:
            server.CountControllerPress();
            break;
        case TRLPressCounter_Hand:
            server.CountHandTrackingPress();
            break;
        case TRLPressCounter_Headset:
            server.CountSystemButtonChange();
            break;
        }
    }
}

void TRLSessionDeviceHost::SetFramePeriod(uint32_t unMicroseconds) {
    m_host.GetServer()->SetFramePeriod(unMicroseconds);
}
std::string TRLSessionDeviceHost::ResourceFullPath(const std::string& sResource) {
    return TRLGetResourceFullPath(m_host.Interfaces().pResources, sResource);
}
uint32_t TRLSessionDeviceHost::FramePeriod() {
    return m_host.GetServer()->GetFramePeriod();
}
uint32_t TRLSessionDeviceHost::VsyncReference() {
    return m_host.GetServer()->GetVsyncReference();
}
uint32_t TRLSessionDeviceHost::NextFrameTime(uint32_t unTime) {
    return m_host.GetServer()->NextFrameTime(unTime);
}
void TRLSessionDeviceHost::SetPhaseOffset(uint32_t unOffset) {
    m_host.GetServer()->SetPhaseOffset(unOffset);
}
void TRLSessionDeviceHost::CalibrateTickClock(uint64_t ulTicks, uint32_t unNow) {
    m_host.GetServer()->CalibrateTickClock(ulTicks, unNow);
}
bool TRLSessionDeviceHost::IsLinkUp() {
    return m_host.GetServer()->IsLinkUp();
}
TRLVideoStallWatch& TRLSessionDeviceHost::VideoStallWatch() {
    return m_host.GetServer()->VideoStallWatch();
}
void TRLSessionDeviceHost::HandleUnrecoverableError(int32_t nCode) {
    m_host.GetServer()->HandleUnrecoverableError(nCode);
}
uint8_t TRLSessionDeviceHost::LatestTrackingRepeat() {
    return m_host.GetServer()->GetLatestTrackingRepeat();
}
void TRLSessionDeviceHost::OnHMDFrame() {
    m_host.GetServer()->OnHMDFrame();
}
TRLFrameStats* TRLSessionDeviceHost::FrameStats() {
    // The server hands out a general statistics object. The result is null when there is none or
    // when it is of another class, so callers must check it.
    auto* pStatistics =
        dynamic_cast<TRLSessionFrameStatistics*>(m_host.GetServer()->FrameStatistics());
    return pStatistics ? &pStatistics->Frames() : nullptr;
}
void TRLSessionDeviceHost::SetLatencyDecay(uint32_t unMicroseconds) {
    // The clock takes a signed value; anything above 2147483647 would turn negative here.
    m_host.GetServer()->Clock().SetLatencyDecay(static_cast<int32_t>(unMicroseconds));
}
void TRLSessionDeviceHost::QueueAudioStart() {
    // Audio is not started in the caller's thread of control here; the request goes to the
    // server's work queue.
    m_host.GetServer()->QueueWorkItem(TRLWorkItem_StartAudio);
}
void TRLSessionDeviceHost::SetAudioVolumeSync(bool bOn) {
    TRLServer* pServer = m_host.GetServer();
    // Both the server and its audio bridge may be absent, in which case the setting is dropped and
    // not remembered.
    if (ITRLAudioBridge* pAudio = pServer ? pServer->Audio() : nullptr)
        pAudio->SetVolumeSync(bOn);
}
void TRLSessionDeviceHost::RefreshSettings() {
    m_host.GetServer()->PushDriverSettings();
}
void TRLSessionDeviceHost::RequestDashboardTutorial() {
    if (ITRLSessionMailbox* pMailbox = m_host.GetServer()->Mailbox())
        pMailbox->RequestDashboardTutorial();
}
void TRLSessionDeviceHost::HandleDebugRequest(const char* pchRequest, char* pchResponse,
                                              uint32_t unSize) {
    // Without a mailbox the response buffer is left untouched, so the caller should put valid text
    // in it beforehand.
    if (ITRLSessionMailbox* pMailbox = m_host.GetServer()->Mailbox())
        pMailbox->HandleDebugRequest(pchRequest, pchResponse, unSize);
}
bool TRLSessionDeviceHost::IsHMDAdded() {
    ITRLHeadsetDevice* pHeadset = m_host.GetHeadset();
    // A headset object alone is not enough; it must have been activated as well.
    return pHeadset && pHeadset->IsActivated();
}

TRLBaseControllerDriver* TRLSessionDeviceHost::ControllerDevice(int nHand,
                                                                ETRLControllerKind eKind) {
    // Checked before the cast to ETRLHand, so FindHandDevice is not asked about another hand.
    if (nHand != 0 && nHand != 1)
        return nullptr;
    // Null covers both a hand without a device of this kind and a device of another class.
    // TRLPoseIntake::DeviceIndex turns it into the invalid index.
    return dynamic_cast<TRLBaseControllerDriver*>(
        m_host.FindHandDevice(eKind, static_cast<ETRLHand>(nHand)));
}

ETRLControllerKind TRLSessionDeviceHost::ActiveKind(int nHand) {
    // Another hand number yields the plain controller kind, for which ControllerDevice then
    // returns null.
    if (nHand != 0 && nHand != 1)
        return TRLControllerKind_Controller;
    return static_cast<ETRLControllerKind>(m_host.GetActiveHandKind(static_cast<ETRLHand>(nHand)));
}

EClientHmdType TRLSessionDeviceHost::HeadsetType() {
    // The type is known to the concrete driver class, not to the general headset interface; any
    // other headset, or none, reports ClientHmdTypeNone.
    const auto* pHeadset = dynamic_cast<TRLHMDDriver*>(m_host.GetHeadset());
    return pHeadset ? pHeadset->HmdType() : ClientHmdTypeNone;
}

std::string TRLSessionDeviceHost::HeadsetModelNumber() {
    const auto* pHeadset = dynamic_cast<TRLHMDDriver*>(m_host.GetHeadset());
    return pHeadset ? pHeadset->ModelNumber() : std::string();
}

vr::DriverPose_t TRLSessionDeviceHost::AssemblePose(int nSlot) {
    ITRLPoseIntake* pIntake = m_host.GetPoseIntake();
    // Before an intake exists the caller gets a value-initialised pose, as TRLPoseIntake gives for
    // a slot outside 0 to 2. The slot number is passed on unchecked because the intake checks it.
    return pIntake ? pIntake->GetPose(static_cast<ETRLPoseSlot>(nSlot)) : vr::DriverPose_t{};
}

// Null without a server or without a session; AddDroppedFrames relies on this one check for both.
ITRLEncoderSession* TRLSessionDeviceHost::EncoderSession() {
    TRLServer* pServer = m_host.GetServer();
    return pServer ? pServer->EncoderSession() : nullptr;
}

void TRLSessionDeviceHost::ResetVideoStream() {
    m_host.GetServer()->ForwardToEncoder(1, 0, 0);
}

double TRLSessionDeviceHost::GetStatistic(const char* pchName, double flDefault) {
    // Reads the same session values that SetStatistic writes. TRLPoseIntake::AssemblePose takes
    // its time compensations from here, so changing those values shifts the reported poses.
    return m_host.GetServer()->GetSessionValue(pchName, flDefault);
}
void TRLSessionDeviceHost::SetStatistic(const char* pchName, double flValue) {
    m_host.GetServer()->SetSessionValue(pchName, flValue);
}
void TRLSessionDeviceHost::RecordStatsEvent(uint8_t unKind, uint8_t unValue) {
    // The event is stamped with the time of this call, not with a time from the record that caused
    // it.
    m_host.GetServer()->RecordDebugEvent(unKind, unValue, 0, TRLGetMicroseconds32());
}
void TRLSessionDeviceHost::AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) {
    if (TRLServer* pServer = m_host.GetServer())
        pServer->AppendTimeline(nRing, unKind, unTime);
}

void TRLSessionDeviceHost::SampleClock(uint32_t unPeerSendTime, uint32_t unNow) {
    // TRLPoseIntake::Intake calls this and SetPeerClock for an accepted record before it converts
    // any of that record's times.
    m_host.GetServer()->SampleClock(unPeerSendTime, unNow);
}
void TRLSessionDeviceHost::SetPeerClock(uint32_t unPeerClock) {
    // The value arrives unsigned but is meant as signed: 4294966296 becomes -1000.
    m_host.GetServer()->Clock().SetPeerValue(static_cast<int32_t>(unPeerClock));
}
int32_t TRLSessionDeviceHost::ClockEstimate() {
    return m_host.GetServer()->Clock().GetEstimate();
}
int32_t TRLSessionDeviceHost::PeerClock() {
    return m_host.GetServer()->Clock().GetPeerValue();
}
double TRLSessionDeviceHost::ClockConfidence() {
    return m_host.GetServer()->Clock().GetConfidence();
}
void TRLSessionDeviceHost::SetPhaseReference(uint32_t unTime) {
    m_host.GetServer()->SetPhaseReference(unTime);
}
void TRLSessionDeviceHost::AddDroppedFrames(uint32_t unCount) {
    // Without an encoder session the count is lost; it is not saved for a later one.
    if (ITRLEncoderSession* pSession = EncoderSession())
        pSession->AddFramesToThrottle(unCount);
}
void TRLSessionDeviceHost::NoteRecordArrival() {
    m_host.GetServer()->NoteRecordArrival();
}

bool TRLSessionDeviceHost::QueueMessage(const TRLRecord_t& record) {
    TRLDataLink* pLink = m_host.GetServer()->GetCurrentLink();
    // False means that there is no link or that the link did not take the message, so the caller
    // can tell it was not queued.
    return pLink && pLink->QueueMessage(record, false);
}

void TRLSessionDeviceHost::SendDebugText(const char* pchText) {
    // With no current link the text is discarded.
    if (TRLDataLink* pLink = m_host.GetServer()->GetCurrentLink())
        pLink->SendDebugText(pchText);
}

void TRLSessionDeviceHost::OnWantedFECSetting(uint8_t unSetting) {
    // A setting that arrives while no link exists is not kept; TRLPoseIntake passes the wanted
    // setting again with each new frame.
    if (TRLDataLink* pLink = m_host.GetServer()->GetCurrentLink())
        pLink->HandleFECChange(unSetting);
}

void TRLSessionDeviceHost::SetHapticPulse(int nHand, uint32_t unTime,
                                          const TRLHapticPulse_t& pulse) {
    std::array<uint8_t, TRLServer::k_unHapticPulseSize> bytes;
    // Copies the raw bytes of the pulse, so TRLHapticPulse_t must be at least k_unHapticPulseSize
    // bytes long and its field layout is what the server receives. A change to the struct has to
    // keep both in step.
    std::memcpy(bytes.data(), &pulse, bytes.size());
    m_host.GetServer()->SetHapticPulse(static_cast<uint32_t>(nHand), unTime, bytes);
}
