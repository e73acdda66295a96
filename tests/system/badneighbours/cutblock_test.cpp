#include "os/files.h"
#include "os/runfolder.h"
#include "support/sceneapp/frameloop.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <unistd.h>

using namespace support;
namespace fs = std::filesystem;

namespace {

/// How long the application may go without beginning a frame, and the headset without showing a
/// new one of it, after a block is cut.
constexpr os::Duration k_resumeWithin = 2s * os::k_nBuildSlowdown;

/// Blocks whose owners do not yet write again all that they published there: after their cut the
/// application goes on, but the headset may show none of its frames for long. They are cut last,
/// so that they hide nothing of the others.
constexpr std::string_view k_notRepublished[] = {"/VR_CompositorState_", "/VR_TrackingState_"};

bool IsRepublished(std::string_view svBlock) {
    return std::ranges::none_of(k_notRepublished, [&](std::string_view svName) {
        return svBlock.find(svName) != std::string_view::npos;
    });
}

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
    std::ranges::stable_partition(blocks, IsRepublished);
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
        if (IsRepublished(sBlock)) {
            EXPECT_TRUE(WaitForFreshFrame(k_resumeWithin));
        }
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
