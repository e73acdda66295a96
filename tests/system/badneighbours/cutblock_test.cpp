#include "os/files.h"
#include "os/runfolder.h"
#include "support/sceneapp/frameloop.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

using namespace support;
namespace fs = std::filesystem;

namespace {

/// How long the application may go without beginning a frame, and the headset without showing a
/// new one of it, after a block is cut.
constexpr os::Duration k_resumeWithin = 2s * os::k_nBuildSlowdown;

struct Cut_t {
    const char* pchName;
    off_t (*newSize)(off_t original);
};

constexpr Cut_t k_cuts[] = {
    {"to nothing", [](off_t) -> off_t { return 0; }},
    {"to one byte", [](off_t) -> off_t { return 1; }},
    {"grown", [](off_t original) { return original * 2 + 4096; }},
};

/// Every shared block of the running system, its parts too.
std::vector<std::string> ListBlocks() {
    std::vector<std::string> blocks;
    for (const auto& entry : fs::recursive_directory_iterator(*os::GetRunFolder())) {
        const std::string sPath = entry.path();
        if (entry.is_regular_file() && (sPath.ends_with(".shared") || sPath.ends_with(".part")))
            blocks.push_back(sPath);
    }
    return blocks;
}

class CutBlocks : public FrameLoop, public testing::WithParamInterface<Cut_t> {};

TEST_P(CutBlocks, EveryBlockCutShortOrGrownKillsNobody) {
    const Cut_t& cut = GetParam();
    StartApplication();
    const uint32_t unServer = ServerProcess().Id();
    const uint32_t unCompositor = m_compositor->Id();
    const uint32_t unApplication = m_app->Process().Id();

    auto blocks = ListBlocks();
    ASSERT_GT(blocks.size(), 10u);
    for (const std::string& sBlock : blocks) {
        std::error_code error;
        const auto original = static_cast<off_t>(fs::file_size(sBlock, error));
        if (error)
            continue; // Gone with its last holder since the list was made.
        SCOPED_TRACE(fs::path(sBlock).filename().string());
        if (truncate(sBlock.c_str(), cut.newSize(original)) != 0)
            continue;

        // Every process reads and writes the block again before it is made anew.
        const uint32_t unFrames = m_app->GetStatus().unFrames;
        EXPECT_TRUE(
            WaitFor([&] { return m_app->GetStatus().unFrames > unFrames + 2; }, k_resumeWithin));
        EXPECT_TRUE(WaitForFreshFrame(k_resumeWithin));
        ASSERT_TRUE(Server().DebugRequest(0, "ping").has_value());
        ASSERT_FALSE(ServerProcess().HasExited());
        ASSERT_FALSE(m_compositor->HasExited());
        ASSERT_FALSE(m_app->Process().HasExited());
    }
    EXPECT_EQ(ServerProcess().Id(), unServer);
    EXPECT_EQ(m_compositor->Id(), unCompositor);
    EXPECT_EQ(m_app->Process().Id(), unApplication);
}

INSTANTIATE_TEST_SUITE_P(, CutBlocks, testing::ValuesIn(k_cuts), [](const auto& info) {
    std::string sName = info.param.pchName;
    std::ranges::replace(sName, ' ', '_');
    return sName;
});

} // namespace
