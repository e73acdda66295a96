// The second-generation firmware update's speed: an image sent to the station simulator's
// bootloader through the link stand-in, against the bare machine sending the same packets from
// one process to another.

#include "support/childprocess.h"
#include "support/figure.h"
#include "support/programcopy.h"

#include "basestations/stationconfiguration.h"
#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "support/basestations/stationsimulator.h"

#include "os/clock.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t k_unImageBytes = 96 * 1024;
constexpr size_t k_unPacketBytes = 20;
constexpr size_t k_unPackets = k_unImageBytes / k_unPacketBytes;
/// What a write without response takes on the link: the command line around the packet's digits.
constexpr size_t k_unPacketCommandBytes = 40 + 2 * k_unPacketBytes;

const basestations::StationConfiguration_t k_station{.sName = "FSX-BE0CDF00",
                                                     .sAddress = "C0FFEE00BE00",
                                                     .nGeneration = 2,
                                                     .ulHardwareId = 0x900000F,
                                                     .nRssi = -50,
                                                     .ulFirmwareVersion = 3001};

/// Times the image's part of the update from the listener's progress.
class ImageTimer final : public IBaseStationWirelessListener {
public:
    void Log(int, const char*) override {}
    void OnFirmwareUpdateProgress(EDFUProgress_t eStage, int, int) override {
        if (eStage != DFUProgress_FirmwareImage)
            return;
        if (nFirst == 0)
            nFirst = os::GetTicks();
        nLast = os::GetTicks();
    }
    bool EnableBLERadioMode(const char*) override { return true; }
    void DisableBLERadioMode(const char*) override {}
    std::string GetLogFolder() override { return {}; }
    int64_t nFirst = 0;
    int64_t nLast = 0;
};

/// The packets of the image, each a message from one process's socket to another's reader.
double SendBarePackets() {
    std::array<int, 2> sockets{};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sockets.data()) != 0)
        throw std::runtime_error("No socket pair");
    std::thread reader([&] {
        std::array<char, k_unPacketCommandBytes> buffer{};
        for (size_t unPacket = 0; unPacket < k_unPackets; ++unPacket)
            static_cast<void>(recv(sockets[1], buffer.data(), buffer.size(), 0));
    });
    const std::array<char, k_unPacketCommandBytes> packet{};
    const int64_t nStart = os::GetTicks();
    for (size_t unPacket = 0; unPacket < k_unPackets; ++unPacket)
        static_cast<void>(send(sockets[0], packet.data(), packet.size(), 0));
    reader.join();
    const int64_t nEnd = os::GetTicks();
    close(sockets[0]);
    close(sockets[1]);
    return static_cast<double>(nEnd - nStart);
}

/// Answers each line at once: the other end of a round trip.
CHILD_PROCESS(Echo) {
    while (const std::optional<std::string> sLine = support::HearParent())
        support::TellParent(*sLine);
    return 0;
}

/// A round trip for each packet of the image between this process and another that answers it at
/// once: what the link's request and answer for a packet cost at the least, each waking the other
/// process.
double MakeBareRoundTrips() {
    support::CChildProcess echo = support::StartChild("Echo");
    const std::string sPacket(2 * k_unPacketBytes, '0');
    const int64_t nStart = os::GetTicks();
    for (size_t unPacket = 0; unPacket < k_unPackets; ++unPacket) {
        echo.WriteLine(sPacket);
        if (!echo.ReadLine())
            throw std::runtime_error("The echo did not answer");
    }
    return static_cast<double>(os::GetTicks() - nStart);
}

} // namespace

/// The image's transfer, bootloader and checks included, against bare packet messages.
BENCH_FIGURE(dfu_transfer_vs_packets, 20) {
    support::CStationSimulator simulator({k_station}, folders.ConfigPath("stations"),
                                         folders.TempPath("stations"));
    const std::string sLink = folders.TempPath("link");
    std::filesystem::create_directories(sLink);
    // As installed: the runtime's libraries that it links lie beside it.
    support::CopyProgram(support::BuildPath("testbin/tools/farspire/bin/linux64/dezedozu"),
                         sLink + "/dezedozu");
    auto link = support::StartProgram({sLink + "/dezedozu", "-start"});
    auto& client = pylonradio::CHTCDezeDozuClient::Instance();
    ImageTimer timer;
    client.SetListener(&timer);
    if (!client.InitLinkToService(sLink))
        throw std::runtime_error("The link does not set up");
    const std::string sPackage = support::BuildPath(
        "runtime/drivers/null/resources/firmware/basestation2_firmware_3005.zip");
    const int32_t nNonce = basestations::GetStationNonce(k_station);
    double flBestNs = 0;
    const auto measurement = bench::CompareInTurns(
        [&] {
            timer.nFirst = timer.nLast = 0;
            const auto result = client.BS2_PerformDFU(k_station.sAddress, nNonce, sPackage, true);
            if (result.nDetail != 0 &&
                result.nDetail != pylonradio::DezeDozuError_DFUPost_BaseNotFound)
                throw std::runtime_error("The update failed: " + std::to_string(result.nDetail));
            const auto flNs = static_cast<double>(timer.nLast - timer.nFirst);
            flBestNs = flBestNs == 0 ? flNs : std::min(flBestNs, flNs);
            return flNs;
        },
        SendBarePackets, 5);
    client.Shutdown();
    client.SetListener(nullptr);
    bench::Measurement_t result = measurement;
    result.details.push_back({"dfu_throughput_kib_per_s", static_cast<double>(k_unImageBytes) /
                                                              1024.0 / (result.flMeasured / 1e9)});
    // The round trips alone, in floors: the bound that the machine's process wakes set.
    std::vector<double> roundTrips;
    for (int nRound = 0; nRound < 5; ++nRound)
        roundTrips.push_back(MakeBareRoundTrips());
    result.details.push_back(
        {"dfu_bare_round_trips_vs_packets", bench::Percentile(roundTrips, 0.5) / result.flFloor});
    return result;
}
