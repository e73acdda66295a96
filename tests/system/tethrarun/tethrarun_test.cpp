// `scripts/run --tethra` as a person runs it in a terminal: the system comes up on the streamed
// headset every time, the headset's last picture is saved, and the store's link makes the streaming
// sound devices of the person's sound server, whose sound reaches the headset.

#include "support/gpu/virtualdesktop.h"
#include "support/privatesystem.h"
#include "support/soundserver.h"
#include "vrcommon/images/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>

using namespace support;

namespace {

/// hello_xr's cubes: blue faces, which neither the sky nor the floor has.
size_t CountCubePixels(const Image_t& image) {
    size_t unCount = 0;
    for (size_t unAt = 0; unAt + 3 < image.pixels.size(); unAt += Image_t::k_unPixelSize)
        unCount +=
            image.pixels[unAt] < 40 && image.pixels[unAt + 1] < 40 && image.pixels[unAt + 2] > 200;
    return unCount;
}

/// Three seconds of a 1 kHz tone, stereo at 48 kHz, as a WAV file.
void WriteTone(const std::string& sPath) {
    constexpr uint32_t k_unRate = 48000;
    constexpr uint32_t k_unFrames = 3 * k_unRate;
    std::vector<int16_t> samples;
    for (uint32_t unFrame = 0; unFrame < k_unFrames; ++unFrame) {
        const double flValue = std::sin(2 * std::numbers::pi * unFrame / 48.0);
        samples.insert(samples.end(), 2, static_cast<int16_t>(8000 * flValue));
    }
    const uint32_t unBytes = static_cast<uint32_t>(samples.size() * 2);
    std::ofstream file(sPath, std::ios::binary);
    const auto Put = [&](auto value) {
        file.write(reinterpret_cast<const char*>(&value), sizeof value);
    };
    file.write("RIFF", 4);
    Put(uint32_t{36 + unBytes});
    file.write("WAVEfmt ", 8);
    Put(uint32_t{16});
    Put(uint16_t{1}); // integer samples
    Put(uint16_t{2});
    Put(k_unRate);
    Put(uint32_t{k_unRate * 4});
    Put(uint16_t{4});
    Put(uint16_t{16});
    file.write("data", 4);
    Put(unBytes);
    file.write(reinterpret_cast<const char*>(samples.data()), unBytes);
}

/// A frame's bits as the encoder made them, or as the headset assembled them.
struct EncodedFrame_t {
    long long nIndex = -1;
    unsigned unSize = 0;
    unsigned unCrc32 = 0;
};

class TethraRun : public PrivateSystem {
protected:
    TethraRun() {
        // The build that this test belongs to, as a person chooses it.
        const std::string sBuild = std::filesystem::path(BuildPath("")).parent_path().filename();
        SetVariable("LUMETRA_PRESET", sBuild.starts_with("build-") ? sBuild.substr(6) : "default");
    }

    /// `scripts/run --tethra ARGUMENTS`, its output in a file.
    CChildProcess StartRun(const Arguments& arguments) {
        Arguments command = {"/bin/sh", "-c",
                             "exec \"$0\" --tethra \"$@\" >" + TempPath("run.txt") + " 2>&1",
                             std::string(LUMETRA_SOURCE_DIR) + "/scripts/run"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return StartProgram(command);
    }

    /// What a program printed, run to its end.
    static std::string Output(const Arguments& arguments) {
        CChildProcess process = StartProgram(arguments);
        std::string sOutput = process.ReadAll();
        static_cast<void>(process.Wait());
        return sOutput;
    }

    std::string HeadsetLog() const { return ReadFile(LogPath("tethraheadset.txt")); }

    /// The index, size and CRC-32 of the frame that the headset's saved picture came from, as
    /// the headset wrote them.
    std::optional<EncodedFrame_t> PictureFrame() const {
        const std::string sLog = HeadsetLog();
        const size_t unAt = sLog.rfind("picture of frame index ");
        EncodedFrame_t frame;
        if (unAt == std::string::npos ||
            std::sscanf(sLog.c_str() + unAt, "picture of frame index %lld, %u bytes, CRC-32 %x",
                        &frame.nIndex, &frame.unSize, &frame.unCrc32) != 3)
            return std::nullopt;
        return frame;
    }

    /// How many frames the encoder logged in the run.
    size_t EncodedFrameCount() const {
        const std::string sLog = ReadFile(LogPath("firstframeslog.txt"));
        return static_cast<size_t>(std::ranges::count(sLog, '\n'));
    }

    /// The frame of that index as the encoder logged it, which the run keeps in the logs.
    std::optional<EncodedFrame_t> EncodedFrame(long long nIndex) const {
        std::istringstream log(ReadFile(LogPath("firstframeslog.txt")));
        for (std::string sLine; std::getline(log, sLine);) {
            double flTime = 0;
            unsigned unSlot = 0;
            EncodedFrame_t frame;
            if (std::sscanf(sLine.c_str(), "%lf %lld %u %u %x", &flTime, &frame.nIndex,
                            &frame.unSize, &unSlot, &frame.unCrc32) == 5 &&
                frame.nIndex == nIndex)
                return frame;
        }
        return std::nullopt;
    }
};

// Runs in a row: each starts the same way, as nothing of its start waits on chance, and each
// picture is of a frame whose bits came to the headset as the encoder made them.
TEST_F(TethraRun, EachRunComesUpOnTheStreamedHeadsetAndSavesItsLastPicture) {
    for (int nRun = 0; nRun < 20; ++nRun) {
        SCOPED_TRACE("run " + std::to_string(nRun));
        const std::string sPicture = TempPath("headset" + std::to_string(nRun) + ".png");
        std::filesystem::remove(LogPath("firstframeslog.txt"));
        CChildProcess run = StartRun({"--picture", sPicture});
        const std::optional<int> nStatus = run.Wait(os::CDeadline(3 * k_patience));
        ASSERT_EQ(nStatus, 0) << ReadFile(TempPath("run.txt"));
        // The headset stand-in got the connection text only from the streaming driver, and
        // decoded what it streamed: the application's cubes.
        const std::optional<Image_t> picture = ReadImageFile(sPicture);
        ASSERT_TRUE(picture) << HeadsetLog();
        // A failed test keeps its folders, and the pictures with them; the logs are the last
        // run's, so a run without the application keeps its own beside its picture.
        const bool bShowsApplication = CountCubePixels(*picture) > 100u;
        const std::string sRunLogs = TempPath("logs" + std::to_string(nRun));
        if (!bShowsApplication)
            std::filesystem::copy(LogPath(), sRunLogs, std::filesystem::copy_options::recursive);
        EXPECT_TRUE(bShowsApplication)
            << sPicture << " lacks the application's cubes; its logs: " << sRunLogs << "\n"
            << HeadsetLog() << "the encoder logged " << EncodedFrameCount() << " frames";
        EXPECT_TRUE(HeadsetLog().starts_with("ready ")) << HeadsetLog();
        const std::optional<EncodedFrame_t> shown = PictureFrame();
        ASSERT_TRUE(shown) << HeadsetLog();
        const std::optional<EncodedFrame_t> encoded = EncodedFrame(shown->nIndex);
        ASSERT_TRUE(encoded) << "the encoder logged no frame of index " << shown->nIndex;
        EXPECT_EQ(shown->unSize, encoded->unSize);
        EXPECT_EQ(shown->unCrc32, encoded->unCrc32) << "frame index " << shown->nIndex;
    }
}

TEST_F(TethraRun, TheStoresLinkMakesTheStreamingSpeakersAndTheirToneReachesTheHeadset) {
    SKIP_FOR(FindMissingProgram({"pulseaudio", "pactl", "paplay"}));
    // A person's desktop with a sound server of its own, without the streaming devices.
    const CVirtualDesktop desktop(*this);
    CPrivateSoundServer sound(*this, {});
    ASSERT_TRUE(sound.WaitUntilListening());
    CChildProcess run = StartRun({"--seconds", "600"});

    // Within ten seconds of the command, with nothing for the person to answer.
    EXPECT_TRUE(WaitFor(
        [] {
            return Output({"pactl", "list", "short", "sinks"}).find("quarn_streaming_speakers") !=
                   std::string::npos;
        },
        10s * os::k_nBuildSlowdown))
        << ReadFile(LogPath("driver_tethra.txt"));

    // The driver makes the speakers anew in the headset's format, which ends a stream on them:
    // the tone is played again until the headset plays it.
    WriteTone(TempPath("tone.wav"));
    std::optional<CChildProcess> player;
    EXPECT_TRUE(WaitFor([&] {
        if (!player || player->HasExited())
            player.emplace(StartProgram(
                {"paplay", "--device=quarn_streaming_speakers", TempPath("tone.wav")}));
        return HeadsetLog().find("\nplaying 1000 Hz") != std::string::npos;
    })) << HeadsetLog();
    player.reset();

    // Ended as from its terminal.
    run.Signal(os::ESignal::Interrupt);
    EXPECT_TRUE(run.Wait());
}

} // namespace
