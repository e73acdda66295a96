// A pose from the stand-in headset's tracking record to the server's tracking block, through the
// streaming driver in the server: each a process.

#include "support/figure.h"
#include "support/paths/pathsystem.h"
#include "support/system/serverconnection.h"
#include "support/tethra/tethraprocesses.h"

#include "vrcore/json.h"
#include "vrcore/timer.h"

#include "tandril/containerhandles.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace support;

namespace {

constexpr int k_nRounds = 200;

void Require(bool bSucceeded, const char* pchWhat) {
    if (!bSucceeded)
        throw std::runtime_error(pchWhat);
}

/// The server with the streaming driver as its only one, as a streamed run starts it.
void WriteStreamingSettings(CPrivateFolders& folders) {
    Json::Value settings;
    settings["lumetra"]["forcedDriver"] = "tethra";
    settings["driver_null"]["enable"] = false;
    settings["driver_tethra"]["reqEncMode"] = "mid";
    Require(Json_WriteFile(folders.ConfigPath("overwrite.vrsettings"), settings),
            "the settings could not be written");
    UseStreamingGpu(folders);
}

double MicrosecondsSince(int64_t nStartTicks) {
    return static_cast<double>(GetTicks() - nStartTicks) / 1000.0;
}

} // namespace

/// From the command that has the headset send one tracking record with a new position to the
/// moment the server stored that position in its block; the detail is a command's round trip to
/// the headset program, which the figure includes one way.
BENCH_FIGURE(tethra_record_to_pose_us, 2000) {
    WriteStreamingSettings(folders);
    const CChildProcess server = StartProgram({RuntimePath("bin/linux64/trackhub")});
    CServerConnection client;
    Require(client.Connect(vr::VRApplication_Utility) == vr::VRInitError_None,
            "the server refused the client");
    const PathClient_t view;
    std::string sConnection;
    Require(WaitFor([&] {
                sConnection =
                    view.paths.GetString(vr::k_ulRootPathContainer, "/quarn/vr_connection_ready");
                return !sConnection.empty();
            }),
            "the driver published no connection text");

    CHeadsetProgram headset({"--connection", sConnection});
    Require(headset.Ready(), "the headset program did not start");
    Require(headset.Run("statics").starts_with("ok"), "the headset refused its statics");
    Require(headset.Run("rate 90").starts_with("ok"), "the headset refused its rate");
    Require(
        WaitFor([&] { return ReadShared(client.LockTracking()->currentSamples[0]).bPoseValid; }),
        "the headset's pose never reached the server");
    Require(headset.Run("rate 0").starts_with("ok"), "the headset kept tracking");

    std::vector<double> poses, commands;
    for (int nRound = 1; nRound <= k_nRounds; ++nRound) {
        const double flX = 0.001 * nRound;
        Require(headset.Run("pose head " + std::to_string(flX) + " 1.6 0").starts_with("ok"),
                "the headset refused a pose");
        const int64_t nStart = GetTicks();
        headset.Run("track");
        vr::PoseSample_t sample{};
        Require(WaitFor([&] {
                    sample = ReadShared(client.LockTracking()->currentSamples[0]);
                    return std::abs(sample.vPosition.v[0] - flX) < 1e-4;
                }),
                "a pose was lost");
        // The server stamps the sample as it stores it, on the clock that every process shares.
        poses.push_back(static_cast<double>(sample.nReceivedTicks - nStart) / 1000.0);

        const int64_t nCommand = GetTicks();
        headset.Run("get 1");
        commands.push_back(MicrosecondsSince(nCommand));
    }
    return {.flMeasured = bench::Percentile(poses, 0.5),
            .pchUnit = "us",
            .details = {{"tethra_headset_command_us", bench::Percentile(commands, 0.5)}}};
}
