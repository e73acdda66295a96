/*
 * Simulates the headset's sound in both directions. Records from the PC are counted, may be
 * dropped on purpose by their place in the group, and then go to TRLAudio, which hands playable
 * samples back through Play. GetCounts measures tone and peak from the last second that Play kept.
 * In the other direction a thread makes a tone pass every 10 ms and sends it through the base
 * class. m_mutex guards the counts and the kept samples, which these threads share.
 */
#include "tethraheadset/headsetaudio.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <numbers>

namespace {

/// A capture pass of the microphone.
constexpr auto k_capturePass = std::chrono::milliseconds(10);
// Has to match the pass length above (1000 ms / 10 ms = 100), since the microphone divides its
// rate by it.
constexpr int k_nPassesPerSecond = 100;

const TRLAudioHeader_t& AudioHeader(const TRLRecord_t& record) {
    return *reinterpret_cast<const TRLAudioHeader_t*>(&record.header);
}

} // namespace

CHeadsetAudio::CHeadsetAudio(CVariableTransport& values, Sender_t send)
    : CHeadsetAudioSession(values, std::move(send)), TRLAudio(*this, ETRLAudioRole::Client),
      m_values(values) {
    SetMode(k_unServerMode);
    // Listeners stay with the table; the headset stops the worker that runs them before this
    // object goes.
    m_values.AddVariableListener(
        VTE_AUDIO_JITTER_PARAMS,
        [this](ValueTransportID, bool bArrived) {
            if (bArrived)
                OnJitterSettings();
        },
        this);
}

// The microphone thread calls into the base classes, so it is joined while the whole object still
// exists.
CHeadsetAudio::~CHeadsetAudio() {
    StopMicrophone();
}

void CHeadsetAudio::SetMode(uint32_t unMode) {
    m_values.SetVariableEx(VTE_AUDIO_MODE_CLIENT, &unMode, sizeof(unMode), false);
}

void CHeadsetAudio::OnJitterSettings() {
    TRLAudioJitterParams_t block{};
    // A missing block or one of another size leaves the previous settings in place.
    if (m_values.GetVariable(VTE_AUDIO_JITTER_PARAMS, &block, sizeof(block)) !=
        static_cast<int32_t>(sizeof(block)))
        return;
    const int32_t nRate = std::max(GetPlaybackSampleRate(), 1);
    // At 48000 samples per second, 20 ms become 20 * 48000 / 1000 = 960 samples; the product is
    // formed in 64 bits so that long durations don't overflow.
    const auto Samples = [&](int32_t nMilliseconds) {
        return static_cast<int32_t>(int64_t{nMilliseconds} * nRate / 1000);
    };
    JitterSettings_t settings = {block.unEnabled, block.unExtendedStatistics,
                                 block.unResyncAfterLoss};
    // The block is packed: its durations are read by value, never through a reference.
    for (size_t n = 0; n < std::size(block.durationsMs); ++n)
        settings.push_back(Samples(block.durationsMs[n]));
    settings.push_back(int32_t{block.nCount});
    for (size_t n = 0; n < std::size(block.lateDurationsMs); ++n)
        settings.push_back(Samples(block.lateDurationsMs[n]));
    std::string sLine = "CAudioJitterBuffer init: ";
    for (size_t n = 0; n < settings.size(); ++n)
        sLine += (n ? "," : "") + std::to_string(settings[n]);
    std::fprintf(stderr, "%s\n", sLine.c_str());
    const std::scoped_lock lock(m_mutex);
    m_counts.jitter = std::move(settings);
}

bool CHeadsetAudio::Start(int32_t, uint32_t unSampleRate) {
    // The playback restarts at the rate of the records; what was kept is of the old rate.
    SetPlaybackSampleRate(static_cast<int32_t>(unSampleRate));
    const std::scoped_lock lock(m_mutex);
    ++m_counts.unRestarts;
    m_lastSecond.clear();
    return true;
}

void CHeadsetAudio::OnAudioRecord(const TRLRecord_t& record) {
    const TRLAudioHeader_t& header = AudioHeader(record);
    const bool bGrouped = header.unKind != TRLAudioRecord_Plain;
    const uint16_t usPosition = header.usSequence % k_usTRLAudioGroupLength;
    {
        // The lock ends with this block because Play and Start take the same non-recursive mutex,
        // and the base class gets the record after it.
        const std::scoped_lock lock(m_mutex);
        ++m_counts.records[header.unKind];
        if (bGrouped && usPosition == 2) {
            ++m_counts.unParityRecords;
        } else {
            m_counts.formats.insert(header.usFormat);
            m_counts.unFullRecords += header.usLength == k_unTRLMaxRecordPayload;
        }
        // A position is never negative, so -1 matches nothing. A record dropped here has already
        // been counted above as received.
        if (bGrouped && usPosition == m_nDropPosition) {
            ++m_counts.unDroppedByChoice;
            return;
        }
    }
    TRLAudio::OnAudioRecord(record);
}

void CHeadsetAudio::Play(std::span<const int16_t> samples, size_t unFrames) {
    const auto unChannels = static_cast<size_t>(GetPlaybackChannels());
    const std::scoped_lock lock(m_mutex);
    m_counts.ulFramesPlayed += unFrames;
    // The samples are interleaved, so frame 3 of a stereo block is read at index 6.
    for (size_t unFrame = 0; unFrame < unFrames; ++unFrame)
        m_lastSecond.push_back(samples[unFrame * unChannels]);
    const auto unKeep = static_cast<size_t>(std::max(GetPlaybackSampleRate(), 1));
    while (m_lastSecond.size() > unKeep)
        m_lastSecond.pop_front();
}

CHeadsetAudio::Counts_t CHeadsetAudio::GetCounts() const {
    const std::scoped_lock lock(m_mutex);
    Counts_t counts = m_counts;
    counts.unSent = SentRecords();
    counts.ulLost = GetLostRecords();
    counts.ulReconstructed = GetReconstructedRecords();
    counts.nPlaybackRate = GetPlaybackSampleRate();
    counts.nChannels = GetPlaybackChannels();
    int nRising = 0;
    for (size_t n = 0; n < m_lastSecond.size(); ++n) {
        counts.nPeak = std::max(counts.nPeak, std::abs(int32_t{m_lastSecond[n]}));
        nRising += n > 0 && m_lastSecond[n - 1] < 0 && m_lastSecond[n] >= 0;
    }
    // Rises per kept sample times the rate: 220 rises in 24000 samples at 48000 give 440 Hz. With
    // nothing played the frequency stays 0.
    if (!m_lastSecond.empty())
        counts.flFrequency = nRising * double(counts.nPlaybackRate) / double(m_lastSecond.size());
    return counts;
}

void CHeadsetAudio::StartMicrophone(double flHz, int16_t nAmplitude, uint32_t unRate) {
    StopMicrophone();
    m_microphone = std::jthread([this, flHz, nAmplitude, unRate](std::stop_token stop) {
        Microphone(stop, flHz, nAmplitude, unRate);
    });
}

void CHeadsetAudio::StopMicrophone() {
    if (m_microphone.joinable()) {
        m_microphone.request_stop();
        m_microphone.join();
    }
}

void CHeadsetAudio::Microphone(std::stop_token stop, double flHz, int16_t nAmplitude,
                               uint32_t unRate) {
    constexpr int32_t k_nMono = 1;
    SetCaptureFormat(k_nMono, static_cast<int32_t>(unRate));
    std::vector<int16_t> pass(unRate / k_nPassesPerSecond);
    // Runs on across passes, so the tone's phase has no jump where one pass meets the next.
    uint64_t ulSample = 0;
    // The next time is a fixed step from the last one, not from now, so a late pass doesn't shift
    // those after it.
    for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested();
         next += k_capturePass) {
        std::this_thread::sleep_until(next);
        for (int16_t& nSample : pass) {
            const double flPhase = 2 * std::numbers::pi * flHz * double(ulSample++) / unRate;
            // At 0 Hz the sine would be 0 throughout, hence the factor 1.0 for a constant level.
            nSample = static_cast<int16_t>(nAmplitude * (flHz > 0 ? std::sin(flPhase) : 1.0));
        }
        if (IsExactMode())
            FlushAggregate();
        SendAggregated(pass, pass.size());
        if (IsExactMode())
            FlushAggregate();
    }
}
