// The standalone headset as a program. It takes the PC's connection text as the store client
// hands it over, connects, and then runs one command per line of its standard input, answering
// each with one line on its standard output.
//
//   tethraheadset --connection TEXT | --from-system
//                 [--server ADDRESS] [--port PORT] [--bind ADDRESS] [--wrong-key]
//                 [--clock-offset MICROSECONDS] [--run COMMAND]... [--keep] [--picture FILE]
//
// --from-system reads the text from the running system as its client, once that system runs; each
// --run command runs before the first line is read; --keep goes on after the input has ended,
// until terminated, and meanwhile writes a line whenever what it plays changes ("playing 1000 Hz,
// peak 8000" or "playing silence"); --picture saves the last decoded picture as a PNG when it
// ends, and writes a line with the index, size and CRC-32 of the frame that it came from.

#include "tethraheadset/ctethraheadset.h"
#include "tethraheadset/headsetcommands.h"

#include "tethraheadset/program/systemconnection.h"

#include "os/clock.h"
#include "os/termination.h"
#include "vrcore/processlog.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int64_t k_nLogSizeLimit = 1 << 20;

int Usage(const char* pchWhy) {
    std::fprintf(stderr, "tethraheadset: %s\n", pchWhy);
    return 2;
}

/// Another key of the same form, its length and padding kept: a character in the first bytes
/// (the MID0 session ID, the AES0 vector) and one in the AES0 key itself are changed.
void SpoilKey(std::string& sKeyPart) {
    for (size_t unAt : {size_t{5}, size_t{34}})
        if (sKeyPart.size() > unAt)
            sKeyPart[unAt] = sKeyPart[unAt] == 'A' ? 'B' : 'A';
}

/// What a person wearing the headset hears, as a line each time it changes: silence, or the pitch
/// of the last second played, to 10 Hz, and its peak.
void ReportWhatItPlays(const CHeadsetAudio& audio, std::string& sLast) {
    constexpr int32_t k_nAudiblePeak = 64;
    const CHeadsetAudio::Counts_t counts = audio.GetCounts();
    const bool bSound = counts.nPeak >= k_nAudiblePeak;
    std::string sHeard = "playing silence";
    if (bSound)
        sHeard = "playing " + std::to_string(std::lround(counts.flFrequency / 10) * 10) + " Hz";
    if (sHeard == sLast)
        return;
    sLast = sHeard;
    if (bSound)
        sHeard += ", peak " + std::to_string(counts.nPeak);
    std::printf("%s\n", sHeard.c_str());
    std::fflush(stdout);
}

/// The frame that the saved picture was decoded from, as the encoder's log of frames names it:
/// its index, size and CRC-32, so that the picture can be held against what was encoded; then
/// what came and what was decoded in all, which says why a picture is older than the run's end.
void ReportPictureFrame(const CHeadsetVideo& video) {
    if (const std::optional<CHeadsetVideo::Assembled_t> frame = video.LastPictureFrame()) {
        std::printf("picture of frame index %lld, %u bytes, CRC-32 %08x\n",
                    static_cast<long long>(frame->nFrameIndex), frame->unSize, frame->unCrc32);
    } else {
        std::printf("picture of a frame no longer kept\n");
    }
    const CHeadsetVideo::Counts_t counts = video.GetCounts();
    const std::vector<CHeadsetVideo::Assembled_t> assembled = video.AssembledFrames();
    std::printf("%u frames came, the last of frame index %lld; %u pictures decoded, %u frames "
                "passed over before a stream started, %u that did not decode, %u resets\n",
                counts.unFramesSubmitted,
                assembled.empty() ? -1LL : static_cast<long long>(assembled.back().nFrameIndex),
                counts.unPicturesDecoded, counts.unFramesBeforeKey, counts.unDecodeErrors,
                counts.unResets);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    CTethraHeadset::Options_t options;
    std::optional<ConnectionString_t> connection;
    bool bWrongKey = false;
    bool bKeep = false;
    std::vector<std::string> startCommands;
    std::string sPicturePath;
    for (int nArg = 1; nArg < argc; ++nArg) {
        const std::string sArg = argv[nArg];
        const char* pchValue = nArg + 1 < argc ? argv[nArg + 1] : nullptr;
        const auto Number = [&](auto& value) {
            const std::string_view svValue = pchValue ? pchValue : "";
            return std::from_chars(svValue.data(), svValue.data() + svValue.size(), value).ec ==
                   std::errc();
        };
        if (sArg == "--wrong-key" || sArg == "--keep" || sArg == "--from-system") {
            bWrongKey |= sArg == "--wrong-key";
            bKeep |= sArg == "--keep";
            if (sArg == "--from-system") {
                const auto text = ReadConnectionTextFromSystem();
                if (!text)
                    return Usage("the running system published no connection text");
                connection = ConnectionString_t::Parse(*text);
            }
            continue;
        }
        if (!pchValue)
            return Usage("an option lacks its value");
        ++nArg;
        if (sArg == "--connection")
            connection = ConnectionString_t::Parse(pchValue);
        else if (sArg == "--server")
            options.sServerAddress = pchValue;
        else if (sArg == "--bind")
            options.sBindAddress = pchValue;
        else if (sArg == "--run")
            startCommands.emplace_back(pchValue);
        else if (sArg == "--picture")
            sPicturePath = pchValue;
        else if (sArg == "--port" ? !Number(options.usServerPort) : false)
            return Usage("--port takes a number");
        else if (sArg == "--clock-offset" ? !Number(options.unClockOffset) : false)
            return Usage("--clock-offset takes a number");
        else if (sArg != "--port" && sArg != "--clock-offset" && sArg != "--run" &&
                 sArg != "--picture")
            return Usage(("unknown option " + sArg).c_str());
    }
    if (!connection)
        return Usage("--connection needs the PC's connection text");
    if (bWrongKey)
        SpoilKey(connection->sKeyPart);
    options.connection = *connection;

    // The link's and the decoder's own lines, which say why frames did not come, go to a log of
    // their own: the system's client, which had the process's log, has ended.
    GetProcessLog()->Init(true, "tethraheadset_link", nullptr, false, k_nLogSizeLimit);
    os::CatchTerminationRequests();
    CTethraHeadset headset(options);
    if (!headset.Start())
        return Usage("the data link did not start");
    CHeadsetCommands commands(headset);
    std::printf("ready %u\n", static_cast<unsigned>(headset.Link().GetLocalAddress()
                                                        ? headset.Link().GetLocalAddress()->usPort
                                                        : 0));
    std::fflush(stdout);
    for (const std::string& sCommand : startCommands)
        std::printf("%s\n", commands.Run(sCommand).c_str());
    std::fflush(stdout);
    for (std::string sLine;
         os::GetTerminationRequestCount() == 0 && std::getline(std::cin, sLine);) {
        if (sLine == "quit")
            break;
        std::printf("%s\n", commands.Run(sLine).c_str());
        std::fflush(stdout);
    }
    for (std::string sHeard; bKeep && os::GetTerminationRequestCount() == 0;) {
        ReportWhatItPlays(headset.Audio(), sHeard);
        for (const os::CDeadline next = std::chrono::milliseconds(500);
             !next.HasPassed() && os::GetTerminationRequestCount() == 0;)
            os::SleepFor(std::chrono::milliseconds(50));
    }
    headset.Stop();
    if (sPicturePath.empty())
        return 0;
    if (!headset.Video().SavePicture(sPicturePath)) {
        std::fprintf(stderr, "tethraheadset: no picture was decoded, so none is saved\n");
        return 1;
    }
    ReportPictureFrame(headset.Video());
    return 0;
}
