#include "os/process.h"
#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"

#include <gmock/gmock.h>

#include <fstream>

using namespace support;

namespace {

/// Something that the system layer's mailbox asks of the room, and how both eyes show it.
struct RoomState_t {
    const char* pchName;
    const char* pchMessage; ///< Nothing for the room as it is. "STAGE" stands for the stage's file.
    bool (*shows)(Rgba_t middle);
};

/// The room as it is without settings of its own, the sky, the floor and the controllers, which
/// the compositor shows while the test's process is only an overlay application, with the head
/// 1.6 m up and looking ahead.
class DefaultRoom : public RunningSystem, public testing::WithParamInterface<RoomState_t> {
protected:
    DefaultRoom() { SetSetting("lumetra", "background", ""); }
    ~DefaultRoom() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        vr::VR_ShutdownInternal();
    }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(vr::VR_Init(vr::VRApplication_Overlay), vr::VRInitError_None);
        ASSERT_NE(vr::SceneMixer(), nullptr);
        ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
        InitInterfaceContext(
            [](const char* pchName) { return vr::VR_GetGenericInterface(pchName, nullptr); },
            false);
        ASSERT_EQ(m_mailbox.Register("steadymemory"), vr::VRMailboxError_None);
    }

    /// Once this many more pictures have been presented.
    [[nodiscard]] bool WaitForPictures(uint64_t ulCount) {
        const std::optional<HeadsetPicture_t> first =
            WaitForHeadsetPicture([](auto&) { return true; });
        return first && WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return picture.ulNumber >= first->ulNumber + ulCount;
               });
    }

    /// Sends the state's message and waits until both eyes show it.
    void EnterState(const RoomState_t& state) {
        if (!state.pchMessage)
            return;
        std::string sMessage = state.pchMessage;
        if (const size_t unAt = sMessage.find("STAGE"); unAt != std::string::npos) {
            // An upright square, 0.8 m wide, straight ahead 2 m from the middle of standing space.
            const std::string sPath = TempPath("stage.obj");
            std::ofstream file(sPath);
            file << "v -0.4 1.2 -2\nv 0.4 1.2 -2\nv 0.4 2 -2\nv -0.4 2 -2\nvt 0 0\nvn 0 0 1\n"
                    "f 1/1/1 2/1/1 3/1/1 4/1/1\n";
            ASSERT_TRUE(file.good());
            sMessage.replace(unAt, std::string_view("STAGE").size(), sPath);
        }
        ASSERT_EQ(m_mailbox.SendMessage(k_pchSystemLayerMailbox, sMessage),
                  vr::VRMailboxError_None);
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return state.shows(picture.AtEye(0)) && state.shows(picture.AtEye(1));
        }));
    }

    CVRMailbox m_mailbox;
};

// A software GPU driver may compile a shader again for the values of the constants that its
// branches read, at every draw, and keep each copy: that costs a megabyte a draw.
TEST_P(DefaultRoom, FrameAfterFrameTheCompositorNeedsNoMoreMemory) {
    constexpr uint64_t k_ulSettlingPictures = 10;
    constexpr uint64_t k_ulWatchedPictures = 20;
    // Less than one draw in each eye compiled anew at every picture would take.
    constexpr uint64_t k_ulMostGrowth = 24 << 20;

    ASSERT_NO_FATAL_FAILURE(EnterState(GetParam()));
    ASSERT_TRUE(WaitForPictures(k_ulSettlingPictures));
    const std::vector<uint32_t> compositors = os::FindProcessesByName("scenemixer");
    ASSERT_EQ(compositors.size(), 1u);
    const std::optional<uint64_t> ulBefore = GetResidentBytes(compositors.front());
    ASSERT_TRUE(ulBefore);

    ASSERT_TRUE(WaitForPictures(k_ulWatchedPictures));
    const std::optional<uint64_t> ulAfter = GetResidentBytes(compositors.front());
    ASSERT_TRUE(ulAfter);
    EXPECT_LT(*ulAfter, *ulBefore + k_ulMostGrowth)
        << "from " << (*ulBefore >> 20) << " MB to " << (*ulAfter >> 20) << " MB";
}

constexpr RoomState_t k_roomStates[] = {
    {"AsItIs", nullptr, nullptr},
    // The stage's white goes over into blue between its radii, across the square.
    {"WithAStageThatFadesToItsRim",
     R"({"type": "set_stage", "path": "STAGE", "html_color": "#0000FF",
         "inner_radius": "1.8", "outer_radius": "2.2"})",
     [](Rgba_t middle) { return middle.r > 60 && middle.b > middle.r + 10; }},
    {"FadedHalfToWhite",
     R"({"type": "fade_to_color", "fade_type": 0, "seconds": 0,
         "red": 1, "green": 1, "blue": 1, "alpha": 0.5})",
     [](Rgba_t middle) {
         return middle.r > 120 && middle.IsNear({middle.r, middle.r, middle.r, 255}, 12);
     }},
};

INSTANTIATE_TEST_SUITE_P(States, DefaultRoom, testing::ValuesIn(k_roomStates),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace
