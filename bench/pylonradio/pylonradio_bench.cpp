#include "support/figure.h"

#include "pylonradio/gattattributerecord.h"
#include "pylonradio/vl2lines.h"

#include <array>
#include <cstring>
#include <stdexcept>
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

} // namespace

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
