#pragma once

// What the headset, controller and hand devices need of the session that owns them: the host's
// interfaces, the value transport, the statistics, the clock and the link. The session server
// implements it; tests implement it with a small fake.

#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "tandril/driverhost.h"
#include "tandril/driverinput.h"
#include "tandril/paths.h"
#include "tandril/properties.h"
#include "tandril/settings.h"

#include <cstdint>
#include <string>

class CAnimResourceManager;
class CVariableTransport;
class ITRLEncoderSession;
class TRLBaseControllerDriver;
class TRLFrameStats;
class TRLVideoStallWatch;
struct TRLRecord_t;

/// Which kind of headset is at the other end, from its model number.
enum EClientHmdType : uint32_t {
    ClientHmdTypeNone = 0,
    ClientHmdType_Unknown = 1,
    ClientHmdType_Quest2 = 2,
    ClientHmdType_QuestPro = 3,
    ClientHmdType_Quest3 = 4,
    ClientHmdType_DashboardClient = 5,
    ClientHmdType_PicoNeo3 = 6,
    ClientHmdType_Pico4 = 7,
    ClientHmdType_Pico4Pro = 8,
    ClientHmdType_Pico4Enterprise = 9,
    ClientHmdType_Pico4Ultra = 10,
    ClientHmdType_Quest3S = 11,
    ClientHmdType_ViveFocusVision = 12,
};

/// The press counters of the statistics row.
enum ETRLPressCounter {
    TRLPressCounter_Controller, ///< CtrlCClk
    TRLPressCounter_Hand,       ///< CtrlHClk
    TRLPressCounter_Headset,    ///< CtrlFClk, changes of the headset's system button
};

class ITRLDeviceSession {
public:
    // The host.
    virtual vr::IVRSettings& Settings() = 0;
    virtual vr::IVRProperties& Properties() = 0;
    virtual vr::IVRDriverInput& Input() = 0;
    virtual vr::ITrackHubDriverHost& Host() = 0;
    virtual vr::IVRPaths& Paths() = 0;
    /// The hand skeletons and poses that controllers animate; null without the host's resources.
    virtual CAnimResourceManager* HandResources() = 0;
    /// A resource of the driver, "{tethra}/..." named, as a full path; empty without one.
    virtual std::string ResourceFullPath(const std::string& sResource) = 0;
    /// The host's internal eye-transform update for device 0.
    virtual void SetEyeTransforms(const TRLEyeBlock_t& block) = 0;

    // The session.
    virtual CVariableTransport& Values() = 0;
    /// Microseconds of the PC clock, low 32 bits.
    virtual uint32_t NowMicroseconds() = 0;
    virtual double SecondsSinceStart() = 0;
    virtual uint8_t ProtocolVersion() = 0;
    virtual uint32_t ClientFeatureLevel() = 0;
    /// False while the headset reports its session paused.
    virtual bool IsRemoteRunning() = 0;
    virtual bool IsHandTrackingEnabled() = 0;
    virtual void AddPresses(ETRLPressCounter eCounter, uint32_t unCount) = 0;
    virtual void SetFramePeriod(uint32_t unMicroseconds) = 0;
    virtual void SetLatencyDecay(uint32_t unMicroseconds) = 0;
    /// Starts the audio bridge from the events thread.
    virtual void QueueAudioStart() = 0;
    virtual void SetAudioVolumeSync(bool bOn) = 0;
    /// Re-reads the driver's settings that the session acts on.
    virtual void RefreshSettings() = 0;
    virtual void RequestDashboardTutorial() = 0;
    /// The headset device's debug requests ("trlserver:" and a JSON object).
    virtual void HandleDebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) = 0;
    /// True once the provider handed the headset device to the host.
    virtual bool IsHMDAdded() = 0;

    // The devices.
    virtual TRLBaseControllerDriver* ControllerDevice(int nHand, ETRLControllerKind eKind) = 0;
    virtual ETRLControllerKind ActiveKind(int nHand) = 0;
    virtual EClientHmdType HeadsetType() = 0;
    /// The host's display flags as value 45 sends them.
    virtual uint32_t DisplayFlags() = 0;
    /// The pose of slot 0 (headset), 1 (left hand) or 2 (right hand) to report now.
    virtual vr::DriverPose_t AssemblePose(int nSlot) = 0;
    virtual std::string HeadsetModelNumber() = 0;
    /// Of the headset's video encoder, when there is one.
    virtual void ResetVideoStream() = 0;
    /// What the headset's video encoder uses of the session; null without one.
    virtual ITRLEncoderSession* EncoderSession() { return nullptr; }

    // The statistics table.
    virtual double GetStatistic(const char* pchName, double flDefault) = 0;
    virtual void SetStatistic(const char* pchName, double flValue) = 0;
    virtual void RecordStatsEvent(uint8_t unKind, uint8_t unValue) = 0;
    /// Appends (kind, time) to one of the frame timing rings.
    virtual void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) = 0;

    // The clock estimate: c and the peer's m, in microseconds.
    virtual void SampleClock(uint32_t unPeerSendTime, uint32_t unNow) = 0;
    virtual void SetPeerClock(uint32_t unPeerClock) = 0;
    virtual int32_t ClockEstimate() = 0;
    virtual int32_t PeerClock() = 0;
    virtual double ClockConfidence() = 0;
    virtual void SetPhaseReference(uint32_t unTime) = 0;
    virtual void AddDroppedFrames(uint32_t unCount) = 0;
    /// Connection liveness.
    virtual void NoteRecordArrival() = 0;

    // The current data link; each does nothing without one.
    virtual bool QueueMessage(const TRLRecord_t& record) = 0;
    virtual void SendDebugText(const char* pchText) = 0;
    /// The headset's wanted error correction; the link changes when it differs.
    virtual void OnWantedFECSetting(uint8_t unSetting) = 0;
    virtual void SetHapticPulse(int nHand, uint32_t unTime, const TRLHapticPulse_t& pulse) = 0;

    // The frame pacing of the headset's direct mode; microseconds of the session clock.
    /// The headset's frame period; 0 while it has none.
    virtual uint32_t FramePeriod() = 0;
    /// A time on the headset's vsync grid, kept from its tracking records.
    virtual uint32_t VsyncReference() = 0;
    /// The first time at or after unTime on the headset's frame grid.
    virtual uint32_t NextFrameTime(uint32_t unTime) = 0;
    virtual void SetPhaseOffset(uint32_t unOffset) = 0;
    /// Nanoseconds of the process clock seen at unNow.
    virtual void CalibrateTickClock(uint64_t ulTicks, uint32_t unNow) = 0;
    /// A current data link whose connection is active.
    virtual bool IsLinkUp() = 0;
    /// Whether the headset goes on accepting video: the session's, fed with its acknowledgements.
    virtual TRLVideoStallWatch& VideoStallWatch() = 0;
    /// A new code each time, or the server takes it for the one before.
    virtual void HandleUnrecoverableError(int32_t nCode) = 0;
    /// The repeat number of the newest tracking record.
    virtual uint8_t LatestTrackingRepeat() = 0;
    /// The session's work once a frame went to the encoder.
    virtual void OnHMDFrame() = 0;
    /// Each frame's times on its way to the display; null without the session's statistics.
    virtual TRLFrameStats* FrameStats() = 0;

protected:
    ~ITRLDeviceSession() = default;
};
