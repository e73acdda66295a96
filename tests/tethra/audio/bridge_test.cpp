// The PC's sound to the headset and the headset's microphone back, through a private sound
// server with the two virtual devices.

#include "os/audio/soundstream.h"
#include "recordingsession.h"
#include "support/privatesystem.h"
#include "support/soundserver.h"
#include "tethra/driver_tethra/audio/trlaudiobridge.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/process.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <utility>

namespace {

using audiotest::CRecordingSession;
using audiotest::PublishHeadsetMode;

/// The streaming server around the bridge: it calls Start again when asked, as its work item does.
class CServerHost : public ITRLAudioBridgeHost {
public:
    void QueueAudioStart() override { ++nQueuedStarts; }
    void OpenLink(const std::string& sUrl) override {
        {
            const std::lock_guard lock(mutex);
            links.push_back(sUrl);
        }
        ShellOpen(sUrl);
    }
    void SetAudioDeviceIds(const std::string& sPlayback, const std::string& sRecording) override {
        const std::lock_guard lock(mutex);
        sPlaybackId = sPlayback;
        sRecordingId = sRecording;
    }
    bool IsMicrophoneVolumeInitialized() const override { return bMicrophoneVolumeSet; }
    void SetMicrophoneVolumeInitialized() override { bMicrophoneVolumeSet = true; }
    std::vector<std::string> Links() {
        const std::lock_guard lock(mutex);
        return links;
    }

    std::atomic<int> nQueuedStarts = 0;
    std::atomic<bool> bMicrophoneVolumeSet = false;
    std::mutex mutex;
    std::vector<std::string> links;
    std::string sPlaybackId;
    std::string sRecordingId;
};

class AudioBridge : public support::PrivateSystem {
protected:
    void SetUp() override { SKIP_FOR(support::CPrivateSoundServer::FindMissingProgram()); }
    void StartSoundServer(bool bWithDevices) {
        m_pServer = std::make_unique<support::CPrivateSoundServer>(
            static_cast<support::CPrivateFolders&>(*this),
            bWithDevices ? support::StreamingDeviceModules(44100) : std::vector<std::string>());
        ASSERT_TRUE(m_pServer->WaitUntilListening());
        VRAudioDevices_Init();
    }
    void TearDown() override {
        m_pBridge.reset();
        VRAudioDevices_Shutdown();
    }

    /// Start as the server calls it: again whenever a failed initialisation asks for it.
    bool StartUntilCaptureReady() {
        m_pBridge->Start(0, 48000);
        return support::WaitFor([&] {
            if (m_host.nQueuedStarts.exchange(0) > 0)
                m_pBridge->Start(0, 48000);
            return m_pBridge->IsCaptureReady() && m_pBridge->IsMicrophoneReady();
        });
    }

    CRecordingSession m_session;
    CServerHost m_host;
    std::unique_ptr<support::CPrivateSoundServer> m_pServer;
    std::unique_ptr<TRLAudioBridge> m_pBridge;
};

/// The largest left-channel sample of the grouped data records sent so far.
int MaxLeftSample(const std::vector<TRLRecord_t>& records) {
    int nMax = 0;
    for (const TRLRecord_t& record : records) {
        if (record.header.usSequence % 3 == 2)
            continue;
        std::vector<int16_t> samples(record.header.usLength / 2);
        std::memcpy(samples.data(), record.payload, samples.size() * 2);
        for (size_t n = 0; n < samples.size(); n += 2)
            nMax = std::max(nMax, std::abs(int{samples[n]}));
    }
    return nMax;
}

TEST_F(AudioBridge, AToneInTheSpeakersReachesTheHeadsetAtFortyEightKilohertz) {
    StartSoundServer(true);
    PublishHeadsetMode(m_session.values, TRLAudioBridge::k_unServerMode);
    m_pBridge = std::make_unique<TRLAudioBridge>(m_session, m_host);
    ASSERT_TRUE(StartUntilCaptureReady());
    const auto speakers = VRAudioDevices()->FindAudioDevice(
        EAudioFlow::Playback, {.sName = TRLAudioBridge::k_pchSpeakersName});
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->format, (AudioDeviceFormat_t{48000, 2, 16}));

    // Half a second of a 1 kHz tone at -20 dB of full scale below 8000, at a volume of -20 dB.
    ASSERT_TRUE(VRAudioDevices()->SetDeviceSoundVolume(speakers->sId, std::cbrt(0.1f)));
    m_pBridge->SetVolumeSync(true);
    auto pPlayer = os::CSoundStream::Play("test", speakers->sId,
                                          {os::ESoundSampleFormat::Signed16, 48000, 2}, 4800);
    ASSERT_TRUE(pPlayer);
    std::vector<int16_t> tone;
    for (int n = 0; n < 24000; ++n) {
        const double flValue = 8000 * std::sin(2 * std::numbers::pi * 1000.0 * n / 48000.0);
        tone.insert(tone.end(), 2, static_cast<int16_t>(flValue));
    }
    ASSERT_TRUE(pPlayer->Write(std::as_bytes(std::span(tone))));

    ASSERT_TRUE(support::WaitFor([&] { return MaxLeftSample(m_session.Sent()) > 7500; }));
    const auto sent = m_session.Sent();
    EXPECT_LT(MaxLeftSample(sent), 8100); // times 10, not more
    for (const TRLRecord_t& record : sent) {
        const auto& header = reinterpret_cast<const TRLAudioHeader_t&>(record.header);
        ASSERT_EQ(header.unKind, TRLAudioRecord_ParityGroupsExact);
        if (header.usSequence % 3 != 2) {
            ASSERT_EQ(header.usFormat, 19201);
            ASSERT_EQ(header.usLength, 1024);
        }
    }
    EXPECT_EQ(m_host.sPlaybackId, speakers->sId);
    const auto microphone = VRAudioDevices()->FindAudioDevice(
        EAudioFlow::Recording, {.sName = TRLAudioBridge::k_pchMicrophoneName});
    ASSERT_TRUE(microphone);
    EXPECT_EQ(m_host.sRecordingId, microphone->sId);
    EXPECT_TRUE(m_host.bMicrophoneVolumeSet);
}

TEST_F(AudioBridge, TheHeadsetsMicrophoneIsRecordedFromTheVirtualMicrophone) {
    StartSoundServer(true);
    m_pBridge = std::make_unique<TRLAudioBridge>(m_session, m_host);
    ASSERT_TRUE(StartUntilCaptureReady());
    auto pRecorder = os::CSoundStream::Record("test", "quarn_microphone_input",
                                              {os::ESoundSampleFormat::Signed16, 48000, 1}, 480);
    ASSERT_TRUE(pRecorder);

    // The headset sends a record of 10 ms every 10 ms, as its microphone fills them; after a
    // pause of its own (the link went quiet) it goes on with another level.
    std::atomic<int16_t> nLevel = 6000;
    std::atomic<bool> bSending = true;
    std::thread headset([&] {
        uint16_t usSequence = 1;
        int16_t nLevelBefore = nLevel;
        for (auto tNext = std::chrono::steady_clock::now(); bSending;
             tNext += std::chrono::milliseconds(10)) {
            const int16_t nNow = nLevel;
            if (std::exchange(nLevelBefore, nNow) != nNow)
                tNext += std::chrono::milliseconds(300);
            std::this_thread::sleep_until(tNext);
            TRLRecord_t record{};
            auto& header = reinterpret_cast<TRLAudioHeader_t&>(record.header);
            header = {TRLAudioRecord_Plain, k_unTRLAudioSubtypeFromClient, usSequence++, 960,
                      TRLAudioFormat::Pack(1, 48000)};
            std::vector<int16_t> samples(480, nNow);
            std::memcpy(record.payload, samples.data(), 960);
            m_pBridge->OnAudioRecord(record);
        }
    });
    std::vector<int16_t> recorded(480);
    const auto Hears = [&](int16_t nExpected) {
        return support::WaitFor([&] {
            return pRecorder->Read(std::as_writable_bytes(std::span(recorded))) &&
                   std::ranges::count_if(
                       recorded, [&](int16_t n) { return std::abs(n - nExpected) < 4; }) > 400;
        });
    };
    const bool bHeard = Hears(6000);
    nLevel = -6000;
    const bool bHeardAfterPause = bHeard && Hears(-6000);
    bSending = false;
    headset.join();
    EXPECT_TRUE(bHeard);
    EXPECT_TRUE(bHeardAfterPause);
    EXPECT_GT(m_session.ulReceiveFrames, 0u);
}

TEST_F(AudioBridge, MissingDevicesAreInstalledThroughTheStoreLinkOnceAndAudioStarts) {
    StartSoundServer(false);
    // The desktop hands the store's links to the store client's handler.
    support::WriteFile(TempPath("bin/xdg-open"),
                       "#!/bin/sh\nexec \"" +
                           support::BuildPath("testbin/vendor/quarn/quarnlinks") + "\" \"$1\"\n");
    chmod(TempPath("bin/xdg-open").c_str(), 0700);
    SetVariable("PATH", TempPath("bin") + ":" + GetEnvironmentVariableAsString("PATH"));
    m_pBridge = std::make_unique<TRLAudioBridge>(m_session, m_host);

    EXPECT_FALSE(m_pBridge->Start(0, 48000));
    ASSERT_TRUE(StartUntilCaptureReady());
    EXPECT_EQ(m_host.Links(), (std::vector<std::string>{TRLAudioBridge::k_pchInstallLink}));
    const auto speakers = VRAudioDevices()->FindAudioDevice(
        EAudioFlow::Playback, {.sName = TRLAudioBridge::k_pchSpeakersName});
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->format, (AudioDeviceFormat_t{48000, 2, 16}));

    m_pBridge->Stop(); // joins the thread at once, from the test's thread
    EXPECT_FALSE(m_pBridge->IsCaptureReady());
}

} // namespace
