#pragma once

// The streaming driver's provider in the test's process: the test plays the server (its driver
// context with settings, paths and host) and the headset (a link end of the link library), and
// hands the provider devices that count what reaches them.

#include "tethra/driver_tethra/devices/trldevicefactory.h"
#include "tethra/driver_tethra/session/itrldrivercomponents.h"
#include "tethra/driver_tethra/session/trlencodersessions.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "tethra/driver_tethra/trldriver.h"

#include "tethra/devices/fakes/fakedevicesession.h"
#include "tethra/link/linkends.h"

#include "support/driverfakes/quietdriverhost.h"
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sessiontest {

/// The host as a driver sees it: it keeps the devices added and the events raised, and hands
/// out the events that the test queues.
class CTestHost final : public CQuietDriverHost,
                        public vr::IVRDriverLog,
                        public vr::IVRDriverManager,
                        public vr::IVRResources {
public:
    struct Added_t {
        std::string sSerial;
        vr::ETrackedDeviceClass eClass;
        vr::ITrackedDeviceServerDriver* pDevice;
    };

    void QueueEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t unDevice = 0);
    std::vector<Added_t> Added() const;
    std::vector<vr::EVREventType> Raised() const;

    bool TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                            vr::ITrackedDeviceServerDriver* pDevice) override;
    void VendorSpecificEvent(vr::TrackedDeviceIndex_t, vr::EVREventType eType,
                             const vr::VREventData_t&, double) override;
    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) override;

    void Log(const char*) override {}

    uint32_t GetDriverCount() override { return 1; }
    uint32_t GetDriverName(uint32_t, char*, uint32_t) override { return 0; }
    vr::DriverHandle_t GetDriverHandle(const char*) override { return 0; }
    bool IsEnabled(uint32_t) override { return true; }

    uint32_t LoadSharedResource(const char*, char*, uint32_t) override { return 0; }
    uint32_t GetResourceFullPath(const char*, const char*, char*, uint32_t) override { return 0; }

private:
    mutable std::mutex m_mutex;
    std::vector<Added_t> m_added;
    std::vector<vr::EVREventType> m_raised;
    std::deque<vr::VREvent_t> m_queued;
};

/// A video encoder that counts the resets asked of it.
class CTestVideoEncoder final : public ITRLVideoEncoder {
public:
    std::atomic<int> nResets = 0;

    void ResetVideoStream(int32_t, int32_t, int32_t) override { ++nResets; }
    void ReloadSettings() override {}
    void DumpNextFrames(int32_t) override {}
    uint32_t EncoderSessionId() const override { return m_entry.Id(); }

private:
    TRLEncoderSessions::CEntry m_entry;
};

/// A headset device that does what the test says and counts what reached it.
class CTestHeadset final : public ITRLHeadsetDevice, public vr::ITrackedDeviceServerDriver {
public:
    CTestVideoEncoder encoder;
    std::atomic<bool> bActivated = false;
    std::atomic<bool> bReady = false;
    std::atomic<int> nTrackingRecords = 0;
    std::atomic<int> nSessionResets = 0;

    vr::ITrackedDeviceServerDriver& ServerDriver() override { return *this; }
    std::string GetSerialNumber() const override { return "TETHRA-TEST"; }
    bool IsActivated() const override { return bActivated; }
    bool ShouldActivate() const override { return bReady; }
    bool HasPacedFrame() const override { return false; }
    void OnTrackingRecord(const TRLRecord_t&) override { ++nTrackingRecords; }
    void OnDeviceRecord(const TRLRecord_t&) override {}
    void OnHostEvent(const vr::VREvent_t&) override {}
    void OnPropertyChanged(vr::PropertyContainerHandle_t, vr::ETrackedDeviceProperty) override {}
    void ReloadSettings() override {}
    void ResetSessionState() override { ++nSessionResets; }
    void OnConnectionState(bool) override {}
    void SetApplicationNotResponding(bool) override {}
    void WithVideoEncoder(const std::function<void(ITRLVideoEncoder&)>& use) override {
        use(encoder);
    }

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t) override {
        bActivated = true;
        return vr::VRInitError_None;
    }
    void Deactivate() override {}
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char*, uint32_t) override {}
    vr::DriverPose_t GetPose() override { return {}; }
};

/// A controller or hand tracker that counts the calls the session makes on it.
class CTestHandDevice final : public ITRLHandDevice {
public:
    explicit CTestHandDevice(ETRLHandDeviceKind eKind) : m_eKind(eKind) {}

    std::atomic<bool> bActivated = true;
    std::atomic<int> nTrackingInputs = 0;
    std::atomic<int> nHandRecords = 0;
    std::atomic<int> nPoseUnavailable = 0;
    std::atomic<int> nDisconnected = 0;

    ETRLHandDeviceKind GetKind() const override { return m_eKind; }
    bool IsActivated() const override { return bActivated; }
    void OnHostEvent(const vr::VREvent_t&) override {}
    void OnTrackingInput(const TRLRecord_t&, const vr::DriverPose_t&) override {
        ++nTrackingInputs;
    }
    void OnHandRecord(const TRLRecord_t&) override { ++nHandRecords; }
    void PostPoseUnavailable() override { ++nPoseUnavailable; }
    void PostDisconnected() override { ++nDisconnected; }

private:
    const ETRLHandDeviceKind m_eKind;
};

class CTestPoseIntake final : public ITRLPoseIntake {
public:
    explicit CTestPoseIntake(ITRLSessionHost& host) : m_host(host) {}

    std::atomic<int> nRecords = 0;
    std::atomic<int> nOtherVersions = 0;

    /// As the real intake, keeps the connection alive.
    void OnTrackingRecord(const TRLRecord_t& record) override {
        ++nRecords;
        if (reinterpret_cast<const uint8_t*>(&record)[TRLServer::k_unTrackingVersionOffset] != 10)
            ++nOtherVersions;
        if (TRLServer* const pServer = m_host.GetServer())
            pServer->NoteRecordArrival();
    }
    vr::DriverPose_t GetPose(ETRLPoseSlot) const override { return {}; }

private:
    ITRLSessionHost& m_host;
};

/// The driver check's two long jobs wait until told to stop, as when a tool hangs.
class CTestMaintenance final : public ITRLNetworkMaintenance {
public:
    std::atomic<bool> bWireless = false;
    std::atomic<bool> bMissingDrivers = false;
    std::atomic<bool> bCheckRunning = false;
    std::atomic<bool> bCheckEnded = false;

    bool UpdateNetworkInfo() override { return false; }
    bool IsWirelessHost() const override { return bWireless; }
    bool CheckForMissingDrivers() override { return bMissingDrivers; }
    void InstallDongleDriver(std::stop_token stop) override { WaitForStop(stop); }
    void RepairNetworkDriverRegistry(std::stop_token stop) override { WaitForStop(stop); }

private:
    void WaitForStop(std::stop_token stop);
};

/// Hands the provider the test's devices; the test keeps pointers to them.
class CTestComponents final : public ITRLDriverComponents {
public:
    CTestHeadset* pHeadset = nullptr;
    CTestPoseIntake* pIntake = nullptr;
    CTestMaintenance* pMaintenance = nullptr;
    std::map<std::pair<int, int>, CTestHandDevice*> handDevices;

    std::unique_ptr<ITRLNetworkMaintenance> CreateNetworkMaintenance(ITRLSessionHost&) override;
    std::unique_ptr<ITRLLinkStatePaths> CreateLinkStatePaths(ITRLSessionHost&) override {
        return nullptr;
    }
    std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost&) override;
    std::shared_ptr<ITRLHandDevice> CreateHandDevice(ITRLSessionHost&, ETRLHandDeviceKind eKind,
                                                     ETRLHand eHand) override;
    std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost& host) override;
    TRLSessionParts_t CreateSessionParts(TRLServer& server) override {
        return makeSessionParts ? makeSessionParts(server) : TRLSessionParts_t{};
    }

    /// The session's parts; none unless a test names them before the driver starts.
    TRLSessionPartsMaker_t makeSessionParts;
    /// The plug-in's own tracking intake in place of the counting one, when set before the
    /// driver starts.
    bool bRealPoseIntake = false;

private:
    TRLDeviceFactory m_devices;
};

/// A tracking record of the headset, as long as the protocol's version 10 asks.
TRLRecordPtr TrackingRecord(uint8_t unVersion = 10, uint8_t unWantedLeft = 0,
                            uint8_t unWantedRight = 0, uint16_t usLength = 360);

/// The headset's end of the link: it keeps the values that arrive and sends its own.
class CHeadsetEnd final : public ITRLLinkOwner {
public:
    /// Connects to the port and key of the connection text.
    explicit CHeadsetEnd(const std::string& sConnectionText);
    ~CHeadsetEnd() override;

    bool IsStarted() const { return m_pLink != nullptr; }
    TRLDataLinkUDP& Link() { return *m_pLink; }
    CVariableTransport& Values() { return m_values; }
    /// Counts each value of an id received whole.
    void Listen(ValueTransportID unId);
    int Heard(ValueTransportID unId) const;
    /// One tick: the link's, and a record of values, flushed.
    void SendValues();
    void Send(const TRLRecord_t& record);
    std::vector<tethratest::Received_t> Messages() const;

    bool IsServerSide() const override { return false; }
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override;

private:
    CVariableTransport m_values;
    std::unique_ptr<TRLDataLinkUDP> m_pLink;
    mutable std::mutex m_mutex;
    std::map<ValueTransportID, int> m_heard;
    std::vector<tethratest::Received_t> m_messages;
};

/// The test's process as the server that has loaded the streaming driver.
class DriverSession : public support::PathSystem, public vr::IVRDriverContext {
protected:
    DriverSession();
    ~DriverSession() override;

    void* GetGenericInterface(const char* pchVersion, vr::EVRInitError* peError) override;
    vr::DriverHandle_t GetDriverHandle() override { return 0; }

    /// Init, and waits for the init thread. False when the session did not start.
    [[nodiscard]] bool StartDriver();
    /// The text at "/quarn/vr_connection_ready"; empty when none was published.
    std::string ConnectionText() const;
    /// A headset end that greets until the PC took it as its peer.
    std::unique_ptr<CHeadsetEnd> ConnectHeadset();
    /// Runs the provider's frames until the condition holds, sending the headset's values.
    template <typename Condition>
    bool RunFramesUntil(CHeadsetEnd* pHeadset, Condition&& condition) {
        return support::WaitFor([&] {
            m_driver.RunFrame();
            if (pHeadset)
                pHeadset->SendValues();
            return condition();
        });
    }
    TRLServer& Server() { return *m_driver.GetServer(); }
    CTestHandDevice& Hand(ETRLHandDeviceKind eKind, ETRLHand eHand) {
        return *m_pComponents->handDevices.at({eKind, eHand});
    }

    support::CLogCapture m_log;
    fakes::CSettings m_settings;
    CTestHost m_host;
    CTestComponents* const m_pComponents;
    TRLDriver m_driver;
};

} // namespace sessiontest
