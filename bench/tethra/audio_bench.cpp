// A click played into the virtual speakers until the sound bridge sends it to the headset as an
// audio record, against the same click recorded straight from a sink's monitor.

#include "support/figure.h"
#include "support/soundserver.h"
#include "tethra/driver_tethra/audio/trlaudiobridge.h"
#include "tethra/driver_tethra/link/cvariabletransport.h"

#include "os/audio/soundstream.h"
#include "os/clock.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int16_t k_nClick = 20000;
constexpr uint32_t k_unPassFrames = 480; ///< 10 ms at 48 kHz.
constexpr os::SoundSpec_t k_stereo48k = {os::ESoundSampleFormat::Signed16, 48000, 2};

void Require(bool bSucceeded, const char* pchWhat) {
    if (!bSucceeded)
        throw std::runtime_error(pchWhat);
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// The session around the bridge: it notes when a record with the click leaves.
class CClickSession final : public ITRLAudioSession {
public:
    bool IsConnected() const override { return true; }
    bool HasDataLink() const override { return true; }
    void SendRecord(const TRLRecord_t& record) override {
        if (record.header.usSequence % 3 == 2)
            return; // a parity record
        std::vector<int16_t> samples(record.header.usLength / 2);
        std::memcpy(samples.data(), record.payload, samples.size() * 2);
        for (const int16_t nSample : samples)
            if (nSample > k_nClick / 2) {
                flHeard = Seconds();
                return;
            }
    }
    void AddSoundBytes(uint32_t) override {}
    void AddTransmitSamples(std::span<const int16_t>, size_t, uint32_t) override {}
    void AddReceiveSamples(std::span<const int16_t>, size_t, uint32_t) override {}
    CVariableTransport& Values() override { return values; }

    CVariableTransport values;
    std::atomic<double> flHeard = 0;
};

class CBenchHost final : public ITRLAudioBridgeHost {
public:
    void QueueAudioStart() override { ++nQueuedStarts; }
    void OpenLink(const std::string&) override {}
    void SetAudioDeviceIds(const std::string&, const std::string&) override {}
    bool IsMicrophoneVolumeInitialized() const override { return true; }
    void SetMicrophoneVolumeInitialized() override {}

    std::atomic<int> nQueuedStarts = 0;
};

/// Plays silence at the real rate into a sink and, when asked, one pass with a click; the time
/// of the click's write is kept.
class CClickPlayer {
public:
    explicit CClickPlayer(const char* pchSink)
        : m_pStream(os::CSoundStream::Play("bench", pchSink, k_stereo48k, k_unPassFrames)) {
        Require(m_pStream != nullptr, "no stream into the sink");
        m_thread = std::jthread([this](std::stop_token stop) { Play(stop); });
    }
    /// Seconds from the click's write until heard() is not 0.
    double Click(const std::atomic<double>& heard) {
        const os::CDeadline deadline(5s);
        m_bClick = true;
        while (heard == 0 && !deadline.HasPassed())
            os::SleepFor(100us);
        Require(heard != 0, "the click was not heard");
        return heard - m_flWritten;
    }

private:
    void Play(std::stop_token stop) {
        std::vector<int16_t> silence(k_unPassFrames * 2), click(k_unPassFrames * 2, k_nClick);
        while (!stop.stop_requested()) {
            const bool bClick = m_bClick.exchange(false);
            if (bClick)
                m_flWritten = Seconds();
            m_pStream->Write(std::as_bytes(std::span(bClick ? click : silence)));
        }
    }

    std::unique_ptr<os::CSoundStream> m_pStream;
    std::atomic<bool> m_bClick = false;
    std::atomic<double> m_flWritten = 0;
    std::jthread m_thread;
};

} // namespace

BENCH_FIGURE(tethra_audio_to_headset_ms, 2) {
    std::vector<std::string> modules = support::StreamingDeviceModules(48000);
    modules.push_back("module-null-sink sink_name=floor rate=48000 channels=2 format=s16le");
    support::CPrivateSoundServer server(folders, modules);
    Require(server.WaitUntilListening(), "the sound server did not start");
    VRAudioDevices_Init();

    CClickSession session;
    {
        // The headset asks for parity groups with exact lengths: each capture pass is sent.
        CVariableTransport headset;
        const uint32_t unMode = TRLAudio::k_unServerMode;
        headset.SetVariable(VTE_AUDIO_MODE_CLIENT, &unMode, sizeof(unMode));
        std::vector<std::byte> payload(1024);
        payload.resize(headset.BuildPayload(payload.data(), payload.size()));
        session.values.ProcessPayload(payload.data(), payload.size());
        session.values.BuildPayload(payload.data(), payload.size());
    }
    CBenchHost host;
    std::optional<TRLAudioBridge> bridge;
    bridge.emplace(session, host);
    bridge->Start(0, 48000);
    const os::CDeadline deadline(30s);
    while (!bridge->IsCaptureReady() && !deadline.HasPassed()) {
        if (host.nQueuedStarts.exchange(0) > 0)
            bridge->Start(0, 48000);
        os::SleepFor(10ms);
    }
    Require(bridge->IsCaptureReady(), "the bridge did not start");

    // The floor: the same click read from the floor sink's monitor in passes of the bridge's.
    std::atomic<double> floorHeard = 0;
    std::jthread floorReader([&](std::stop_token stop) {
        auto pRecord = os::CSoundStream::Record("bench", "floor.monitor", k_stereo48k, 256);
        std::vector<int16_t> samples(512);
        while (pRecord && !stop.stop_requested() &&
               pRecord->Read(std::as_writable_bytes(std::span(samples)))) {
            for (const int16_t nSample : samples)
                if (nSample > k_nClick / 2)
                    floorHeard = Seconds();
        }
    });
    CClickPlayer speakers("quarn_speakers");
    CClickPlayer floor("floor");
    const bench::Measurement_t measurement = bench::CompareInTurns(
        [&] {
            session.flHeard = 0;
            return speakers.Click(session.flHeard) * 1000;
        },
        [&] {
            floorHeard = 0;
            return floor.Click(floorHeard) * 1000;
        },
        9);
    bridge.reset();
    VRAudioDevices_Shutdown();
    return {measurement.flMeasured, measurement.flFloor, "ms"};
}
