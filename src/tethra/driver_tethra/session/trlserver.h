#pragma once

#include "tethra/driver_tethra/session/itrldebugpanelhost.h"
#include "tethra/driver_tethra/session/itrlsessionhost.h"
#include "tethra/driver_tethra/session/trlconnectioninfo.h"
#include "tethra/driver_tethra/session/trlroot.h"
#include "tethra/driver_tethra/session/trlsessionparts.h"

#include "tethra/driver_tethra/link/trlvideostallwatch.h"

#include "tandril/events.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

/// The PC's end of one streaming session. Over the root it answers the headset's records, hands
/// tracking records to the pose intake and the devices, switches each hand between controller
/// and hand tracking, reacts to host events, pushes the driver's settings to the headset and
/// ends the session when told to. The provider makes it on its init thread and drives it from
/// RunFrame.
class TRLServer final : public TRLRoot, private ITRLDebugPanelHost {
public:
    /// The record types that the server reads or sends (the high byte of the first word).
    enum ERecordType : uint8_t {
        RecordType_Tracking = 1,
        RecordType_HostInfoRequest = 10,
        RecordType_HostInfoReply = 11,
        RecordType_Values = 13,
        RecordType_EndOfSession = 14,
        RecordType_DeviceRecord = 17,
        RecordType_ClientShutdown = 19,
        RecordType_HandRecord = 23,
    };
    /// Value-transport ids that the server sets.
    enum EValueId : ValueTransportID {
        Value_FrameTime = 12,
        Value_LatencyDecay = 28,
        Value_WirelessShutdownTimeout = 39,
        Value_QoS = 41,
        Value_RequestStaticProps = 43,
        Value_EnableHandTracking = 46,
    };
    /// Tracking record layout, as offsets from the start of the record (its header included).
    static constexpr size_t k_unTrackingVersionOffset = 8;
    static constexpr size_t k_unTrackingRepeatOffset = 9;
    static constexpr size_t k_unTrackingFrameTimeOffset = 24;
    static constexpr size_t k_unTrackingFeatureLevelOffset = 34;
    static constexpr std::array<size_t, k_nTRLHandCount> k_unTrackingWantedKindOffsets = {64, 92};
    static constexpr size_t k_unTrackingRecordLength = 360;
    static constexpr size_t k_unTrackingValuesOffset = 368;
    static constexpr uint8_t k_unTrackingProtocolVersion = 10;
    /// The byte of a hand record that names its hand (lowest bit).
    static constexpr size_t k_unHandRecordHandOffset = 256;
    static constexpr uint32_t k_unFirstPhaseFeatureLevel = 6;
    /// With no frame left for this long after activation, a value record goes out by itself.
    static constexpr int64_t k_nValueFlushMicroseconds = 50000;
    static constexpr int64_t k_nDelayedShutdownMicroseconds = 2000000;
    static constexpr int64_t k_nHapticMaxAgeMicroseconds = 100000;
    static constexpr size_t k_unHapticPulseSize = 6;

    TRLServer(const TRLRootArgs& args, ITRLSessionHost& host,
              const TRLSessionPartsMaker_t& makeParts = {});
    ~TRLServer() override;

    /// The process's session server while one lives; null otherwise.
    static TRLServer* Current();

    int Init() override;
    void Shutdown() override;
    void OnMessage(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnHostInfoRequest(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnDebugMessage(const TRLRecord_t& record) override;
    void HandleUnrecoverableError(int32_t nCode) override;
    void OnConnectionLost() override;
    void OnConnectionRestored() override;
    int CreateConnectionInfo(int32_t nPortA, int32_t nPortB, const char* pchKeyText,
                             char* pchKeyBuffer, int32_t nUsedLength) override;
    ITRLHeadsetDevice* GetHMDDriver() override;
    ITRLHandDevice* GetControllerDriver(int32_t nHand) override;
    void ActivateHMDNow() override;
    void ForwardToEncoder(int32_t nLevel, int32_t nValue1, int32_t nValue2) override;
    void OnWorkItem(const TRLWorkItem_t& item) override;
    size_t FillOutgoingRecord(TRLRecord_t& record) override;
    TRLFrameLogFacts_t GetFrameLogFacts() override;
    void RecordDebugEvent(uint8_t unKind, uint32_t unValue1, uint32_t unValue2,
                          uint32_t unTime) override;
    void OnFrameAck(const TRLRecord_t& record) override;
    void OnFrameSendStart(uint32_t unFrameId, uint32_t unSendId, uint32_t unTime) override;
    void OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) override;
    TRLLinkSettings_t ReadLinkSettings() const override;
    void OnReliableMessage(const TRLRecord_t& record, TRLDataLink& link) override;
    void SetHapticPulse(uint32_t unHand, uint32_t unTime,
                        std::span<const uint8_t, k_unHapticPulseSize> pulse);
    /// Two 6-byte entries, hand 0 first.
    void ReadHapticPulses(std::span<uint8_t, 2 * k_unHapticPulseSize> pulses);
    void OnHMDFrame();
    /// The debug-refresh work and each headset frame: the debug window draws while shown.
    void RequestDebugRedraw() override;
    /// Null until the headset was activated.
    TRLDebugPanel* DebugPanel() { return m_pDebugPanelReady; }

    /// A host event; every link sees it first. Server's frame thread.
    void ProcessEvent(const vr::VREvent_t& event);
    /// The server's per-frame work: delayed shutdown, repeated disconnect request, mailbox.
    void RunFrame();
    /// After activation, a value record when no record carried values for 50 ms, so that values
    /// and their acknowledgements move without video; sound records keep the link busy but carry
    /// none.
    void FlushValuesWhenIdle();
    /// Sends the changed values in a record of their own, flushed; false without a link.
    bool SendValueRecord();
    /// The end of session record, with the headset's session id when one is given.
    void SendShutdownMessage(std::optional<uint64_t> unClientSessionId = std::nullopt);
    /// The driver's settings as values for the headset.
    void PushDriverSettings();

    ITRLSessionHost& Host() { return m_host; }
    ITRLFrameStatistics* FrameStatistics() { return m_pFrameStatistics.get(); }
    ITRLSessionMailbox* Mailbox() { return m_pMailbox.get(); }
    ITRLEncoderSession* EncoderSession() { return m_pEncoderSession.get(); }
    uint32_t GetClientFeatureLevel() const { return m_unClientFeatureLevel; }
    uint32_t GetVsyncReference() const { return m_unVsyncReference; }
    /// Whether the headset goes on accepting video, from its acknowledgements.
    TRLVideoStallWatch& VideoStallWatch() { return m_videoStallWatch; }
    /// The repeat number of the newest tracking record.
    uint8_t GetLatestTrackingRepeat() const { return m_unLatestTrackingRepeat; }
    /// A current data link whose connection is active.
    bool IsLinkUp() const { return GetCurrentLink() && IsConnectionActive(); }
    bool IsHandTrackingEnabled() const { return m_bHandTrackingEnabled; }
    bool IsRemoteRunning() const { return m_bRemoteRunning; }
    void SetRemoteRunning(bool bRunning) { m_bRemoteRunning = bRunning; }
    /// Counted for the statistics row: controller, hand-tracking and system button presses.
    void CountControllerPress() { ++m_unControllerPresses; }
    void CountHandTrackingPress() { ++m_unHandTrackingPresses; }
    void CountSystemButtonChange() { ++m_unSystemButtonChanges; }
    uint32_t GetControllerPresses() const { return m_unControllerPresses; }
    uint32_t GetHandTrackingPresses() const { return m_unHandTrackingPresses; }
    uint32_t GetSystemButtonChanges() const { return m_unSystemButtonChanges; }

private:
    struct HapticSlot_t {
        bool bValid = false;
        uint32_t unTime = 0;
        std::array<uint8_t, k_unHapticPulseSize> pulse = {};
    };

    void HandleTrackingRecord(const TRLRecord_t& record, TRLDataLink& link);
    void HandleHandRecord(const TRLRecord_t& record);
    void HandleClientShutdown();
    /// False when the record must go no further: a frame period of 0.
    bool UpdateFramePhase(uint32_t unClientFrameTime, uint8_t unRepeat);
    void SwitchHandDevices(const TRLRecord_t& record);
    bool SwitchHandDevice(ETRLHand eHand, uint8_t unWantedKind);
    void HandOnTracking(ETRLHand eHand, const TRLRecord_t& record);
    void RaiseQuitEvent();
    std::optional<uint64_t> ReadClientSessionId();
    vr::IVRSettings* Settings() const;

    ITRLSessionHost& m_host;
    std::unique_ptr<ITRLFrameStatistics> m_pFrameStatistics;
    std::unique_ptr<ITRLSessionMailbox> m_pMailbox;
    std::unique_ptr<ITRLEncoderSession> m_pEncoderSession;

    std::mutex m_debugEventMutex;
    std::deque<uint64_t> m_debugEvents;

    TRLVideoStallWatch m_videoStallWatch;
    /// When the values last rode an outgoing record (µs), from either the frames' thread or the
    /// frame thread's own value record.
    std::atomic<int64_t> m_nLastValuesSent = 0;
    std::atomic<uint8_t> m_unLatestTrackingRepeat = 0;

    std::mutex m_hapticsMutex;
    std::array<HapticSlot_t, k_nTRLHandCount> m_haptics;

    std::atomic<uint32_t> m_unVsyncReference = 0;
    std::atomic<bool> m_bRemoteRunning = true;

    bool m_bDelayedShutdownPending = false;
    bool m_bDelayedShutdownDone = false;
    int64_t m_nDelayedShutdownDue = 0;
    std::optional<uint64_t> m_unPendingDisconnect;

    std::atomic<uint32_t> m_unControllerPresses = 0;
    std::atomic<uint32_t> m_unHandTrackingPresses = 0;
    std::atomic<uint32_t> m_unSystemButtonChanges = 0;
    std::atomic<bool> m_bHandTrackingEnabled = true;
    std::atomic<uint32_t> m_unClientFeatureLevel = 0;

    TRLConnectionInfo m_connectionInfo;

    // ITRLDebugPanelHost.
    vr::IVRSettings* DebugSettings() override { return Settings(); }
    void SetLinkForcedNotice(uint32_t unCode) override;
    std::optional<std::string> LinkPeerText() override;
    uint32_t RemoteProtocolVersion() override { return GetRemoteProtocolVersion(); }
    void WithHeadsetEncoder(const std::function<void(ITRLVideoEncoder&)>& use) override;

    std::function<std::unique_ptr<TRLDebugPanel>(ITRLDebugPanelHost&)> m_makeDebugPanel;
    std::once_flag m_debugPanelMade;
    std::unique_ptr<TRLDebugPanel> m_pDebugPanel;
    std::atomic<TRLDebugPanel*> m_pDebugPanelReady = nullptr;
};
