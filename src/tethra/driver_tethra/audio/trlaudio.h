#pragma once

#include "tethra/driver_tethra/audio/itrlaudiosession.h"
#include "tethra/driver_tethra/link/trlaudiorecords.h"
#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/session/itrlaudiobridge.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

/// Which end of the session: the PC's (the server) sends the PC's sound and plays the headset's
/// mono microphone; the headset's (the client) plays the PC's sound. Each publishes the mode word
/// that says how the other is to protect what it sends, and reads the other's.
enum class ETRLAudioRole { Server, Client };

/// The audio half of a streaming session: packs captured 16-bit PCM into audio records, adds an
/// XOR parity record per two when the peer asks for it, paces them, and unpacks, repairs and
/// plays the records that come back. Subclasses own the devices.
///
/// Threads: the Send* functions run on the capture thread; OnAudioRecord runs on the data link's
/// receive thread and plays there. The mode flags and formats are atomic words with one writer.
class TRLAudio : public ITRLAudioBridge {
public:
    static constexpr int64_t k_nPacingMicroseconds = 250;
    static constexpr uint32_t k_unServerMode =
        TRLAudioMode_ParityGroups | TRLAudioMode_ParityGroupsExact;

    explicit TRLAudio(ITRLAudioSession& session, ETRLAudioRole eRole = ETRLAudioRole::Server);
    ~TRLAudio() override;
    TRLAudio(const TRLAudio&) = delete;
    TRLAudio& operator=(const TRLAudio&) = delete;

    void Tick() override {}
    void UpdateStatistics() override {}
    void OnAudioRecord(const TRLRecord_t& record) override;

    void SetVolumeSync(bool bOn) override { m_bVolumeSync = bOn; }
    bool IsVolumeSyncOn() const { return m_bVolumeSync; }

    /// Interleaved frames of the capture format; a frame may be split between two records.
    void SendAggregated(std::span<const int16_t> samples, size_t unFrames);
    /// Sends what has been aggregated, with the group's parity record when that closes a group.
    void FlushAggregate();

    bool IsExactMode() const { return m_pMode->bExact; }
    bool IsParityMode() const { return m_pMode->bParity; }
    uint64_t GetLostRecords() const { return m_ulLost; }
    uint64_t GetReconstructedRecords() const { return m_ulReconstructed; }
    int32_t GetReceivedSampleRate() const { return m_nReceivedSampleRate; }
    int32_t GetReceivedChannels() const { return m_nReceivedChannels; }

protected:
    /// Plays received samples, unFrames of the playback channel count. Receive thread.
    virtual void Play(std::span<const int16_t> samples, size_t unFrames) = 0;
    /// unLost records went missing before usSequence; the PC's playback needs nothing done.
    virtual void OnLoss(uint32_t unLost, uint16_t usSequence, uint16_t usLastSequence);

    void SetCaptureFormat(int32_t nChannels, int32_t nSampleRate);
    void SetPlaybackSampleRate(int32_t nSampleRate) { m_nPlaybackSampleRate = nSampleRate; }
    int32_t GetPlaybackSampleRate() const { return m_nPlaybackSampleRate; }
    /// The PC plays the headset's microphone, which is mono; the headset plays what the PC's
    /// records say.
    int32_t GetPlaybackChannels() const;
    ITRLAudioSession& Session() const { return m_session; }

private:
    /// The saved-sequence value that stands for "nothing saved": a parity number, never saved.
    static constexpr uint16_t k_usNothingSaved = 2;

    /// Shared with the value listener, which may outlive this object inside the value table.
    struct Mode_t {
        std::atomic<bool> bParity = false;
        std::atomic<bool> bExact = false;
    };
    static void ReadPeerMode(CVariableTransport& values, uint32_t unPeerMode, Mode_t& mode);

    void SendAudioRecord(TRLRecord_t& record, uint16_t usLength);
    bool ReadFormat(const TRLRecord_t& record);
    void ReceiveGrouped(const TRLRecord_t& record);
    void Reconstruct(const TRLRecord_t& parity, bool bFirstLost);
    void PlayRecord(const TRLRecord_t& record);

    ITRLAudioSession& m_session;
    const ETRLAudioRole m_eRole;
    std::shared_ptr<Mode_t> m_pMode = std::make_shared<Mode_t>();
    std::atomic<bool> m_bVolumeSync = false;

    // Capture thread.
    std::atomic<int32_t> m_nCaptureChannels = 2;
    std::atomic<int32_t> m_nCaptureSampleRate = 48000;
    TRLRecord_t m_transmit{};
    size_t m_unAggregated = 0;
    TRLRecord_t m_parity{};
    uint16_t m_usRecordCounter = 0;
    int64_t m_nLastSendTime = 0; ///< Microseconds.

    // Receive thread.
    TRLRecord_t m_saved{};
    uint16_t m_usSavedSequence = k_usNothingSaved;
    uint16_t m_usLastSequence = 0;
    bool m_bReceivedAny = false;
    std::atomic<int32_t> m_nReceivedChannels = -1;
    std::atomic<int32_t> m_nReceivedSampleRate = -1;
    std::atomic<int32_t> m_nPlaybackSampleRate = 48000;
    std::atomic<uint64_t> m_ulLost = 0;
    std::atomic<uint64_t> m_ulReconstructed = 0;
};
