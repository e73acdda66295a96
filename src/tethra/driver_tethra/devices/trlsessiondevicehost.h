/*
 * Presents a session host to the devices through the interface they are written against. The
 * interface accessors and the display flags are answered inline here, and the other overrides are
 * only declared. Each inline accessor goes back to the host's Interfaces() table on every call and
 * keeps no copy of its own. The object's own state is a start time fixed at construction and an
 * animation resource manager with a mutex declared beside it.
 */
#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include "tethra/driver_tethra/session/itrlsessionhost.h"

#include "vrcommon/animation/animresourcemanager.h"

#include <memory>
#include <mutex>

/// The devices' view of the running session: the provider's host interfaces and hand table, and
/// the session server that the provider made before its devices.
class TRLSessionDeviceHost final : public ITRLDeviceSession {
public:
    // The host is kept by reference and not owned, so it has to outlive this object.
    explicit TRLSessionDeviceHost(ITRLSessionHost& host);

    // The pointer is dereferenced without a null test, so the host must have filled in its
    // interface table before a device calls this or the four accessors that follow.
    vr::IVRSettings& Settings() override { return *m_host.Interfaces().pSettings; }
    vr::IVRProperties& Properties() override { return *m_host.Interfaces().pProperties; }
    vr::IVRDriverInput& Input() override { return *m_host.Interfaces().pInput; }
    vr::ITrackHubDriverHost& Host() override { return *m_host.Interfaces().pHost; }
    vr::IVRPaths& Paths() override { return *m_host.Interfaces().pPaths; }
    CAnimResourceManager* HandResources() override;
    std::string ResourceFullPath(const std::string& sResource) override;
    void SetEyeTransforms(const TRLEyeBlock_t& block) override;

    CVariableTransport& Values() override;
    uint32_t NowMicroseconds() override;
    double SecondsSinceStart() override;
    uint8_t ProtocolVersion() override;
    uint32_t ClientFeatureLevel() override;
    bool IsRemoteRunning() override;
    bool IsHandTrackingEnabled() override;
    void AddPresses(ETRLPressCounter eCounter, uint32_t unCount) override;
    void SetFramePeriod(uint32_t unMicroseconds) override;
    void SetLatencyDecay(uint32_t unMicroseconds) override;
    void QueueAudioStart() override;
    void SetAudioVolumeSync(bool bOn) override;
    void RefreshSettings() override;
    void RequestDashboardTutorial() override;
    void HandleDebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override;
    bool IsHMDAdded() override;

    TRLBaseControllerDriver* ControllerDevice(int nHand, ETRLControllerKind eKind) override;
    ETRLControllerKind ActiveKind(int nHand) override;
    EClientHmdType HeadsetType() override;
    // The same for every session: the host is not asked, and as the class is final nothing can
    // override the 0.
    uint32_t DisplayFlags() override { return 0; }
    vr::DriverPose_t AssemblePose(int nSlot) override;
    std::string HeadsetModelNumber() override;
    void ResetVideoStream() override;
    ITRLEncoderSession* EncoderSession() override;

    double GetStatistic(const char* pchName, double flDefault) override;
    void SetStatistic(const char* pchName, double flValue) override;
    void RecordStatsEvent(uint8_t unKind, uint8_t unValue) override;
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) override;

    void SampleClock(uint32_t unPeerSendTime, uint32_t unNow) override;
    void SetPeerClock(uint32_t unPeerClock) override;
    int32_t ClockEstimate() override;
    int32_t PeerClock() override;
    double ClockConfidence() override;
    void SetPhaseReference(uint32_t unTime) override;
    void AddDroppedFrames(uint32_t unCount) override;
    void NoteRecordArrival() override;

    bool QueueMessage(const TRLRecord_t& record) override;
    void SendDebugText(const char* pchText) override;
    void OnWantedFECSetting(uint8_t unSetting) override;
    void SetHapticPulse(int nHand, uint32_t unTime, const TRLHapticPulse_t& pulse) override;

    uint32_t FramePeriod() override;
    uint32_t VsyncReference() override;
    uint32_t NextFrameTime(uint32_t unTime) override;
    void SetPhaseOffset(uint32_t unOffset) override;
    void CalibrateTickClock(uint64_t ulTicks, uint32_t unNow) override;
    bool IsLinkUp() override;
    TRLVideoStallWatch& VideoStallWatch() override;
    void HandleUnrecoverableError(int32_t nCode) override;
    uint8_t LatestTrackingRepeat() override;
    void OnHMDFrame() override;
    TRLFrameStats* FrameStats() override;

private:
    // Bound once in the constructor; a reference member cannot be pointed at another host later.
    ITRLSessionHost& m_host;
    // Const, so the constructor's initializer list has to set it and the start cannot move during
    // the object's life.
    const double m_flStartSeconds;
    // Declared before the manager, so it is destroyed after it. A mutex member also makes the
    // class impossible to copy or move.
    std::mutex m_handResourcesMutex;
    // Owned here and destroyed with this object, so a plain pointer to the manager must not be
    // used after that.
    std::unique_ptr<CAnimResourceManager> m_pHandResources;
};
