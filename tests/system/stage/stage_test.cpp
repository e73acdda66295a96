#include "support/headset/headsetpicture.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcore/files.h"

#include <algorithm>
#include <cstdio>

using namespace support;
using namespace vr;

namespace {

bool IsGrey(Rgba_t pixel) {
    const auto [nLow, nHigh] = std::minmax({pixel.r, pixel.g, pixel.b});
    return nHigh - nLow <= 8;
}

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

    /// Takes the events up to the one that says that the stage is drawn.
    [[nodiscard]] static bool WaitForStageReady() {
        return WaitFor([] {
            VREvent_t event{};
            while (VRSystem()->PollNextEvent(&event, sizeof(event))) {
                if (event.eType == VREvent_Compositor_StageOverrideReady)
                    return true;
            }
            return false;
        });
    }

    const std::string m_sPath = TempPath("stage.obj");
};

TEST_F(StagedRoom, AStageIsAnnouncedOnceDrawnGoesWithItsOwnerAndIsLoadedAgainForTheNext) {
    ASSERT_NO_FATAL_FAILURE(WriteStage(-0.6f));
    {
        CSceneApp owner({"pause"});
        ASSERT_EQ(owner.Send("stage " + m_sPath), std::to_string(SceneMixerError_None));
        ASSERT_TRUE(WaitForStage(true, false));
        EXPECT_TRUE(WaitForStageReady());
        owner.Process().Kill();
    }
    ASSERT_TRUE(WaitForStage(false, false));

    // The same path with other contents shows them: the first was unloaded when its owner went.
    ASSERT_NO_FATAL_FAILURE(WriteStage(0.6f));
    CSceneApp next({"pause"});
    ASSERT_EQ(next.Send("stage " + m_sPath), std::to_string(SceneMixerError_None));
    EXPECT_TRUE(WaitForStage(false, true));
    EXPECT_TRUE(WaitForStageReady());
}

TEST_F(StagedRoom, TheStageTakesItsSecondColourBeyondItsOuterRadiusAndCanBeGrey) {
    ASSERT_NO_FATAL_FAILURE(WriteStage(-0.6f));
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRReplyMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);

    // The square lies more than 2 m from the middle of the room, and its first colour is white.
    const auto white = [](Rgba_t pixel) { return pixel.r > 150 && IsGrey(pixel); };
    const auto blue = [](Rgba_t pixel) { return pixel.b > 100 && pixel.r < 30 && pixel.g < 30; };
    const auto grey = [](Rgba_t pixel) { return pixel.b > 30 && pixel.b < 120 && IsGrey(pixel); };
    const auto none = [](Rgba_t pixel) { return pixel.r < 30 && pixel.b < 30; };
    struct Case_t {
        const char* pchMessage;
        bool (*shows)(Rgba_t);
    } const k_cases[] = {
        {R"("html_color": "#0000FF")", white},
        {R"("html_color": "#0000FF", "inner_radius": "1", "outer_radius": "1.5")", blue},
        {R"("html_color": "#0000FF", "inner_radius": "1", "outer_radius": "1.5",
            "greyscale": "true")",
         grey},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchMessage);
        const std::string sMessage = std::string(R"({"type": "set_stage", "path": ")") + m_sPath +
                                     "\", " + test.pchMessage + "}";
        ASSERT_EQ(mailbox.SendMessage(k_pchSystemLayerMailbox, sMessage.c_str()),
                  VRMailboxError_None);
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return test.shows(picture.AtEye(0, 0.3f)) && test.shows(picture.AtEye(1, 0.3f));
        }));
    }
    ASSERT_EQ(mailbox.SendMessage(k_pchSystemLayerMailbox, R"({"type": "clear_stage", "pid": 0})"),
              VRMailboxError_None);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return none(picture.AtEye(0, 0.3f)) && none(picture.AtEye(1, 0.3f));
    }));
    mailbox.Unregister();
    ClearInterfaceContext();
}

} // namespace
