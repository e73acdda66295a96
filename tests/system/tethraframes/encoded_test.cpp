// The compositor's frames reach the streamed headset as HEVC: the first maker's encoder in the
// server encodes what the encode surface composed, and the headset's decoder rebuilds pictures.

#include "streamedframes.h"

#include "os/folders.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace support;

namespace {

using EncodedFrames = StreamedFrames;

/// The rows of the newest traffic log that the driver wrote, each split at its tabs, without
/// its two header lines.
std::vector<std::vector<std::string>> NewestTrafficLog() {
    namespace fs = std::filesystem;
    const fs::path folder = os::GetStateFolder() + "/lumetra/tethra";
    std::error_code error;
    fs::path newest;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with("recentlog_") &&
            (newest.empty() || entry.path() > newest))
            newest = entry.path();
    }
    std::vector<std::vector<std::string>> rows;
    std::ifstream file(newest);
    std::string sLine;
    for (int nLine = 0; std::getline(file, sLine); ++nLine) {
        if (nLine < 2)
            continue;
        std::vector<std::string>& row = rows.emplace_back();
        std::istringstream fields(sLine);
        for (std::string sField; std::getline(fields, sField, '\t');)
            row.push_back(sField);
    }
    return rows;
}

TEST_F(EncodedFrames, TheHeadsetDecodesTheCompositorsFrames) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming());
    // Pictures that were encoded, sent and decoded, with no decode error, numbered forwards.
    Json::Value video;
    EXPECT_TRUE(WaitFor([&] {
        video = Video();
        return JsonMember(video, "decoded").asUInt() >= 5;
    })) << Json_ToCompactString(video);
    EXPECT_EQ(JsonMember(video, "errors").asUInt(), 0u);
    ASSERT_GT(JsonMember(video, "width").asInt(), 0);
    EXPECT_EQ(JsonMember(video, "height").asInt() % JsonMember(video, "width").asInt(), 0);
    const Json::Value later = Video();
    EXPECT_GE(JsonMember(later, "index").asUInt(), JsonMember(video, "index").asUInt());
    // The stream began with a picture that a decoder can start from.
    EXPECT_GE(JsonMember(later, "keys").asUInt(), 1u);
    // Each metadata record's status body was read whole.
    const Json::Value received = Headset().Received();
    EXPECT_GT(JsonMember(received, "status").asInt(), 0);
    EXPECT_EQ(JsonMember(received, "statuserrors").asInt(), 0) << Json_ToCompactString(received);
}

TEST_F(EncodedFrames, EachFrameLeavesARecordOfItsTrafficAndTheHeadsetsPose) {
    ASSERT_NO_FATAL_FAILURE(StartStreaming({"pose head 0.25 1.5 -0.5"}));
    ASSERT_TRUE(WaitForDecoded(5));
    ASSERT_EQ(Headset().Run("force 20 1"), "ok");

    // Columns: the time, the nine counters from Wire on, ..., the orientation x, y, z, w (16 to
    // 19) and the position x, y, z (20 to 22).
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(WaitFor([&] {
        rows = NewestTrafficLog();
        return rows.size() >= 5;
    })) << rows.size()
        << " rows";
    ASSERT_FALSE(rows.empty());
    size_t unWithWire = 0;
    for (const std::vector<std::string>& row : rows) {
        ASSERT_EQ(row.size(), 27u);
        unWithWire += std::stoll(row[1]) > 0 ? 1 : 0;
    }
    EXPECT_GE(unWithWire, 3u) << "frames whose bytes went out on the wire";
    const std::vector<std::string>& newest = rows.back();
    EXPECT_NEAR(std::stod(newest[19]), 1.0, 1e-3);
    EXPECT_NEAR(std::stod(newest[20]), 0.25, 0.01);
    EXPECT_NEAR(std::stod(newest[21]), 1.5, 0.01);
    EXPECT_NEAR(std::stod(newest[22]), -0.5, 0.01);
}

} // namespace
