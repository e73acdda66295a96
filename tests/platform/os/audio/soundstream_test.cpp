// Streams into and out of a private sound server's null sinks, making a sink anew, and the
// watcher of the streams that programs play.

#include "os/audio/soundserver.h"
#include "os/audio/soundsessions.h"
#include "os/audio/soundstream.h"
#include "os/process.h"
#include "support/privatesystem.h"
#include "support/soundserver.h"
#include "vrcore/files.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

namespace {

class SoundStreams : public support::PrivateSystem {
protected:
    void SetUp() override {
        SKIP_FOR(support::CPrivateSoundServer::FindMissingProgram());
        m_pServer.emplace(static_cast<support::CPrivateFolders&>(*this),
                          std::vector<std::string>{
                              "module-null-sink sink_name=speakers rate=44100 channels=2 "
                              "format=float32le "
                              "sink_properties='device.description=\"Streaming Speakers\"'"});
        ASSERT_TRUE(support::WaitFor([&] {
            m_pSound = os::CSoundServer::Connect("test");
            return m_pSound != nullptr;
        }));
    }

    std::optional<os::SoundEndpoint_t> Speakers() {
        for (const auto& endpoint : m_pSound->ListEndpoints().value_or(Endpoints_t{}))
            if (endpoint.sId == "speakers")
                return endpoint;
        return std::nullopt;
    }

    using Endpoints_t = std::vector<os::SoundEndpoint_t>;
    std::optional<support::CPrivateSoundServer> m_pServer;
    std::unique_ptr<os::CSoundServer> m_pSound;
};

constexpr os::SoundSpec_t k_stereo48k = {os::ESoundSampleFormat::Signed16, 48000, 2};

TEST_F(SoundStreams, ANullSinkIsMadeAnewWithAnotherSpecUnderItsName) {
    const auto before = Speakers().value();
    EXPECT_EQ(before.spec, (os::SoundSpec_t{os::ESoundSampleFormat::Float32, 44100, 2}));
    EXPECT_TRUE(before.bNullSink);
    EXPECT_EQ(before.sMonitorId, "speakers.monitor");
    // A source over its monitor, as the virtual microphone's recording side is, ends with it.
    ASSERT_TRUE(m_pSound->CreateMonitorSource("speakers", "speakers_input", "Speakers Input"));

    ASSERT_TRUE(m_pSound->ReloadNullSink(before, k_stereo48k));
    const auto after = Speakers();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->spec, k_stereo48k);
    EXPECT_EQ(after->sName, "Streaming Speakers");
    const auto sources = m_pSound->ListEndpoints().value();
    const auto input = std::ranges::find(sources, "speakers_input", &os::SoundEndpoint_t::sId);
    ASSERT_NE(input, sources.end()) << "the source over the monitor was not made again";
    EXPECT_EQ(input->spec.unSampleRate, 48000u);
    EXPECT_FALSE(m_pSound->ReloadNullSink({.sId = "speakers", .sName = "x"}, k_stereo48k));

    // A name that is taken is refused, and leaves no sink under a numbered name behind once the
    // server has carried out the unload that it confirmed.
    EXPECT_FALSE(m_pSound->CreateNullSink("speakers", "Second Speakers", k_stereo48k));
    EXPECT_TRUE(support::WaitFor([&] {
        const Endpoints_t endpoints = m_pSound->ListEndpoints().value_or(Endpoints_t{});
        return std::ranges::count_if(
                   endpoints, [](const auto& endpoint) { return !endpoint.bRecording; }) == 1;
    }));
}

TEST_F(SoundStreams, WhatIsPlayedIntoASinkIsRecordedFromItsMonitor) {
    ASSERT_TRUE(m_pSound->ReloadNullSink(Speakers().value(), k_stereo48k));
    const auto pRecord = os::CSoundStream::Record("test", "speakers.monitor", k_stereo48k, 256);
    const auto pPlay = os::CSoundStream::Play("test", "speakers", k_stereo48k, 4800);
    ASSERT_TRUE(pRecord && pPlay);

    // Half a second of a 1 kHz tone whose samples also count up, so that a run is found exactly.
    std::vector<int16_t> tone;
    for (int n = 0; n < 24000; ++n) {
        const double flTone = std::sin(2 * std::numbers::pi * 1000.0 * n / 48000.0);
        tone.push_back(static_cast<int16_t>(flTone * 8000));
        tone.push_back(static_cast<int16_t>(n % 20000));
    }
    std::atomic<bool> bPlayed = false;
    std::thread player([&] { bPlayed = pPlay->Write(std::as_bytes(std::span(tone))); });
    std::vector<int16_t> recorded(2 * 36000);
    ASSERT_TRUE(pRecord->Read(std::as_writable_bytes(std::span(recorded))));
    player.join();
    EXPECT_TRUE(bPlayed);

    const std::span<const int16_t> run = std::span(tone).subspan(2 * 4000, 2 * 256);
    EXPECT_NE(std::search(recorded.begin(), recorded.end(), run.begin(), run.end()),
              recorded.end());
}

TEST_F(SoundStreams, AStreamThatPlaysBeforeItsProgramIsWantedIsSeenWhenTheWatcherLooksAgain) {
    const uint32_t unOurs = os::GetCurrentProcessId();
    std::atomic<uint32_t> unWanted{0};
    std::atomic<int> nReported{0};
    std::atomic<int> nTaken{0};
    const auto pWatcher = os::CSoundSessionWatcher::Start(
        "test", [&](const os::SoundSession_t& session) -> std::optional<float> {
            if (session.unProcessId != unOurs)
                return std::nullopt;
            ++nReported;
            if (session.unProcessId != unWanted)
                return std::nullopt;
            ++nTaken;
            return 0.4f;
        });
    ASSERT_TRUE(pWatcher);
    const auto pPlay = os::CSoundStream::Play("test", "speakers", k_stereo48k, 4800);
    ASSERT_TRUE(pPlay);
    // Reported while nobody wanted it, as a program's stream is that plays before the one who
    // started it knows its id.
    ASSERT_TRUE(support::WaitFor([&] { return nReported >= 1; }));
    EXPECT_EQ(nTaken, 0);

    unWanted = unOurs;
    pWatcher->InspectAll();
    EXPECT_TRUE(support::WaitFor([&] { return nTaken >= 1; }));
}

} // namespace
