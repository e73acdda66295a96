#include "support/figure.h"
#include "support/programcopy.h"

#include "dezedozu/settings/linksettings.h"
#include "pylonradio/gattattributerecord.h"
#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/stationscan.h"
#include "pylonradio/vl2lines.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "os/clock.h"
#include <string>

namespace {

constexpr int k_nLines = 20'000;

/// A reply as a discovery brings it: lines of the exchange, one of another, the RET line.
const std::array<std::string, 4> k_replyLines{
    "::FSX::002A UUID16:180A HANDLE:0001-0005",
    "::FSX::002A UUID128:0000CB0012121212121212121212CB00 HANDLE:0010-001F",
    "::FSX::7777 UUID16:2A26 HANDLE:0004",
    "::FSX::002A RET:00",
};

/// What the library reads of each line: its tag, whether it ends the reply, its fields.
int MatchLine(const std::string& sLine) {
    using namespace pylonradio;
    int nFound = vl2::FindTag(sLine).value_or(0);
    if (int nCode = 0; VL2_ParseReturnCode(sLine, &nCode))
        return nFound + nCode;
    nFound += vl2::FindGroup(sLine, vl2::Uuid16Pattern(), 2).has_value();
    nFound += vl2::FindGroup(sLine, vl2::Uuid128Pattern(), 2).has_value();
    nFound += vl2::FindGroup(sLine, vl2::HandlePattern(), 2).has_value();
    return nFound;
}

/// The bare machine's way to the same answers: fixed offsets and substring searches.
int ScanLine(const std::string& sLine) {
    int nFound = std::strncmp(sLine.c_str(), "::FSX::", 7) == 0
                     ? static_cast<int>(std::strtoul(sLine.substr(7, 4).c_str(), nullptr, 16))
                     : 0;
    if (const size_t unReturn = sLine.find(" RET:"); unReturn != std::string::npos)
        return nFound + static_cast<int>(std::strtoul(sLine.c_str() + unReturn + 5, nullptr, 16));
    nFound += sLine.find("UUID16:") != std::string::npos;
    nFound += sLine.find("UUID128:") != std::string::npos;
    nFound += sLine.find("HANDLE:") != std::string::npos;
    return nFound;
}

/// Advertisements as a scan brings them: stations of both generations and other devices.
const std::array<std::string, 4> k_scanLines{
    R"(::FSX::002B ADDR:C0FFEE000012 NAME:"FSX-1A2B3C4D" RSSI:-60 MFG:"900000F")",
    R"(::FSX::002B ADDR:00A0C9D2AB5C NAME:"FS1-BS 5C1234" RSSI:-71)",
    R"(::FSX::002B ADDR:5A17C0FFEE01 NAME:"Headphones" RSSI:-48 MFG:"4C00")",
    R"(::FSX::002B ADDR:C0FFEE000013 NAME:"FSX-DFU" RSSI:-55)",
};

/// The value after a field's marker: up to a blank, or inside double quotes.
std::string FieldAfter(const std::string& sLine, std::string_view svMarker) {
    const size_t unAt = sLine.find(svMarker);
    if (unAt == std::string::npos)
        return {};
    size_t unStart = unAt + svMarker.size();
    if (unStart < sLine.size() && sLine[unStart] == '"') {
        const size_t unEnd = sLine.find('"', ++unStart);
        return sLine.substr(unStart, unEnd == std::string::npos ? unEnd : unEnd - unStart);
    }
    const size_t unEnd = sLine.find(' ', unStart);
    return sLine.substr(unStart, unEnd == std::string::npos ? unEnd : unEnd - unStart);
}

/// What the library takes of an advertisement: whether it is a station, of which kind, its RSSI.
int ParseAdvert(const std::string& sLine) {
    BaseStationScanRecord record;
    return pylonradio::ParseScanLine(sLine, &record) ? record.nKind * 1000 - record.nRssi : 0;
}

/// The bare machine's way: the fields by their markers, the kind by the name's first letters.
int SplitAdvert(const std::string& sLine) {
    const std::string sName = FieldAfter(sLine, "NAME:");
    const int nKind = sName.starts_with("FSX-") ? 2 : sName.starts_with("FS1-BS") ? 1 : 0;
    if (nKind == 0 || FieldAfter(sLine, "ADDR:").size() != 12)
        return 0;
    return nKind * 1000 - std::atoi(FieldAfter(sLine, "RSSI:").c_str());
}

} // namespace

/// Reading one advertisement of a scan by the protocol's patterns, against splitting it by hand.
BENCH_FIGURE(vl2_scan_line_vs_split, 40) {
    for (const auto& sLine : k_scanLines) {
        if (ParseAdvert(sLine) != SplitAdvert(sLine))
            throw std::runtime_error("The patterns read an advertisement otherwise: " + sLine);
    }
    const auto Run = [](int (*pParse)(const std::string&)) {
        int nSum = 0;
        for (int nLine = 0; nLine < k_nLines; ++nLine)
            nSum += pParse(k_scanLines[nLine % k_scanLines.size()]);
        bench::KeepAlive(nSum);
    };
    return bench::CompareTimes([&] { Run(ParseAdvert); }, [&] { Run(SplitAdvert); }, k_nLines);
}

/// Reading one reply line by the protocol's patterns, against scanning it by hand.
BENCH_FIGURE(vl2_line_matching_vs_scan, 40) {
    for (const auto& sLine : k_replyLines) {
        if (MatchLine(sLine) != ScanLine(sLine))
            throw std::runtime_error("The patterns read a line otherwise: " + sLine);
    }
    const auto Run = [](int (*pMatch)(const std::string&)) {
        int nSum = 0;
        for (int nLine = 0; nLine < k_nLines; ++nLine)
            nSum += pMatch(k_replyLines[nLine % k_replyLines.size()]);
        bench::KeepAlive(nSum);
    };
    return bench::CompareTimes([&] { Run(MatchLine); }, [&] { Run(ScanLine); }, k_nLines);
}

/// From Cancel on another thread to the end of a reply wait that the link never answers.
BENCH_FIGURE(radio_cancel_ms, 150) {
    using namespace std::chrono_literals;
    constexpr int k_nRounds = 11;
    const std::string sLink = folders.TempPath("link");
    std::filesystem::create_directories(sLink);
    // As installed: the runtime's libraries that it links lie beside it.
    support::CopyProgram(support::BuildPath("testbin/tools/farspire/bin/linux64/dezedozu"),
                         sLink + "/dezedozu");
    if (!dezedozu::SaveSettings(sLink, {.bHangReplies = true}))
        throw std::runtime_error("The link's settings cannot be written");
    auto link = support::StartProgram({sLink + "/dezedozu", "-start"});
    auto& client = pylonradio::CHTCDezeDozuClient::Instance();
    std::vector<double> latencies;
    for (int nRound = 0; nRound < k_nRounds; ++nRound) {
        if (!client.InitLinkToService(sLink))
            throw std::runtime_error("The link does not set up");
        int64_t nEnded = 0;
        std::thread waiting([&] {
            static_cast<void>(client.VL2_Disconnect());
            nEnded = os::GetTicks();
        });
        os::SleepFor(50ms);
        const int64_t nCancelled = os::GetTicks();
        client.Cancel();
        waiting.join();
        latencies.push_back(static_cast<double>(nEnded - nCancelled) / 1e6);
        client.Shutdown();
    }
    return {.flMeasured = bench::Percentile(latencies, 1.0), .pchUnit = "ms"};
}
