#include "os/files.h"
#include "os/runfolder.h"
#include "support/sceneapp/frameloop.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cinttypes>
#include <filesystem>
#include <unistd.h>

using namespace support;
namespace fs = std::filesystem;

namespace {

/// How long the application may go without beginning a frame, and the headset without showing a
/// new one of it, after a block is cut: the 5 s in which an application gets its frames on the
/// headset again after its blocks were written over. On a busy machine a software GPU's frames
/// took up to half a second to show, so a shorter wait fails where nothing is wrong.
constexpr os::Duration k_resumeWithin = 5s * os::k_nBuildSlowdown;

/// Until the count that read gives reaches the goal; false once it has not grown for
/// k_resumeWithin. Frames that stop coming tell of a fault; frames that come slowly, as a software
/// GPU's do on a machine that runs much else, do not.
template <class Read>
[[nodiscard]] bool WaitForCount(Read read, uint32_t unGoal) {
    uint32_t unCount = read();
    while (unCount < unGoal) {
        const uint32_t unBefore = unCount;
        if (!WaitFor(
                [&] {
                    unCount = std::max(unCount, read());
                    return unCount > unBefore;
                },
                k_resumeWithin))
            return false;
    }
    return true;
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

class CutBlocks : public FrameLoop, public testing::WithParamInterface<Cut_t> {
protected:
    /// What a failure needs to tell which side of the frame handoff stopped: the application's
    /// last results, and the compositor's block as a third process sees it.
    std::string DescribeHandoff() {
        const CSceneApp::Status_t status = m_app->GetStatus();
        std::string sText = FormatString("application: %u frames, wait %d, submit %d\n",
                                         status.unFrames, status.eWaitResult, status.eSubmitResult);
        if (const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture()) {
            const Rgba_t left = picture->AtEye(0), right = picture->AtEye(1);
            sText += FormatString("headset: picture %" PRIu64 " at vsync %" PRIu64
                                  ", frame number %d, eyes "
                                  "%02x%02x%02x %02x%02x%02x\n",
                                  picture->ulNumber, picture->ulVsync,
                                  static_cast<int>(ReadFrameNumber(*picture).value_or(-1)), left.r,
                                  left.g, left.b, right.r, right.g, right.b);
        }
        const auto pState = m_state.Lock();
        const CompositorSharedState_t& state = *pState;
        sText += FormatString(
            "compositor %u, focus %u, state flags %#x, mode flags %#x, next frame %u, presented "
            "frame %u, vsync %u/%u, present fence %" PRIu64 "/%" PRIu64 ", sync texture %" PRIx64
            ", index buffer %" PRIx64 ", eye texture %" PRIx64 " [%u] of %u\n",
            state.unCompositorProcessId, state.unSceneFocusProcessId, state.unStateFlags,
            state.unModeFlags, state.unNextFrameId, state.unPresentedFrameId,
            state.unPresentedVsyncId, state.unCurrentVsyncId, state.ulPresentFenceTarget,
            state.ulPresentFenceSignalled, state.ulSyncTexture, state.ulTextureIndexBuffer,
            state.eyeSubmit.textureSets[0].rulColor[0], state.eyeSubmit.textureSets[0].unIndex,
            state.eyeSubmit.textureSets[0].unProcessId);
        for (const SubmissionSlot_t& slot : state.submitSlots)
            sText += FormatString("slot: frame %u, consumed %d\n", slot.unFrameId,
                                  static_cast<int>(slot.bConsumed));
        return sText;
    }
};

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
        const auto readBegun = [&] { return m_app->GetStatus().unFrames; };
        EXPECT_TRUE(WaitForCount(readBegun, readBegun() + 3)) << DescribeHandoff();
        // The headset shows a frame that the application began after those.
        const auto readShown = [&] {
            const std::optional<HeadsetPicture_t> picture = GetHeadsetPicture();
            return picture ? ReadFrameNumber(*picture).value_or(0) : 0;
        };
        EXPECT_TRUE(WaitForCount(readShown, readBegun() + 6)) << DescribeHandoff();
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
