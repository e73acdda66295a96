#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcore/files.h"

#include <algorithm>
#include <cstdio>

using namespace support;
using namespace vr;

namespace {

/// A scene application that shows no frames of its own, so that the system's room shows, and the
/// stage that it sets in place of the floor grid.
class StagedRoom : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    }
    ~StagedRoom() override { VR_ShutdownInternal(); }

    /// An upright square of the stage, 0.8 m wide, 2 m ahead and that far to the right.
    void WriteStage(float flRight) const {
        std::string sModel;
        for (const auto& [x, y] :
             {std::pair{-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}, {-0.4f, 0.4f}}) {
            char rchLine[64];
            std::snprintf(rchLine, sizeof(rchLine), "v %f %f -2\nvt 0 0\n", flRight + x, 1.6f + y);
            sModel += rchLine;
        }
        sModel += "vn 0 0 1\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
        ASSERT_TRUE(WriteStringToFileAtomic(m_sPath, sModel));
    }

    /// Whether the stage's white shows to the left or to the right of the middle of both eyes.
    [[nodiscard]] static bool WaitForStage(bool bLeft, bool bRight) {
        const auto shows = [](const HeadsetPicture_t& picture, float flU) {
            return picture.AtEye(0, flU).r > 80 && picture.AtEye(1, flU).r > 80;
        };
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return shows(picture, 0.3f) == bLeft && shows(picture, 0.7f) == bRight;
               })
            .has_value();
    }

    const std::string m_sPath = TempPath("stage.obj");
};

TEST_F(StagedRoom, AStageGoesWithItsOwnerAndIsLoadedAgainForTheNext) {
    ASSERT_NO_FATAL_FAILURE(WriteStage(-0.6f));
    {
        CSceneApp owner({"pause"});
        ASSERT_EQ(owner.Send("stage " + m_sPath), std::to_string(SceneMixerError_None));
        ASSERT_TRUE(WaitForStage(true, false));
        owner.Process().Kill();
    }
    ASSERT_TRUE(WaitForStage(false, false));

    // The same path with other contents shows them: the first was unloaded when its owner went.
    ASSERT_NO_FATAL_FAILURE(WriteStage(0.6f));
    CSceneApp next({"pause"});
    ASSERT_EQ(next.Send("stage " + m_sPath), std::to_string(SceneMixerError_None));
    EXPECT_TRUE(WaitForStage(false, true));
}

} // namespace
