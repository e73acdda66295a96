#include "sessionfixture.h"

#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/valuerecord.h"

#include "tandril/containerhandles.h"
#include "tandril/driver.h"

#include <condition_variable>
#include <cstring>
#include <string>

namespace sessiontest {

void CTestHost::QueueEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice) {
    vr::VREvent_t event{};
    event.eType = eType;
    event.unDeviceIndex = unDevice;
    const std::scoped_lock lock(m_mutex);
    m_queued.push_back(event);
}

std::vector<CTestHost::Added_t> CTestHost::Added() const {
    const std::scoped_lock lock(m_mutex);
    return m_added;
}

std::vector<vr::EVREventType> CTestHost::Raised() const {
    const std::scoped_lock lock(m_mutex);
    return m_raised;
}

// Keeps the device but does not activate it; a test that needs an active headset sets bActivated
// itself.
bool CTestHost::TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                                   vr::ITrackedDeviceServerDriver* pDevice) {
    const std::scoped_lock lock(m_mutex);
    m_added.push_back({pchSerial, eClass, pDevice});
    return true;
}

void CTestHost::VendorSpecificEvent(vr::TrackedDeviceIndex_t, vr::EVREventType eType,
                                    const vr::VREventData_t&, double) {
    const std::scoped_lock lock(m_mutex);
    m_raised.push_back(eType);
}

// Hands out one event per call, oldest first. A caller with another event size gets false and the
// event stays queued.
bool CTestHost::PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) {
    const std::scoped_lock lock(m_mutex);
    if (m_queued.empty() || unEventSize != sizeof(vr::VREvent_t))
        return false;
    *pEvent = m_queued.front();
    m_queued.pop_front();
    return true;
}

void CTestMaintenance::WaitForStop(std::stop_token stop) {
    bCheckRunning = true;
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    // The predicate is false throughout, so the wait ends by a stop request or after five minutes.
    // The local mutex guards no data; the wait just needs a lock.
    stopped.wait_for(lock, stop, std::chrono::minutes(5), [] { return false; });
    bCheckEnded = true;
}

std::unique_ptr<ITRLNetworkMaintenance>
CTestComponents::CreateNetworkMaintenance(ITRLSessionHost&) {
    auto pMaintenance = std::make_unique<CTestMaintenance>();
    // Taken before ownership passes on; the pointer is good as long as the driver keeps the
    // object.
    this->pMaintenance = pMaintenance.get();
    return pMaintenance;
}

std::unique_ptr<ITRLHeadsetDevice> CTestComponents::CreateHeadset(ITRLSessionHost&) {
    auto pNew = std::make_unique<CTestHeadset>();
    pHeadset = pNew.get();
    return pNew;
}

std::shared_ptr<ITRLHandDevice>
CTestComponents::CreateHandDevice(ITRLSessionHost&, ETRLHandDeviceKind eKind, ETRLHand eHand) {
    auto pNew = std::make_shared<CTestHandDevice>(eKind);
    handDevices[{eKind, eHand}] = pNew.get();
    return pNew;
}

std::unique_ptr<ITRLPoseIntake> CTestComponents::CreatePoseIntake(ITRLSessionHost& host) {
    // On this path pIntake stays null, so a test can't read its counters.
    if (bRealPoseIntake)
        return m_devices.CreatePoseIntake(host);
    auto pNew = std::make_unique<CTestPoseIntake>(host);
    pIntake = pNew.get();
    return pNew;
}

TRLRecordPtr TrackingRecord(uint8_t unVersion, uint8_t unWantedLeft, uint8_t unWantedRight,
                            uint16_t usLength) {
    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, TRLServer::RecordType_Tracking, 0, usLength);
    std::byte* const pBytes = reinterpret_cast<std::byte*>(pRecord.get());
    pBytes[TRLServer::k_unTrackingVersionOffset] = std::byte{unVersion};
    // Feature level 6 paces the headset by its own phase: the vsync grid is not this test's.
    const uint32_t unFeatureLevel = 6;
    std::memcpy(pBytes + TRLServer::k_unTrackingFeatureLevelOffset, &unFeatureLevel, 4);
    // The offsets count from the start of the header while usLength is the payload alone, hence
    // the sum. A record too short for the second byte gets neither, which keeps the writes inside
    // it.
    if (usLength + sizeof(TRLRecordHeader_t) > TRLServer::k_unTrackingWantedKindOffsets[1]) {
        pBytes[TRLServer::k_unTrackingWantedKindOffsets[0]] = std::byte{unWantedLeft};
        pBytes[TRLServer::k_unTrackingWantedKindOffsets[1]] = std::byte{unWantedRight};
    }
    return pRecord;
}

CHeadsetEnd::CHeadsetEnd(const std::string& sConnectionText) {
    // "~portA~portB~flags~~~~" and the tag with its key.
    const size_t unKeyStart = sConnectionText.find("~~~~");
    if (unKeyStart == std::string::npos)
        return;
    // The search from index 1 passes the leading tilde and finds the one before the second port,
    // and stoi stops at the next: "~10400~5000~" gives 5000.
    const int nPort = std::stoi(sConnectionText.substr(sConnectionText.find('~', 1) + 1));
    const TRLKeyText key = TRLKeyText::FromKeyPart(sConnectionText.substr(unKeyStart + 4));
    const ETRLTransportMode eMode = EncModeFromString(key.KeyPart().substr(0, 3));
    auto pLink = std::make_unique<TRLDataLinkUDP>(*this, false, "127.0.0.1", "", eMode,
                                                  static_cast<uint16_t>(nPort));
    if (pLink->InitCrypt(key.Buffer(), key.Length(), eMode) != 0 || pLink->Init() != 0)
        return;
    m_pLink = std::move(pLink);
}

// Shuts down while the mutex and lists that OnMessage uses still exist; they are declared after
// m_pLink and so destroyed before it.
CHeadsetEnd::~CHeadsetEnd() {
    if (m_pLink)
        m_pLink->Shutdown();
}

void CHeadsetEnd::Listen(ValueTransportID unId) {
    m_values.AddVariableListener(
        unId,
        [this](ValueTransportID unHeard, bool bReceived) {
            if (!bReceived)
                return;
            const std::scoped_lock lock(m_mutex);
            ++m_heard[unHeard];
        },
        this);
}

int CHeadsetEnd::Heard(ValueTransportID unId) const {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_heard.find(unId);
    return found == m_heard.end() ? 0 : found->second;
}

void CHeadsetEnd::SendValues() {
    m_pLink->Tick();
    m_pLink->SendRecord(*BuildValueRecord(m_values), true);
}

void CHeadsetEnd::Send(const TRLRecord_t& record) {
    m_pLink->SendRecord(record, true);
}

std::vector<tethratest::Received_t> CHeadsetEnd::Messages() const {
    const std::scoped_lock lock(m_mutex);
    return m_messages;
}

void CHeadsetEnd::OnMessage(const TRLRecord_t& record, TRLDataLink&) {
    // Values go to m_values and don't show in Messages. m_mutex is not held here, because a Listen
    // callback locks it and one thread can't lock a std::mutex twice.
    if (IsValueRecord(record)) {
        m_values.ProcessPayload(record.payload, record.header.usLength);
        return;
    }
    const auto payload = record.Payload();
    const std::scoped_lock lock(m_mutex);
    m_messages.push_back(
        {record.header.unClass, record.header.unType, {payload.begin(), payload.end()}});
}

// m_driver takes ownership of the components. m_pComponents must stay declared before m_driver,
// whose initializer reads it.
DriverSession::DriverSession()
    : m_pComponents(new CTestComponents),
      m_driver(std::unique_ptr<CTestComponents>(m_pComponents)) {
    // Quarter-second statistics and such are the driver's business; what counts here is set.
    m_settings.Set("driver_tethra", "enableHandTracking", true);
    m_settings.Set("driver_tethra", "enableQoS", 0);
}

DriverSession::~DriverSession() {
    m_driver.Cleanup();
}

void* DriverSession::GetGenericInterface(const char* pchVersion, vr::EVRInitError* peError) {
    // Each cast picks the base that the version string names. CTestHost has several bases, and a
    // void* made from the wrong one would point at the wrong interface.
    void* const pInterface = vr::FindOfferedInterface(
        pchVersion,
        {{vr::ITrackHubDriverHost_Version, static_cast<vr::ITrackHubDriverHost*>(&m_host)},
         {vr::IVRSettings_Version, static_cast<vr::IVRSettings*>(&m_settings)},
         {vr::IVRDriverLog_Version, static_cast<vr::IVRDriverLog*>(&m_host)},
         {vr::IVRDriverManager_Version, static_cast<vr::IVRDriverManager*>(&m_host)},
         {vr::IVRResources_Version, static_cast<vr::IVRResources*>(&m_host)},
         {vr::IVRPaths_Version, static_cast<vr::IVRPaths*>(&m_pathManager)}});
    if (peError)
        *peError = pInterface ? vr::VRInitError_None : vr::VRInitError_Init_InterfaceNotFound;
    return pInterface;
}

// Stops at the first failure. The log is checked last because a finished init thread does not
// prove that the session came up.
bool DriverSession::StartDriver() {
    return m_driver.Init(this) == vr::VRInitError_None &&
           m_driver.WaitForInitComplete(
               std::chrono::duration_cast<std::chrono::milliseconds>(support::k_patience)) &&
           m_log.Contains("Init() Complete");
}

std::string DriverSession::ConnectionText() const {
    return m_paths.GetString(vr::k_ulRootPathContainer, TRLConnectionInfo::k_pchPath);
}

std::unique_ptr<CHeadsetEnd> DriverSession::ConnectHeadset() {
    auto pHeadset = std::make_unique<CHeadsetEnd>(ConnectionText());
    if (!pHeadset->IsStarted())
        return nullptr;
    const TRLRecordPtr pGreeting = TrackingRecord();
    TRLDataLinkUDP& pcLink = *Server().GetDataLinks().front();
    // Resends the greeting because a single datagram can be lost. If the PC has no peer in time,
    // the caller gets null.
    if (!support::WaitFor([&] {
            pHeadset->Send(*pGreeting);
            return pcLink.HasPeer();
        }))
        return nullptr;
    return pHeadset;
}

} // namespace sessiontest
