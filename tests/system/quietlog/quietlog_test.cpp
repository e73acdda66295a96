// What a streamed session leaves in the logs: nothing for each frame or record while it is steady,
// and no line for each bad datagram of a flood.

#include "../tethraframes/streamedframes.h"

#include "os/udpsocket.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

using namespace support;
namespace fs = std::filesystem;

namespace {

constexpr auto k_sessionLength = std::chrono::seconds(60);

class QuietLog : public StreamedFrames {
protected:
    /// Every log file of the system, by name, with its size.
    std::map<std::string, uintmax_t> LogSizes() const {
        std::map<std::string, uintmax_t> sizes;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(LogPath(), error)) {
            if (entry.is_regular_file(error))
                sizes[entry.path().lexically_relative(LogPath())] = entry.file_size(error);
        }
        return sizes;
    }

    struct Growth_t {
        uintmax_t ulLines = 0;
        std::string sText; ///< The lines gained, under the name of their file.
        std::map<std::string, std::string> byFile;
    };

    /// What the logs gained since the sizes were taken.
    Growth_t GrowthSince(const std::map<std::string, uintmax_t>& before) const {
        Growth_t growth;
        for (const auto& [sName, ulSize] : LogSizes()) {
            const auto found = before.find(sName);
            const uintmax_t ulFrom = found == before.end() ? 0 : found->second;
            if (ulSize <= ulFrom)
                continue;
            const std::string sGained = ReadFile(LogPath(sName)).substr(ulFrom);
            growth.ulLines += static_cast<uintmax_t>(std::ranges::count(sGained, '\n'));
            growth.sText += sName + ":\n" + sGained;
            growth.byFile[sName] = sGained;
        }
        return growth;
    }
};

/// The lines of a text by their kind: the text after the level, with its numbers left out.
std::map<std::string, size_t> CountKinds(const std::string& sText) {
    std::map<std::string, size_t> kinds;
    std::istringstream lines(sText);
    for (std::string sLine; std::getline(lines, sLine);) {
        const size_t unLevelEnd = sLine.find("] - ");
        std::string sKind = sLine.substr(unLevelEnd == std::string::npos ? 0 : unLevelEnd + 4);
        std::erase_if(sKind, [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)); });
        ++kinds[sKind];
    }
    return kinds;
}

TEST_F(QuietLog, ASteadySessionWritesNoLineForEachFrameOrRecord) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(30));

    // A minute of frames and tracking records: a line for each would be thousands of one kind.
    const auto before = LogSizes();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < k_sessionLength)
        ASSERT_TRUE(WaitForDecoded(50));
    const double flSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Nor one for each slow frame, as on a busy machine: a kind of line comes once in 10 s, and
    // what is logged once in a while comes several times. A starved machine adds the lines of each
    // stream reset that the driver forces once the video stalls: many kinds, each once a reset.
    // Its late acknowledgements also make the driver throttle the video, and it logs each throttle
    // that ends, with the bad link's episode that it ends: a kind of line that comes no more often
    // than the throttles is one of those.
    const Growth_t growth = GrowthSince(before);
    std::string sFrequent;
    for (const auto& [sName, sGained] : growth.byFile) {
        const std::map<std::string, size_t> kinds = CountKinds(sGained);
        size_t unThrottles = 0;
        for (const auto& [sKind, unCount] : kinds) {
            if (sKind.find("THROTTLE EVENT: ") != std::string::npos)
                unThrottles += unCount;
        }
        for (const auto& [sKind, unCount] : kinds) {
            if (static_cast<double>(unCount) > flSeconds / 10 + 2 && unCount > unThrottles)
                sFrequent += sName + ": " + std::to_string(unCount) + " of " + sKind + "\n";
        }
    }
    EXPECT_EQ(sFrequent, "") << "in " << flSeconds << " s:\n" << growth.sText;
}

TEST_F(QuietLog, AFloodOfForgedDatagramsAddsAFewLines) {
    constexpr int k_nForgeries = 3000;
    constexpr uintmax_t k_ulMostLines = 20;
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    ASSERT_TRUE(WaitForDecoded(10));

    // Of each kind that the link refuses: a wrong identifier, a bad check, and any bytes at all.
    auto forger = os::CUdpSocket::CreateBlocking();
    ASSERT_TRUE(forger);
    const auto before = LogSizes();
    std::vector<std::byte> datagram(64);
    for (int n = 0; n < k_nForgeries; ++n) {
        for (size_t unAt = 0; unAt < datagram.size(); ++unAt)
            datagram[unAt] = static_cast<std::byte>((n * 131 + unAt * 37 + 11) & 0xFF);
        datagram[2] = static_cast<std::byte>(n % 3);
        ASSERT_TRUE(forger->SendTo(datagram, {0x7F000001, LinkPort()}));
    }
    // The driver reads its datagrams in turn: once the headset's next ones are answered, every
    // forgery has been met and logged. What the logs gain later is none of theirs, such as the
    // lines of a stream reset when a starved machine holds the video back past its limit.
    ASSERT_TRUE(WaitUntilAnswered(Headset()));
    const Growth_t growth = GrowthSince(before);
    EXPECT_LT(growth.ulLines, k_ulMostLines) << growth.sText;
    // And the stream goes on.
    EXPECT_TRUE(WaitForDecoded(10));
}

} // namespace
