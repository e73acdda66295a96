#pragma once

#include "tethraheadset/connectionstring.h"
#include "tethraheadset/controlclient.h"
#include "tethraheadset/headsetaudio.h"
#include "tethraheadset/headsetrecords.h"
#include "tethraheadset/headsetstatics.h"
#include "tethraheadset/headsetvideo.h"

#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/session/trlclockestimate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

/// The standalone headset at the far end of a streaming session: it connects to the PC's data
/// link as the client, describes itself and its controllers through values, sends tracking
/// records at a settable rate, and keeps what the PC sends back (values, notices, haptics,
/// debug texts, end-of-session records). Everything it sends comes from its own state, which
/// commands change; nothing is answered from a table.
class CTethraHeadset final : public ITRLLinkOwner {
public:
    struct Options_t {
        ConnectionString_t connection;
        std::string sServerAddress = "127.0.0.1";
        /// Sent to instead of the connection's port B (a relay in between), when not 0.
        uint16_t usServerPort = 0;
        std::string sBindAddress;
        /// The headset's clock runs this far ahead of the PC's (microseconds, wrapping).
        uint32_t unClockOffset = 0x1234567;
    };

    /// Counts of what arrived from the PC, by record type of class 3.
    struct Received_t {
        std::map<int, int> sessionRecords;
        std::vector<uint32_t> notices;
        std::vector<std::string> debugTexts;
        std::vector<TRLHapticRequest_t> haptics;
        int nEchoReplies = 0;
        int nHostInfoReplies = 0;
        int nEndOfSession = 0;
        /// Metadata records whose status body was read, and those refused with the last reason.
        int nStatusBodies = 0;
        int nStatusErrors = 0;
        std::string sStatusError;
        /// Each hand's vibration as the newest status body gave it.
        std::array<TRLHapticPulse_t, 2> pulses{};
        /// Status bodies that carried a vibration with strength.
        int nPulsesFelt = 0;
    };

    explicit CTethraHeadset(Options_t options);
    ~CTethraHeadset() override;

    /// Opens the link and starts the worker; false when the link cannot start.
    bool Start();
    void Stop();

    CVariableTransport& Values() { return m_values; }

    /// Sets the headset's and both controllers' descriptions and the headset's display values.
    void SendStatics();
    /// What it describes itself as from the next description on; the PC adds each device once.
    HeadsetModel_t Model() const;
    void SetModel(HeadsetModel_t model);
    /// 8 bytes of value 1; a different one makes a new session on the PC.
    void SetClientSessionId(uint64_t ulId);
    /// Counts (id, received) listener calls from then on.
    void Listen(ValueTransportID unId);
    int ListenerCalls(ValueTransportID unId) const;

    /// The headset's own volumes and mutes: the user's, then the PC's requests applied to them.
    struct Levels_t {
        AudioLevelRecord record{};
        /// Requests from the PC that the headset carried out, and those it refused (a level
        /// beyond its steps, a level before it has any).
        int nApplied = 0;
        int nRefused = 0;
    };
    /// The headset's user sets both volumes to that step of that many, unmuted; the PC hears of
    /// it as value 35.
    void SetLevels(uint8_t unLevel, uint8_t unSteps);
    Levels_t Levels() const;

    /// Tracking records per second; 0 sends only those asked for.
    void SetTrackingRate(double flHz) { m_flTrackingHz = flHz; }
    /// Changes the next tracking record's fields.
    template <typename Change>
    void ChangeTracking(Change&& change) {
        const std::scoped_lock lock(m_stateMutex);
        change(m_tracking);
    }
    /// One tracking record with as many values as fit, sent by the worker's next pass; the
    /// frame id moves on unless bKeepFrameId.
    void RequestTracking(bool bKeepFrameId = false);
    /// Any record, as given; flushed.
    bool SendRecord(const TRLRecord_t& record);
    /// Nothing leaves while silent: no tracking, no values, no acknowledgements.
    void SetSilent(bool bSilent) { m_bSilent = bSilent; }

    void SetClockOffset(uint32_t unOffset) { m_unClockOffset = unOffset; }
    /// The frame time that it asks the PC for, which its own receive time-out follows.
    void SetFramePeriod(uint32_t unMicroseconds);
    uint32_t HeadsetMicroseconds() const;

    /// The control connection to the PC's host, from the bind address.
    bool ConnectControl(uint16_t usPort);
    CControlClient* Control() { return m_control ? &*m_control : nullptr; }

    Received_t Received() const;
    TRLDataLinkUDP& Link() { return *m_pLink; }
    CHeadsetVideo& Video() { return *m_pVideo; }
    CHeadsetAudio& Audio() { return *m_pAudio; }
    /// While off, video records are dropped as they arrive.
    void SetAcceptingVideo(bool bOn) { m_bAcceptingVideo = bOn; }

    // ITRLLinkOwner: the receive thread.
    bool IsServerSide() const override { return false; }
    uint32_t GetFramePeriodMicroseconds() const override { return m_unFramePeriod; }
    void OnReliableMessage(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnMessage(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnDebugMessage(const TRLRecord_t& record) override;
    void OnReplyRecord(const TRLRecord_t& record, TRLDataLink& link) override;
    void OnNotice(uint32_t unCode, TRLDataLink& link) override;
    void OnAudioRecord(const TRLRecord_t& record, TRLDataLink& link) override;
    /// Reads the status body of each metadata record as the headset does: the PC's vibrations,
    /// statistics and values ride there.
    void OnFrameMetadata(const TRLRecord_t& record) override;
    TRLDataLink* GetFirstDataLink() override { return m_pLink.get(); }
    ITRLFrameRender* GetFrameRender() override {
        return m_bAcceptingVideo ? m_pVideo.get() : nullptr;
    }
    double GetSessionValue(std::string_view svName, double flDefault) const override;
    std::optional<int32_t> ReadLinkOption(uint32_t unId) const override;
    void SetSessionValue(std::string_view svName, double flValue) override;

    /// The values of the PC's statistic of that name as they arrived, each change once, oldest
    /// first; the newest is the PC's current value.
    std::vector<double> StatisticHistory(std::string_view svName) const;

private:
    void Worker(std::stop_token stop);
    /// The fields of the next record, under the state mutex; the frame id moves on unless kept.
    tethraheadset::TrackingRecordFields_t TakeTrackingFields(bool bKeepFrameId);
    /// The worker's thread alone builds value payloads.
    void SendTracking(tethraheadset::TrackingRecordFields_t fields);
    void SendValues();
    void SendStatistics();
    /// Value 35 from the PC: the mutes and levels that it asks the headset to take.
    void ApplyPcLevels();
    /// m of the tracking records: the headset's clock minus the PC's, plus the one-way delay.
    uint32_t PeerClock() const;

    Options_t m_options;
    std::unique_ptr<TRLDataLinkUDP> m_pLink;
    CVariableTransport m_values;
    std::jthread m_worker;

    std::atomic<double> m_flTrackingHz = 0;
    std::atomic<bool> m_bSilent = false;
    std::atomic<uint32_t> m_unClockOffset;
    /// The PC's clock as the headset sees it, from the send times of the frames' metadata, which
    /// arrive on the receive thread.
    TRLClockEstimate m_pcClock;
    std::atomic<bool> m_bPcClockSampled = false;
    std::atomic<uint32_t> m_unFramePeriod = 13'889;

    mutable std::mutex m_modelMutex;
    HeadsetModel_t m_model;

    std::mutex m_stateMutex;
    tethraheadset::TrackingRecordFields_t m_tracking;
    /// Records asked for by commands, each with the fields as they stood when asked.
    std::vector<tethraheadset::TrackingRecordFields_t> m_trackingRequests;

    mutable std::mutex m_receivedMutex;
    Received_t m_received;
    std::map<std::string, double, std::less<>> m_statistics;
    /// Per statistic of the PC, its last k_unStatisticHistory values.
    std::map<std::string, std::deque<double>, std::less<>> m_statisticHistory;
    std::map<ValueTransportID, int> m_listenerCalls;
    Levels_t m_levels;

    std::optional<CControlClient> m_control;

    std::atomic<bool> m_bAcceptingVideo = true;
    /// After the link: its decoder thread sends on the link until it is gone.
    std::unique_ptr<CHeadsetVideo> m_pVideo;
    /// After the link and the values: its microphone thread sends on the link.
    std::unique_ptr<CHeadsetAudio> m_pAudio;
};
