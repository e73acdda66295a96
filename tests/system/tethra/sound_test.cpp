// The PC's sound reaches the standalone headset program and its microphone comes back, through
// the server's streaming driver and a private sound server with the two virtual devices.

#include "os/audio/soundserver.h"
#include "os/audio/soundstream.h"
#include "os/clock.h"
#include "os/urlscheme.h"
#include "support/gpu/virtualdesktop.h"
#include "support/soundserver.h"
#include "support/tethra/tethrasystem.h"
#include "vrcore/json.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>
#include <thread>

using namespace support;

namespace {

using namespace std::chrono_literals;

constexpr int16_t k_nToneAmplitude = 8000;

class TethraSound : public TethraSystem {
protected:
    void SetUp() override {
        SKIP_FOR(CPrivateSoundServer::FindMissingProgram());
        // The speakers at another rate than the stream's.
        m_sound.emplace(static_cast<CPrivateFolders&>(*this), StreamingDeviceModules(44100));
        ASSERT_TRUE(m_sound->WaitUntilListening());
    }
    void TearDown() override {
        m_bPlaying = false;
        if (m_player.joinable())
            m_player.join();
    }

    /// A 1 kHz stereo tone into the speakers, at the real rate, until the test ends; a stream
    /// that failed is opened anew.
    void PlayTone() {
        m_player = std::thread([this] {
            std::vector<int16_t> pass; // ten whole periods
            for (int n = 0; n < 480; ++n) {
                const double flValue = std::sin(2 * std::numbers::pi * n / 48.0);
                pass.insert(pass.end(), 2, static_cast<int16_t>(k_nToneAmplitude * flValue));
            }
            std::unique_ptr<os::CSoundStream> pStream;
            while (m_bPlaying) {
                if (!pStream)
                    pStream =
                        os::CSoundStream::Play("test", "quarn_speakers",
                                               {os::ESoundSampleFormat::Signed16, 48000, 2}, 4800);
                if (!pStream || !pStream->Write(std::as_bytes(std::span(pass)))) {
                    pStream.reset();
                    os::SleepFor(10ms); // not there yet, or being made anew
                }
            }
        });
    }

    /// The server with the driver and the headset streaming in, once the sound bridge sends the
    /// PC's sound, silence as it may be. It does so after it has made the speakers anew at
    /// 48 kHz, which moves any stream off them.
    void StartStreaming() {
        StartTethra();
        m_headset.emplace(StartHeadset());
        ASSERT_TRUE(m_headset->Ready());
        ASSERT_EQ(m_headset->Run("statics"), "ok");
        ASSERT_EQ(m_headset->Run("rate 60"), "ok");
        ASSERT_TRUE(WaitUntilAnswered(*m_headset));
        ASSERT_TRUE(WaitFor([&] { return Audio(*m_headset)["records"]["12"].asUInt() > 10; }));
    }

    static Json::Value Audio(CHeadsetProgram& headset) { return ParseReply(headset.Run("audio")); }
    static Json::Value Levels(CHeadsetProgram& headset) {
        return ParseReply(headset.Run("levels"));
    }
    static Json::Value ParseReply(const std::string& sReply) {
        Json::Value json;
        if (sReply.starts_with("ok "))
            Json_ParseString(sReply.substr(3), json);
        return json;
    }
    /// The sample format, rate and channels of the playback device of that description, as the
    /// sound server has them now.
    static std::optional<os::SoundSpec_t> PlaybackSpec(std::string_view svName) {
        const std::unique_ptr<os::CSoundServer> pServer = os::CSoundServer::Connect("test");
        const auto endpoints = pServer ? pServer->ListEndpoints() : std::nullopt;
        if (!endpoints)
            return std::nullopt;
        const auto found = std::ranges::find_if(*endpoints, [&](const os::SoundEndpoint_t& e) {
            return e.sName == svName && !e.bRecording;
        });
        return found == endpoints->end() ? std::nullopt : std::optional(found->spec);
    }
    static bool HearsTone(const Json::Value& audio) {
        return std::abs(audio["frequency"].asDouble() - 1000) < 10 &&
               std::abs(audio["peak"].asInt() - k_nToneAmplitude) < 100;
    }

    std::optional<CPrivateSoundServer> m_sound;
    std::optional<CHeadsetProgram> m_headset;
    std::atomic<bool> m_bPlaying = true;
    std::thread m_player;
};

TEST_F(TethraSound, TheTonePlayedIntoTheSpeakersReachesTheHeadsetInParityGroups) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    CHeadsetProgram& headset = *m_headset;
    PlayTone();

    ASSERT_TRUE(WaitFor([&] {
        const Json::Value audio = Audio(headset);
        return audio["records"]["12"].asUInt() > 100 && HearsTone(audio);
    })) << Audio(headset).toStyledString();
    Json::Value audio = Audio(headset);
    // Stereo at 48 kHz, each data record 256 whole frames, and a parity record per two.
    EXPECT_EQ(audio["formats"], ParseReply("ok [19201]"));
    const uint32_t unData = audio["records"]["12"].asUInt() - audio["parity"].asUInt();
    EXPECT_GE(audio["full"].asUInt() + 2, unData);
    EXPECT_NEAR(audio["parity"].asDouble(), unData / 2.0, 1.0);
    EXPECT_EQ(audio["rate"].asInt(), 48000);
    EXPECT_EQ(audio["channels"].asInt(), 2);
    // The headset's receiver took the PC's jitter settings, its durations as samples at 48 kHz.
    EXPECT_EQ(audio["jitter"], ParseReply("ok [1,1,1,2400,1200,720,960,336,24000,2,2400,480,240]"));

    // One record of each group lost: rebuilt from the parity, and the tone plays on.
    ASSERT_EQ(headset.Run("audiodrop 0"), "ok");
    ASSERT_TRUE(WaitFor([&] {
        audio = Audio(headset);
        return audio["reconstructed"].asUInt() > 100;
    }));
    EXPECT_TRUE(WaitFor([&] { return HearsTone(Audio(headset)); }));
    EXPECT_EQ(Audio(headset)["lost"].asUInt(), 0u);

    // A record of no whole sample from the headset is logged and dropped; the sound goes on.
    ASSERT_EQ(headset.Run("record 12 16 7"), "ok");
    EXPECT_TRUE(WaitForLog("driver_tethra.txt", "[Audio] dropped a record of 7 bytes"));
    const uint32_t unBefore = Audio(headset)["records"]["12"].asUInt();
    EXPECT_TRUE(WaitFor([&] { return Audio(headset)["records"]["12"].asUInt() > unBefore + 30; }));
}

TEST_F(TethraSound, TheHeadsetsMicrophoneIsRecordedFromTheVirtualMicrophone) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    CHeadsetProgram& headset = *m_headset;
    auto pRecorder = os::CSoundStream::Record("test", "quarn_microphone_input",
                                              {os::ESoundSampleFormat::Signed16, 48000, 1}, 4800);
    ASSERT_TRUE(pRecorder);

    // A tenth of a second per read, so that the reading never falls behind the recording; a
    // recording that ended with its device is opened anew.
    std::vector<int16_t> recorded(4800);
    const auto Hears = [&](int16_t nLevel) {
        return WaitFor([&] {
            if (!pRecorder || !pRecorder->Read(std::as_writable_bytes(std::span(recorded)))) {
                pRecorder =
                    os::CSoundStream::Record("test", "quarn_microphone_input",
                                             {os::ESoundSampleFormat::Signed16, 48000, 1}, 4800);
                return false;
            }
            return std::ranges::count_if(recorded,
                                         [&](int16_t n) { return std::abs(n - nLevel) < 4; }) > 400;
        });
    };
    ASSERT_EQ(headset.Run("mic 0 6000 48000"), "ok");
    EXPECT_TRUE(Hears(6000)) << Audio(headset).toStyledString();

    // At 44.1 kHz from the headset, the devices are switched to its rate, and so is what the
    // PC sends it.
    ASSERT_EQ(headset.Run("mic 0 -6000 44100"), "ok");
    EXPECT_TRUE(WaitForLog("driver_tethra.txt",
                           "[Audio] frame rate change, reinitializing: 48000 1 to 1 44100"));
    EXPECT_TRUE(Hears(-6000));
    EXPECT_TRUE(WaitFor([&] {
        const Json::Value audio = Audio(headset);
        return audio["rate"].asInt() == 44100 && audio["restarts"].asUInt() > 0;
    })) << Audio(headset).toStyledString();
    ASSERT_EQ(headset.Run("mic off"), "ok");
}

TEST_F(TethraSound, ThePcsPlaybackVolumeMovesTheHeadsetsOwnLevel) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    CHeadsetProgram& headset = *m_headset;
    const std::unique_ptr<os::CSoundServer> pServer = os::CSoundServer::Connect("test");
    ASSERT_TRUE(pServer);
    const auto SetDefaultVolume = [&](float flVolume) {
        const auto endpoints = pServer->ListEndpoints();
        if (!endpoints)
            return false;
        const auto found = std::ranges::find_if(
            *endpoints, [](const os::SoundEndpoint_t& e) { return e.bDefault && !e.bRecording; });
        return found != endpoints->end() && pServer->SetVolume(*found, flVolume);
    };

    // The headset's user turned it to the top of its 16 steps. The PC follows the headset's
    // levels only once it has their record, so its volume moves until the headset shows it.
    ASSERT_TRUE(SetDefaultVolume(0.4f));
    ASSERT_EQ(headset.Run("levels 15 16"), "ok");
    bool bLower = false;
    EXPECT_TRUE(WaitFor([&] {
        bLower = !bLower;
        (void)SetDefaultVolume(bLower ? 0.5f : 0.52f);
        return Levels(headset)["playback"]["level"].asInt() == 7;
    })) << Levels(headset).toStyledString();

    // The faintest sound the PC plays is one step, not silence; the headset stays unmuted.
    ASSERT_TRUE(SetDefaultVolume(0.01f));
    EXPECT_TRUE(WaitFor([&] { return Levels(headset)["playback"]["level"].asInt() == 1; }))
        << Levels(headset).toStyledString();
    const Json::Value levels = Levels(headset);
    EXPECT_FALSE(levels["playback"]["muted"].asBool());
    EXPECT_EQ(levels["playback"]["steps"].asInt(), 16);
    EXPECT_EQ(levels["refused"].asInt(), 0);
}

} // namespace

TEST_F(TethraSound, MutingThePcsSpeakersSilencesTheHeadsetAtItsLevelUntilTheyAreUnmuted) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    CHeadsetProgram& headset = *m_headset;
    const std::unique_ptr<os::CSoundServer> pServer = os::CSoundServer::Connect("test");
    ASSERT_TRUE(pServer);
    const auto Speakers = [&]() -> std::optional<os::SoundEndpoint_t> {
        const auto endpoints = pServer->ListEndpoints();
        if (!endpoints)
            return std::nullopt;
        const auto found = std::ranges::find_if(
            *endpoints, [](const os::SoundEndpoint_t& e) { return e.bDefault && !e.bRecording; });
        return found == endpoints->end() ? std::nullopt : std::optional(*found);
    };
    const auto PlaybackLevel = [&] { return Levels(headset)["playback"]["level"].asInt(); };

    // The PC follows the headset's levels once it has their record, so its volume moves until
    // the headset shows it: half of 16 steps.
    ASSERT_EQ(headset.Run("levels 15 16"), "ok");
    bool bLower = false;
    ASSERT_TRUE(WaitFor([&] {
        bLower = !bLower;
        const auto speakers = Speakers();
        (void)(speakers && pServer->SetVolume(*speakers, bLower ? 0.5f : 0.52f));
        return PlaybackLevel() == 7;
    })) << Levels(headset).toStyledString();

    // A headset with volume steps is muted by its level, which it keeps, and it comes back to
    // the PC's volume.
    const auto speakers = Speakers();
    ASSERT_TRUE(speakers);
    ASSERT_TRUE(pServer->SetMuted(*speakers, true));
    EXPECT_TRUE(WaitFor([&] { return PlaybackLevel() == 0; })) << Levels(headset).toStyledString();
    EXPECT_FALSE(Levels(headset)["playback"]["muted"].asBool());
    ASSERT_TRUE(pServer->SetMuted(*speakers, false));
    EXPECT_TRUE(WaitFor([&] { return PlaybackLevel() == 7; })) << Levels(headset).toStyledString();
    EXPECT_EQ(Levels(headset)["refused"].asInt(), 0);
}

TEST_F(TethraSound, SpeakersAt44kHzAreSwitchedTo48kHz16BitStereoThenToTheHeadsetsRate) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    CHeadsetProgram& headset = *m_headset;
    constexpr const char* k_pchSpeakers = "Quarn Streaming Speakers";
    EXPECT_EQ(PlaybackSpec(k_pchSpeakers),
              (os::SoundSpec_t{os::ESoundSampleFormat::Signed16, 48000, 2}));
    EXPECT_EQ(PlaybackSpec("Quarn Streaming Microphone"),
              (os::SoundSpec_t{os::ESoundSampleFormat::Float32, 48000, 2}));

    // Samples at 44.1 kHz from the headset: both devices are made anew at that rate, and what
    // the PC sends is recorded at it.
    ASSERT_EQ(headset.Run("mic 0 3000 44100"), "ok");
    EXPECT_TRUE(WaitFor([&] {
        return PlaybackSpec(k_pchSpeakers) ==
               os::SoundSpec_t{os::ESoundSampleFormat::Signed16, 44100, 2};
    }));
    EXPECT_TRUE(WaitFor([&] {
        return PlaybackSpec("Quarn Streaming Microphone") ==
               os::SoundSpec_t{os::ESoundSampleFormat::Float32, 44100, 2};
    }));
    EXPECT_TRUE(WaitFor([&] {
        const Json::Value audio = Audio(headset);
        return audio["rate"].asInt() == 44100 &&
               std::any_of(audio["formats"].begin(), audio["formats"].end(),
                           [](const Json::Value& format) {
                               return format.asUInt() == (1u | 4410u << 2); // stereo, 44.1 kHz
                           });
    })) << Audio(headset).toStyledString();
    ASSERT_EQ(headset.Run("mic off"), "ok");
}

namespace {

/// A sound server without the two devices, on a desktop that hands the store's links to the
/// store client's handler, here through a script that notes each link it is given.
class TethraSoundWithoutDevices : public TethraSound {
protected:
    void SetUp() override {
        SKIP_FOR(CPrivateSoundServer::FindMissingProgram());
        m_sound.emplace(static_cast<CPrivateFolders&>(*this), std::vector<std::string>{});
        ASSERT_TRUE(m_sound->WaitUntilListening());
        // The desktop's opener takes a link to its scheme's handler only where there is a display.
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        const std::string sHandler = TempPath("bin/quarnlinks");
        WriteFile(sHandler, "#!/bin/sh\necho \"$1\" >> \"" + TempPath("links") + "\"\nexec \"" +
                                BuildPath("testbin/vendor/quarn/quarnlinks") + "\" \"$1\"\n");
        ASSERT_EQ(chmod(sHandler.c_str(), 0700), 0);
        ASSERT_TRUE(os::RegisterUrlScheme("quarn", "Store links", sHandler));
        ASSERT_TRUE(WaitFor([&] {
            return ReadFile(HomePath(".config/mimeapps.list")).find("x-scheme-handler/quarn=") !=
                   std::string::npos;
        }));
    }

    std::optional<CVirtualDesktop> m_desktop;
};

TEST_F(TethraSoundWithoutDevices, TheInstallLinkOpensOnceAndTheSoundStreamsOnceTheDevicesExist) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    EXPECT_EQ(ReadFile(TempPath("links")), "quarn://installaudiocapturedriver\n");
    // The speakers as the handler made them, switched to what the headset takes.
    EXPECT_EQ(PlaybackSpec("Quarn Streaming Speakers"),
              (os::SoundSpec_t{os::ESoundSampleFormat::Signed16, 48000, 2}));
    EXPECT_EQ(Audio(*m_headset)["formats"], ParseReply("ok [19201]"));
}

} // namespace
