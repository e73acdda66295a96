#pragma once

#include "tethra/driver_tethra/audio/itrlaudiosession.h"
#include "tethra/driver_tethra/audio/trlaudio.h"
#include "tethra/driver_tethra/link/trlaudiorecords.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

class CVariableTransport;

/// The headset's end of the session's audio: where its records go, and its value table.
class CHeadsetAudioSession : public ITRLAudioSession {
public:
    using Sender_t = std::function<void(const TRLRecord_t&)>;

    CHeadsetAudioSession(CVariableTransport& values, Sender_t send)
        : m_values(values), m_send(std::move(send)) {}

    bool IsConnected() const override { return true; }
    bool HasDataLink() const override { return true; }
    void SendRecord(const TRLRecord_t& record) override {
        ++m_unSent;
        m_send(record);
    }
    uint32_t SentRecords() const { return m_unSent; }
    void AddSoundBytes(uint32_t) override {}
    void AddTransmitSamples(std::span<const int16_t>, size_t, uint32_t) override {}
    void AddReceiveSamples(std::span<const int16_t>, size_t, uint32_t) override {}
    CVariableTransport& Values() override { return m_values; }

private:
    CVariableTransport& m_values;
    const Sender_t m_send;
    std::atomic<uint32_t> m_unSent = 0;
};

/// The headset's sound: it plays the PC's audio records, rebuilding a lost one of each group
/// from its parity record as its own mode word asked the PC to send them, restarts its playback
/// at the rate that the records carry, and keeps the last second it played. Its microphone sends
/// mono records of a tone, one capture pass of 10 ms every 10 ms, protected as the PC's mode word
/// asks. It takes the PC's jitter settings as its receiver would.
class CHeadsetAudio final : private CHeadsetAudioSession, public TRLAudio {
public:
    /// The playback buffer's parameters as the receiver sets them up from the PC's block:
    /// its flags, then each duration as samples at the playback rate; the unused word is left out.
    using JitterSettings_t = std::vector<int32_t>;

    struct Counts_t {
        /// Received records by kind (the link's class), parity records among them.
        std::map<int, uint32_t> records;
        uint32_t unParityRecords = 0;
        /// Data records of 1024 bytes, and the format words of the data records.
        uint32_t unFullRecords = 0;
        std::set<uint16_t> formats;
        uint32_t unDroppedByChoice = 0;
        /// Records the microphone sent, parity records among them.
        uint32_t unSent = 0;
        uint64_t ulLost = 0;
        uint64_t ulReconstructed = 0;
        uint64_t ulFramesPlayed = 0;
        uint32_t unRestarts = 0;
        int32_t nPlaybackRate = 0;
        int32_t nChannels = 0;
        /// Of the first channel in the last second played: the largest sample and the tone's
        /// frequency from its rising zero crossings.
        int32_t nPeak = 0;
        double flFrequency = 0;
        std::optional<JitterSettings_t> jitter;
    };

    CHeadsetAudio(CVariableTransport& values, Sender_t send);
    ~CHeadsetAudio() override;

    /// The headset's mode word (ETRLAudioModeBits): how the PC is to protect what it sends.
    void SetMode(uint32_t unMode);
    /// Drops each arriving record at this position of its group (0 or 1); -1 drops none.
    void SetDropPosition(int nPosition) { m_nDropPosition = nPosition; }
    /// A tone of flHz (0: a constant level) at nAmplitude, sampled at unRate, until stopped.
    void StartMicrophone(double flHz, int16_t nAmplitude, uint32_t unRate);
    void StopMicrophone();
    Counts_t GetCounts() const;

    // TRLAudio: the receive thread.
    bool Start(int32_t nFlag, uint32_t unSampleRate) override;
    void Stop() override {}
    void OnAudioRecord(const TRLRecord_t& record) override;

private:
    void Play(std::span<const int16_t> samples, size_t unFrames) override;
    void OnJitterSettings();
    void Microphone(std::stop_token stop, double flHz, int16_t nAmplitude, uint32_t unRate);

    CVariableTransport& m_values;
    std::atomic<int> m_nDropPosition = -1;

    mutable std::mutex m_mutex;
    Counts_t m_counts;
    std::deque<int16_t> m_lastSecond; ///< The first channel.

    std::jthread m_microphone;
};
