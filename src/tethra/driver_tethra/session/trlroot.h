#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlpacketformat.h"
#include "tethra/driver_tethra/session/itrlaudiobridge.h"
#include "tethra/driver_tethra/session/itrlhanddevice.h"
#include "tethra/driver_tethra/session/itrlheadsetdevice.h"
#include "tethra/driver_tethra/session/itrlstatisticstable.h"
#include "tethra/driver_tethra/session/trlclockestimate.h"
#include "tethra/driver_tethra/session/trlrootargs.h"
#include "tethra/driver_tethra/session/trltimingrings.h"
#include "tethra/driver_tethra/session/trlworkqueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

/// The root of one streaming session with a standalone headset: its data links, the transport
/// mode and the session key, the value transport, the statistics, the clock estimate and the
/// events thread that runs timed work items. Always the PC's end (server mode). TRLServer
/// derives from it and overrides the hooks; the root's own behaviour is what is written here.
///
/// Threads: the link receive threads call OnMessage and the link-owner calls; the events thread
/// runs OnWorkItem; the provider's threads call Init, Shutdown and the rest.
class TRLRoot : public ITRLLinkOwner {
public:
    static constexpr uint16_t k_usDefaultPort = TRLDataLinkUDP::k_usDefaultPort;
    static constexpr uint32_t k_unDefaultFramePeriod = 10000;
    /// Longer periods are refused: one frame a second is the slowest headset.
    static constexpr uint32_t k_unMaxFramePeriod = 1'000'000;
    static constexpr int64_t k_nConnectionTimeoutMicroseconds = 3000000;
    /// Offset of the mode tag in the key buffer: behind the seven '~' placeholders.
    static constexpr size_t k_unKeyTextOffset = 7;
    /// The wireless dongle's subnet, whose link goes last so that it becomes the current one.
    static constexpr char k_pchDongleSubnetPrefix[] = "10.35.78";

    TRLRoot(const TRLRootArgs& args, bool bServerMode);
    ~TRLRoot() override;
    TRLRoot(const TRLRoot&) = delete;
    TRLRoot& operator=(const TRLRoot&) = delete;

    /// Makes the key, prepares and starts the links, publishes the connection information and
    /// starts the events thread. 0 on success; 1 a permanent failure; else a link's code.
    virtual int Init();
    virtual void Shutdown();

    // The hooks, with the root's own behaviour.
    void OnMessage(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnHostInfoRequest(const TRLRecord_t&, TRLDataLink&) override {}
    void OnAudioRecord(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnDebugMessage(const TRLRecord_t& record) override = 0;
    void HandleUnrecoverableError(int32_t nCode) override = 0;
    virtual void OnConnectionLost() {}
    virtual void OnConnectionRestored() {}
    /// The stored connection bytes, at most the buffer's size; the count up to the first zero.
    virtual size_t ReadConnectionArgs(std::span<char> buffer, const TRLRootArgs& args);
    /// Publishes how the headset reaches this PC; 0 or, for a permanent failure, 1.
    virtual int CreateConnectionInfo(int32_t nPortA, int32_t nPortB, const char* pchKeyText,
                                     char* pchKeyBuffer, int32_t nUsedLength);
    virtual ITRLHeadsetDevice* GetHMDDriver() { return nullptr; }
    virtual ITRLHandDevice* GetControllerDriver(int32_t) { return nullptr; }
    virtual void ActivateHMDNow() {}
    virtual void ForwardToEncoder(int32_t, int32_t, int32_t) {}
    virtual void OnWorkItem(const TRLWorkItem_t& item);
    /// The length of an outgoing status record up to the head of its body, which the server
    /// fills.
    size_t FillOutgoingRecord(TRLRecord_t& record) override;
    /// Stores now as the last record arrival; returns the one before.
    int64_t NoteRecordArrival() override;
    /// What a closed frame-log record carries besides the session's statistics.
    virtual TRLFrameLogFacts_t GetFrameLogFacts();
    virtual void RecordDebugEvent(uint8_t unKind, uint32_t unValue1, uint32_t unValue2,
                                  uint32_t unTime) = 0;
    void OnFrameAck(const TRLRecord_t&) override {}
    virtual void RequestDebugRedraw() {}
    void OnFrameSendStart(uint32_t, uint32_t, uint32_t) override {}
    void OnFrameSendDone(uint32_t, uint32_t) override {}

    /// Under the queue's lock, in order of due time; wakes the events thread.
    void QueueWorkItem(const TRLWorkItem_t& item);
    /// A work item of a kind, due now plus a delay.
    void QueueWorkItem(ETRLWorkItemKind eKind, uint32_t unDelayMicroseconds = 0,
                       uint8_t unData = 0);
    /// The first time at or after unTime that lies on the headset's frame grid.
    uint32_t NextFrameTime(uint32_t unTime) const;
    void SampleClock(uint32_t unRemoteSend, uint32_t unLocalReceive);
    /// A performance-counter time (nanoseconds of CLOCK_MONOTONIC) in session microseconds.
    uint32_t TicksToSessionTime(uint64_t ulTicks);
    void CalibrateTickClock(uint64_t ulTicks, uint32_t unNowMicroseconds);
    /// Up to unCount 32-byte statistics records; how many were written.
    size_t FillStatistics(std::span<std::byte> records, size_t unCount);
    void ReceiveStatistics(std::span<const std::byte> records);

    // ITRLLinkOwner.
    bool IsServerSide() const override { return m_bServerMode; }
    uint32_t GetFramePeriodMicroseconds() const override { return m_unFramePeriod; }
    double GetSessionValue(std::string_view svName, double flDefault) const override;
    void SetSessionValue(std::string_view svName, double flValue) override;
    void AddFrameLogBytes(int nClass, uint32_t unBytes) override;
    void AdvanceFrameLog() override;
    void RecordTraceMark(char cMark, uint32_t unValue) override;
    void PublishLinkOption(uint32_t unId, int32_t nValue) override;
    std::optional<int32_t> ReadLinkOption(uint32_t unId) const override;
    std::unique_ptr<ITRLControlConnection> CreateControlConnection(TRLDataLinkUDP& link) override;
    /// Video frames go out on the first link made, whichever link's frame transport sends them.
    TRLDataLink* GetFirstDataLink() override {
        return m_links.empty() ? nullptr : m_links.front().get();
    }

    /// The link on which the headset's records arrive; null before any did, or without links.
    TRLDataLink* GetCurrentLink() const { return m_pLink; }
    const std::vector<std::unique_ptr<TRLDataLinkUDP>>& GetDataLinks() const { return m_links; }
    CVariableTransport& Values() { return m_values; }
    /// From any thread; a ring number above 3 is ignored.
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) {
        m_timingRings.Append(nRing, unKind, unTime);
    }
    const TRLTimingRings& TimingRings() const { return m_timingRings; }
    TRLClockEstimate& Clock() { return m_clock; }
    const TRLRootArgs& Args() const { return m_args; }
    bool IsConnectionActive() const { return m_bConnectionActive; }
    uint32_t GetFramePeriod() const { return m_unFramePeriod; }
    /// Only a period of 1 us to 1 s is taken; others leave the last one.
    void SetFramePeriod(uint32_t unPeriod);
    void SetPhaseReference(uint32_t unReference) { m_unPhaseReference = unReference; }
    void SetPhaseOffset(uint32_t unOffset) { m_unPhaseOffset = unOffset; }
    uint32_t GetRemoteProtocolVersion() const { return m_unRemoteProtocolVersion; }
    bool IsEventDebuggingEnabled() const { return m_bEventDebugging; }
    ITRLAudioBridge* Audio() const { return m_pAudio.get(); }

protected:
    /// Ends and joins the events thread; a derived session calls it before its own members go.
    void StopEventsThread();
    void SetRemoteProtocolVersion(uint32_t unVersion) { m_unRemoteProtocolVersion = unVersion; }
    void SetEventDebugging(bool bOn) { m_bEventDebugging = bOn; }
    /// The parts that TRLServer brings; the root runs without them.
    void SetStatistics(std::unique_ptr<ITRLStatisticsTable> pStatistics);
    void SetAudio(std::unique_ptr<ITRLAudioBridge> pAudio);
    void SetControlConnectionMaker(
        std::function<std::unique_ptr<ITRLControlConnection>(TRLDataLinkUDP&)> make);

private:
    void CreateDataLinks();
    void HandleTick(const TRLWorkItem_t& item);
    void HandleWatchStep();
    void UpdateConnectionActivity();
    void AnswerEchoRequest(const TRLRecord_t& record);
    void RegisterValueListeners();
    void EventsThread();

    TRLWorkQueue m_workQueue;
    std::atomic<bool> m_bStop = false;
    std::thread m_thdEventsThread;

    std::unique_ptr<ITRLStatisticsTable> m_pStatistics;
    std::atomic<TRLDataLink*> m_pLink = nullptr;
    std::unique_ptr<ITRLAudioBridge> m_pAudio;
    std::function<std::unique_ptr<ITRLControlConnection>(TRLDataLinkUDP&)> m_makeControlConnection;
    ETRLTransportMode m_eTransportMode = TRLTransportMode_Open;
    std::vector<std::unique_ptr<TRLDataLinkUDP>> m_links;

    std::atomic<uint32_t> m_unFramePeriod = k_unDefaultFramePeriod;
    std::atomic<uint32_t> m_unPhaseOffset = 0;
    std::atomic<uint32_t> m_unPhaseReference = 0;

    std::mutex m_tickClockMutex;
    int64_t m_nTickClockOffset = 0;
    float m_flTickClockWeight = 0;

    const bool m_bServerMode;
    std::atomic<uint32_t> m_unRemoteProtocolVersion = 0;
    TRLClockEstimate m_clock;
    CVariableTransport m_values;
    TRLTimingRings m_timingRings;
    const TRLRootArgs m_args;
    std::atomic<bool> m_bEventDebugging = false;

    std::atomic<int64_t> m_nLastRecordArrival = 0;
    std::atomic<bool> m_bConnectionActive = false;
    uint32_t m_unLastOneSecondTime = 0;
};
