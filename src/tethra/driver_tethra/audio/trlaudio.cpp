#include "tethra/driver_tethra/audio/trlaudio.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr size_t k_unSampleBytes = sizeof(int16_t);
/// What a format word can honestly carry; anything else is a damaged record.
constexpr int32_t k_nMinSampleRate = 8000;
constexpr int32_t k_nMaxSampleRate = 192000;

uint16_t GroupPosition(uint16_t usSequence) {
    return usSequence % k_usTRLAudioGroupLength;
}

TRLAudioHeader_t& AudioHeader(TRLRecord_t& record) {
    return *reinterpret_cast<TRLAudioHeader_t*>(&record.header);
}
const TRLAudioHeader_t& AudioHeader(const TRLRecord_t& record) {
    return *reinterpret_cast<const TRLAudioHeader_t*>(&record.header);
}

/// A copy whose payload past its length is zero, as the parity arithmetic expects.
void KeepRecord(TRLRecord_t& kept, const TRLRecord_t& record) {
    kept.header = record.header;
    std::memcpy(kept.payload, record.payload, record.header.usLength);
    std::memset(kept.payload + record.header.usLength, 0,
                k_unTRLMaxRecordPayload - record.header.usLength);
}

void XorInto(std::span<std::byte> target, std::span<const std::byte> source) {
    for (size_t i = 0; i < source.size(); ++i)
        target[i] ^= source[i];
}

} // namespace

TRLAudio::TRLAudio(ITRLAudioSession& session, ETRLAudioRole eRole)
    : m_session(session), m_eRole(eRole) {
    const bool bServer = eRole == ETRLAudioRole::Server;
    const ValueTransportID unPeerMode = bServer ? VTE_AUDIO_MODE_CLIENT : VTE_AUDIO_MODE_SERVER;
    CVariableTransport& values = session.Values();
    values.AddVariableListener(
        unPeerMode,
        [&values, unPeerMode, pMode = m_pMode](ValueTransportID, bool bArrived) {
            if (bArrived)
                ReadPeerMode(values, unPeerMode, *pMode);
        },
        this);
    // The headset publishes its own word, and receives the jitter settings.
    if (bServer) {
        const uint32_t unMode = k_unServerMode;
        values.SetVariableEx(VTE_AUDIO_MODE_SERVER, &unMode, sizeof(unMode), false);
        values.SetVariableEx(VTE_AUDIO_JITTER_PARAMS, &k_TRLAudioJitterParams,
                             sizeof(k_TRLAudioJitterParams), false);
    }
    // The peer may have published its mode before this session's audio existed.
    ReadPeerMode(values, unPeerMode, *m_pMode);
}

TRLAudio::~TRLAudio() = default;

int32_t TRLAudio::GetPlaybackChannels() const {
    constexpr int32_t k_nMicrophoneChannels = 1;
    return m_eRole == ETRLAudioRole::Server ? k_nMicrophoneChannels
                                            : std::max(m_nReceivedChannels.load(), 1);
}

void TRLAudio::ReadPeerMode(CVariableTransport& values, ValueTransportID unPeerMode, Mode_t& mode) {
    uint32_t unMode = 0;
    if (values.GetVariable(unPeerMode, &unMode, sizeof(unMode)) <
        static_cast<int32_t>(sizeof(unMode)))
        return;
    mode.bExact = (unMode & TRLAudioMode_ParityGroupsExact) != 0;
    mode.bParity = (unMode & (TRLAudioMode_ParityGroups | TRLAudioMode_ParityGroupsExact)) != 0;
}

void TRLAudio::OnLoss(uint32_t, uint16_t, uint16_t) {}

void TRLAudio::SetCaptureFormat(int32_t nChannels, int32_t nSampleRate) {
    m_nCaptureChannels = nChannels;
    m_nCaptureSampleRate = nSampleRate;
}

// ---- Sending (capture thread) ----

void TRLAudio::SendAggregated(std::span<const int16_t> samples, size_t unFrames) {
    if (!m_session.IsConnected())
        return;
    const uint32_t unChannels = static_cast<uint32_t>(std::max(m_nCaptureChannels.load(), 1));
    unFrames = std::min(unFrames, samples.size() / unChannels);
    const auto bytes = std::as_bytes(samples.first(unFrames * unChannels));
    for (size_t unDone = 0; unDone < bytes.size();) {
        const size_t unPiece =
            std::min(bytes.size() - unDone, k_unTRLMaxRecordPayload - m_unAggregated);
        std::memcpy(m_transmit.payload + m_unAggregated, bytes.data() + unDone, unPiece);
        m_unAggregated += unPiece;
        unDone += unPiece;
        if (m_unAggregated == k_unTRLMaxRecordPayload)
            FlushAggregate();
    }
    m_session.AddTransmitSamples(samples, unFrames, unChannels);
}

void TRLAudio::FlushAggregate() {
    if (m_unAggregated == 0)
        return;
    const auto usLength = static_cast<uint16_t>(m_unAggregated);
    SendAudioRecord(m_transmit, usLength);
    if (IsParityMode()) {
        switch (GroupPosition(m_usRecordCounter)) {
        case 1: // the record just sent opened a group
            m_parity = m_transmit;
            break;
        case 2: {
            XorInto(m_parity.payload, m_transmit.payload);
            const uint16_t usParityLength = std::max(m_parity.header.usLength, usLength);
            SendAudioRecord(m_parity, usParityLength);
            m_parity = {};
            break;
        }
        default:
            break;
        }
        if (m_usRecordCounter == UINT16_MAX)
            m_usRecordCounter = 0;
    }
    std::memset(m_transmit.payload, 0, sizeof(m_transmit.payload));
    m_unAggregated = 0;
}

void TRLAudio::SendAudioRecord(TRLRecord_t& record, uint16_t usLength) {
    const bool bExact = IsExactMode();
    const bool bParity = IsParityMode();
    TRLAudioHeader_t& header = AudioHeader(record);
    const bool bParityRecord = bParity && GroupPosition(m_usRecordCounter) == 2;
    header.unKind = bExact    ? TRLAudioRecord_ParityGroupsExact
                    : bParity ? TRLAudioRecord_ParityGroups
                              : TRLAudioRecord_Plain;
    header.unSubtype = bParity                            ? k_unTRLAudioSubtypeGrouped
                       : m_eRole == ETRLAudioRole::Server ? k_unTRLAudioSubtypeFromServer
                                                          : k_unTRLAudioSubtypeFromClient;
    header.usSequence = m_usRecordCounter;
    if (bParityRecord && bExact)
        // The parity buffer still holds the first record's length; usLength the longer one's.
        header.usFormat = std::min(header.usLength, static_cast<uint16_t>(m_unAggregated));
    else
        header.usFormat = TRLAudioFormat::Pack(m_nCaptureChannels, m_nCaptureSampleRate);
    header.usLength = usLength;
    m_session.AddSoundBytes(usLength);
    if (m_session.HasDataLink()) {
        while (TRLGetMicroseconds() - m_nLastSendTime < k_nPacingMicroseconds) {
            // A record every 250 µs at most; the wait is too short to sleep through.
        }
        m_session.SendRecord(record);
    }
    ++m_usRecordCounter;
    m_nLastSendTime = TRLGetMicroseconds();
}

// ---- Receiving (data link's receive thread) ----

void TRLAudio::OnAudioRecord(const TRLRecord_t& record) {
    const TRLAudioHeader_t& header = AudioHeader(record);
    m_session.AddSoundBytes(header.usLength);
    const bool bGrouped = (header.unKind == TRLAudioRecord_ParityGroups ||
                           header.unKind == TRLAudioRecord_ParityGroupsExact) &&
                          header.unSubtype == k_unTRLAudioSubtypeGrouped;
    if (!bGrouped && header.unKind != TRLAudioRecord_Plain)
        return;
    if (header.usLength == 0 || header.usLength % k_unSampleBytes != 0) {
        TRLLogMessage(false, "[Audio] dropped a record of %u bytes\n", header.usLength);
        return;
    }
    const bool bExactParity =
        header.unKind == TRLAudioRecord_ParityGroupsExact && GroupPosition(header.usSequence) == 2;
    if (!bExactParity && !ReadFormat(record))
        return;
    if (bGrouped)
        ReceiveGrouped(record);
    else
        PlayRecord(record);
}

bool TRLAudio::ReadFormat(const TRLRecord_t& record) {
    const uint16_t usFormat = AudioHeader(record).usFormat;
    const int32_t nRate = TRLAudioFormat::SampleRate(usFormat);
    if (nRate < k_nMinSampleRate || nRate > k_nMaxSampleRate) {
        TRLLogMessage(false, "[Audio] dropped a record with sample rate %d\n", nRate);
        return false;
    }
    m_nReceivedSampleRate = nRate;
    m_nReceivedChannels = TRLAudioFormat::Channels(usFormat);
    if (nRate != m_nPlaybackSampleRate) {
        TRLLogMessage(false, "[Audio] frame rate change, reinitializing: %d %d to %d %d\n",
                      m_nPlaybackSampleRate.load(), GetPlaybackChannels(),
                      m_nReceivedChannels.load(), nRate);
        Start(1, static_cast<uint32_t>(nRate));
    }
    return true;
}

void TRLAudio::ReceiveGrouped(const TRLRecord_t& record) {
    const uint16_t usSequence = record.header.usSequence;
    // The first record of a session is no duplicate of a sequence never received.
    if (m_bReceivedAny && usSequence == m_usLastSequence)
        return;
    const auto usAhead = static_cast<uint16_t>(usSequence - m_usLastSequence);
    if (m_bReceivedAny && usAhead > 2) {
        if (GroupPosition(m_usSavedSequence) == 1)
            PlayRecord(m_saved); // its partner can no longer be rebuilt
        m_usSavedSequence = k_usNothingSaved;
        const uint32_t unLost = (2u * usAhead - 2u) / 3u;
        m_ulLost += unLost;
        OnLoss(unLost, usSequence, m_usLastSequence);
    }
    m_bReceivedAny = true;
    m_usLastSequence = usSequence;

    switch (GroupPosition(usSequence)) {
    case 0:
        PlayRecord(record);
        KeepRecord(m_saved, record);
        m_usSavedSequence = usSequence;
        break;
    case 1:
        if (usSequence == static_cast<uint16_t>(m_usSavedSequence + 1)) {
            PlayRecord(record);
            m_usSavedSequence = k_usNothingSaved;
        } else {
            KeepRecord(m_saved, record);
            m_usSavedSequence = usSequence;
        }
        break;
    default: {
        if (m_usSavedSequence == k_usNothingSaved)
            break;
        const auto usAfterSaved = static_cast<uint16_t>(usSequence - m_usSavedSequence);
        if (usAfterSaved == 1 || usAfterSaved == 2)
            Reconstruct(record, usAfterSaved == 1);
        m_usSavedSequence = k_usNothingSaved;
        break;
    }
    }
}

void TRLAudio::Reconstruct(const TRLRecord_t& parity, bool bFirstLost) {
    const TRLAudioHeader_t& parityHeader = AudioHeader(parity);
    uint16_t usLength = m_saved.header.usLength;
    if (parityHeader.unKind == TRLAudioRecord_ParityGroupsExact) {
        if (m_saved.header.usLength < parityHeader.usLength) {
            usLength = parityHeader.usLength; // the saved payload is zero beyond its length
        } else if (parityHeader.usFormat <= parityHeader.usLength) {
            usLength = parityHeader.usFormat;
        } else {
            TRLLogMessage(false, "[Audio] dropped a parity record of length %u for %u bytes\n",
                          parityHeader.usLength, parityHeader.usFormat);
            return;
        }
    }
    TRLRecord_t rebuilt;
    KeepRecord(rebuilt, m_saved);
    XorInto(rebuilt.payload, parity.Payload());
    rebuilt.header.usLength = usLength;
    PlayRecord(rebuilt);
    if (bFirstLost)
        PlayRecord(m_saved);
    ++m_ulReconstructed;
}

void TRLAudio::PlayRecord(const TRLRecord_t& record) {
    std::array<int16_t, k_unTRLMaxRecordPayload / k_unSampleBytes> samples;
    const size_t unSamples = record.header.usLength / k_unSampleBytes;
    std::memcpy(samples.data(), record.payload, unSamples * k_unSampleBytes);
    const auto unChannels = static_cast<size_t>(GetPlaybackChannels());
    const size_t unFrames = unSamples / unChannels;
    Play(std::span<const int16_t>(samples.data(), unFrames * unChannels), unFrames);
}
