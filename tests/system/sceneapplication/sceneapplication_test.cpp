/*
 * Starts the system with a scene application and compares what reaches the headset output, the
 * mirror window, the tool's statistics and the shared state with the colours and frame numbers
 * that the application draws. Tests write their settings before they start anything, then poll
 * with WaitFor helpers, since other processes do the work. The parameterised suites run one body
 * over a table of outputs, eye choices or menu items. The fixture's TearDown reads the logs last,
 * so a test whose own expectations held can still fail there.
 */
#include "support/gpu/gpulog.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <gmock/gmock.h>
#include <json/writer.h>

using namespace support;
using namespace vr;

namespace {

/// Every process runs under the validation layer, and no log may hold a finding.
class SceneApplication : public StoppedSystem {
protected:
    // In place before a test's body runs, so a system started there already finds it.
    SceneApplication() { SetSetting("lumetra", "startDashboardFromAppLaunch", false); }

    // The client is shut down before the logs are read, so what its shutdown writes is searched
    // too.
    void TearDown() override {
        VR_ShutdownInternal();
        for (CDirIterator file(LogPath(), "*.txt"); file.Next();) {
            const std::string sLog = ReadFile(LogPath(file.GetName()));
            // find gives npos, the largest size_t, when there is no finding; min turns that into
            // the log's length, from where substr yields an empty string instead of throwing. With
            // a finding at 4200 in a log of 5000 characters, the failure shows the 800 characters
            // from there on.
            const size_t unFinding = std::min(sLog.find("Validation Error"), sLog.size());
            EXPECT_EQ(sLog.substr(unFinding, 1000), "") << file.GetName();
        }
    }

    CGpuLog m_gpuLog;
};

// A row of the output table: the test's name, the value for the driver's "output" setting, and the
// way frames are expected to be taken.
struct Output_t {
    const char* pchName;
    const char* pchOutput;
    // Written inverted to disableAsync, then compared with the compositor's FrameSlotsInUse flag.
    bool bAsynchronous;
};

// GoogleTest finds this by the type of its argument, and PrintToStringParamName makes the test's
// name from what it prints. The names must therefore be unique within a suite and hold just
// letters, digits and underscores.
void PrintTo(const Output_t& output, std::ostream* pStream) {
    *pStream << output.pchName;
}

// WithParamInterface instead of TestWithParam, because SceneApplication already derives from
// testing::Test and a second copy of that base would be ambiguous.
class OnEachOutput : public SceneApplication, public testing::WithParamInterface<Output_t> {};

TEST_P(OnEachOutput, AVulkanApplicationStartsTheCompositorAndItsFramesArriveWholeAndInOrder) {
    SetSetting("driver_null", "output", GetParam().pchOutput);
    SetSetting("driver_null", "showPanel", false);
    SetSetting("system.generated.sceneapp", "disableAsync", !GetParam().bAsynchronous);
    // Stays empty unless the output is a window. Declared before the application, it is destroyed
    // after it.
    std::optional<CVirtualDesktop> desktop;
    // The string_view makes this compare characters; two plain pointers would compare addresses.
    if (GetParam().pchOutput == std::string_view("window"))
        desktop.emplace(static_cast<CPrivateFolders&>(*this));
    // Null tells the waits below that there is no desktop to take the picture from.
    const CVirtualDesktop* pDesktop = desktop ? &*desktop : nullptr;
    StartSystem();

    CSceneApp app;
    const std::optional<HeadsetPicture_t> first = WaitForEyes(k_red, k_green, pDesktop);
    ASSERT_TRUE(first);
    EXPECT_GT(GetScenePixel(*first, 0, k_cornerMark.GetCentreU(), k_cornerMark.GetCentreV()).b,
              200);

    uint32_t unNewest = 0, unChanges = 0;
    // Judges one picture at a time. Numbers may repeat or skip but not go back: 5, 5, 6, 8 after a
    // start at 0 count as three changes.
    const auto isEnough = [&](const HeadsetPicture_t& picture) {
        const std::optional<uint32_t> unNumber = ReadFrameNumber(picture);
        EXPECT_TRUE(unNumber) << "Torn after frame " << unNewest;
        EXPECT_GE(unNumber.value_or(unNewest), unNewest);
        // An empty optional compares less than a number, so a torn picture adds nothing. The
        // comparison has to come before unNewest takes the new number, or no change would be
        // counted.
        unChanges += unNumber > unNewest;
        unNewest = unNumber.value_or(unNewest);
        // A failed expectation ends the wait at once, instead of being repeated for the pictures
        // that follow.
        return HasFailure() || unChanges >= 30;
    };
    ASSERT_TRUE(WaitForHeadsetPicture(isEnough, pDesktop));

    CSharedBlock<CompositorSharedState_t> state;
    ASSERT_TRUE(state.Init());
    EXPECT_EQ(bool(state.Lock()->unStateFlags & CompositorState_FrameSlotsInUse),
              GetParam().bAsynchronous);

    // Asked for after the last picture was read: the application may be ahead of that picture, but
    // no picture can show a frame beyond its count.
    const CSceneApp::Status_t status = app.GetStatus();
    EXPECT_LE(unNewest, status.unFrames);
    EXPECT_EQ(status.eSubmitResult, SceneMixerError_None);
    EXPECT_EQ(app.Quit(), 0);
}

// The empty first argument leaves the suite's name without a prefix. The panel is listed twice,
// once for each way of taking frames.
INSTANTIATE_TEST_SUITE_P(, OnEachOutput,
                         testing::Values(Output_t{"Panel", "panel", true},
                                         Output_t{"SynchronousPanel", "panel", false},
                                         Output_t{"VirtualDisplay", "virtualDisplay", false},
                                         Output_t{"DriverDirect", "driverDirect", false},
                                         Output_t{"Window", "window", false}),
                         testing::PrintToStringParamName());

// A value of the mirrorView setting and the colours it must give. With a single eye, both halves
// have that eye's colour.
struct MirrorView_t {
    const char* pchName;
    int nSetting;
    Rgba_t leftHalf, rightHalf;
};

void PrintTo(const MirrorView_t& view, std::ostream* pStream) {
    *pStream << view.pchName;
}

/// Empty while the window is not shown.
Picture_t GrabMirror(const CVirtualDesktop& desktop) {
    const uintptr_t unWindow = desktop.FindWindow("Legacy Mirror");
    // A window that is not found has the handle 0, which must not reach Grab.
    return unWindow ? desktop.Grab(unWindow) : Picture_t{};
}

// Grabs the window anew on each try and looks at the middle of each half: at 800 x 400 pixels
// these are (200, 200) and (600, 200).
[[nodiscard]] bool WaitForMirror(const CVirtualDesktop& desktop, Rgba_t leftHalf,
                                 Rgba_t rightHalf) {
    return WaitFor([&] {
        const Picture_t mirror = GrabMirror(desktop);
        // Tested first, so that At is not asked for a pixel of an empty picture.
        return !mirror.pixels.empty() &&
               mirror.At(mirror.unWidth / 4, mirror.unHeight / 2).IsNear(leftHalf, 8) &&
               mirror.At(mirror.unWidth * 3 / 4, mirror.unHeight / 2).IsNear(rightHalf, 8);
    });
}

class InTheMirrorWindow : public SceneApplication,
                          public testing::WithParamInterface<MirrorView_t> {};

TEST_P(InTheMirrorWindow, TheChosenEyeIsShownAlsoAfterTheWindowWasHidden) {
    SetSetting("driver_null", "showPanel", false);
    SetSetting("lumetra", "showLegacyMirrorView", true);
    SetSetting("lumetra", "mirrorView", GetParam().nSetting);
    const CVirtualDesktop desktop(*this);
    StartSystem();
    CSceneApp app;
    ASSERT_TRUE(WaitForMirror(desktop, GetParam().leftHalf, GetParam().rightHalf));
    EXPECT_TRUE(WaitForEyes(k_red, k_green));

    // One command for both directions: it hides a shown window and shows a hidden one. The result
    // is the tool's exit code.
    const auto toggle = [] {
        return StartProgram({RuntimePath("bin/linux64/hubctl"), "--compositorcmd",
                             "legacy_mirror_view_toggle"})
            .Wait();
    };
    ASSERT_EQ(toggle(), 0);
    // The window must be seen to go before the second toggle; otherwise the last wait could be met
    // by the window as it was before it was hidden.
    ASSERT_TRUE(WaitFor([&] { return GrabMirror(desktop).pixels.empty(); }));
    ASSERT_EQ(toggle(), 0);
    EXPECT_TRUE(WaitForMirror(desktop, GetParam().leftHalf, GetParam().rightHalf));
}

TEST_F(SceneApplication, TheMirrorsMenuOpensOnARightClickAndTheFramesGoOnWhileItIsOpen) {
    SetSetting("driver_null", "showPanel", false);
    SetSetting("lumetra", "showLegacyMirrorView", true);
    // The left eye alone, hence red in both halves below.
    SetSetting("lumetra", "mirrorView", 2);
    const CVirtualDesktop desktop(*this);
    StartSystem();
    CSceneApp app;
    ASSERT_TRUE(WaitForMirror(desktop, k_red, k_red));

    desktop.Click(desktop.FindWindow("Legacy Mirror"), 3);
    uintptr_t unMenu = 0;
    ASSERT_TRUE(WaitFor([&] { return (unMenu = desktop.FindWindow("Main")) != 0; }));
    // Taken once the menu is open, so the more than ten frames that follow are drawn while it is
    // up.
    const uint32_t unFrame = app.GetStatus().unFrames;
    EXPECT_TRUE(WaitFor([&] { return app.GetStatus().unFrames > unFrame + 10; }));

    constexpr uint32_t k_unReturnKey = 0xff0d;
    desktop.PressKey(unMenu, k_unReturnKey);
    EXPECT_TRUE(WaitFor([&] { return desktop.FindWindow("Main") == 0; }));
    // The same view as before: leaving the menu by this key has not changed the choice of eye.
    EXPECT_TRUE(WaitForMirror(desktop, k_red, k_red));
}

/// An item of the mirror's menu, and what taking it does.
struct MirrorMenuItem_t {
    const char* pchName;
    size_t unPosition; ///< Among the menu's buttons, from the left.
    int nMirrorView;   ///< The setting before.
    // Does its own waiting, as the effect may come after the menu has closed, and returns whether
    // it came.
    std::function<bool(const CVirtualDesktop&)> hasEffect;
};

void PrintTo(const MirrorMenuItem_t& item, std::ostream* pStream) {
    *pStream << item.pchName;
}

/// The middles of the buttons of a menu, from the left: where its row is not the background.
/// None while it is not shown.
std::vector<int16_t> FindMenuButtons(const Picture_t& menu) {
    std::vector<int16_t> middles;
    if (menu.pixels.empty())
        return middles;
    const uint32_t y = menu.unHeight / 2;
    // The row's first pixel stands for the background, so a button must not touch the menu's left
    // edge.
    const Rgba_t background = menu.At(0, y);
    // Each turn takes the run of button pixels that starts at x, which is empty on background.
    // With a button on pixels 10 to 49, the run ends at x = 50 and the middle is (10 + 50) / 2 =
    // 30.
    for (uint32_t x = 0; x < menu.unWidth;) {
        const uint32_t unStart = x;
        while (x < menu.unWidth && !menu.At(x, y).IsNear(background, 2))
            ++x;
        if (x > unStart)
            middles.push_back(static_cast<int16_t>((unStart + x) / 2));
        // Steps over the background pixel that ended the run; without this, x would stay there for
        // good.
        ++x;
    }
    return middles;
}

class InTheMirrorsMenu : public SceneApplication,
                         public testing::WithParamInterface<MirrorMenuItem_t> {};

TEST_P(InTheMirrorsMenu, AnItemThatIsClickedTakesEffect) {
    SetSetting("driver_null", "showPanel", false);
    SetSetting("lumetra", "showLegacyMirrorView", true);
    SetSetting("lumetra", "mirrorView", GetParam().nMirrorView);
    // Wide enough for the whole menu, which is one row of buttons.
    const CVirtualDesktop desktop(*this, 1920, 1080);
    StartSystem();
    CSceneApp app;
    // The rows start from different views, so a picture of whatever colour will do.
    ASSERT_TRUE(WaitFor([&] { return !GrabMirror(desktop).pixels.empty(); }));

    desktop.Click(desktop.FindWindow("Legacy Mirror"), 3);
    uintptr_t unMenu = 0;
    Picture_t menu;
    std::vector<int16_t> buttons;
    // The window can be found before its buttons are drawn, so it is grabbed again until eight are
    // counted. The last try's menu and buttons stay in the outer variables, for the click and for
    // the failure message.
    ASSERT_TRUE(WaitFor([&] {
        unMenu = desktop.FindWindow("Main");
        menu = unMenu ? desktop.Grab(unMenu) : Picture_t{};
        buttons = FindMenuButtons(menu);
        return buttons.size() == 8;
    })) << buttons.size()
        << " buttons";

    constexpr uint8_t k_unLeftButton = 1;
    desktop.ClickAt(unMenu, k_unLeftButton, buttons[GetParam().unPosition],
                    static_cast<int16_t>(menu.unHeight / 2));
    EXPECT_TRUE(WaitFor([&] { return desktop.FindWindow("Main") == 0; }));
    EXPECT_TRUE(GetParam().hasEffect(desktop));
}

// Each eye row starts from a setting other than the one its item chooses, so the mirror has to
// change for hasEffect to hold.
INSTANTIATE_TEST_SUITE_P(
    , InTheMirrorsMenu,
    testing::Values(MirrorMenuItem_t{"BothEyes", 1, 2,
                                     [](const CVirtualDesktop& desktop) {
                                         return WaitForMirror(desktop, k_red, k_green);
                                     }},
                    MirrorMenuItem_t{"LeftEye", 2, 1,
                                     [](const CVirtualDesktop& desktop) {
                                         // From setting 1 the right half has to turn from green to
                                         // red.
                                         return WaitForMirror(desktop, k_red, k_red);
                                     }},
                    MirrorMenuItem_t{"RightEye", 3, 1,
                                     [](const CVirtualDesktop& desktop) {
                                         // Here it is the left half that has to turn, from red to
                                         // green.
                                         return WaitForMirror(desktop, k_green, k_green);
                                     }},
                    MirrorMenuItem_t{"DeveloperMode", 6, 1,
                                     [](const CVirtualDesktop& desktop) {
                                         return WaitFor([&] {
                                             return desktop.FindWindow("Legacy Mirror [Internal]");
                                         });
                                     }},
                    MirrorMenuItem_t{"ExitCompositor", 7, 1,
                                     [](const CVirtualDesktop& desktop) {
                                         return WaitFor(
                                             [&] { return !desktop.FindWindow("Legacy Mirror"); });
                                     }}),
    testing::PrintToStringParamName());

// Setting 1 shows both eyes side by side, 2 the left eye and 3 the right eye across the whole
// window.
INSTANTIATE_TEST_SUITE_P(, InTheMirrorWindow,
                         testing::Values(MirrorView_t{"BothEyes", 1, k_red, k_green},
                                         MirrorView_t{"LeftEye", 2, k_red, k_red},
                                         MirrorView_t{"RightEye", 3, k_green, k_green}),
                         testing::PrintToStringParamName());

TEST_F(SceneApplication, TheCompositorEndsWithoutACrashWhenItsDesktopGoes) {
    SetSetting("driver_null", "showPanel", false);
    SetSetting("lumetra", "showLegacyMirrorView", true);
    // Held by pointer, so that it can be destroyed in the middle of the test while the system runs
    // on.
    auto pDesktop = std::make_unique<CVirtualDesktop>(static_cast<CPrivateFolders&>(*this));
    StartSystem();
    // Started as the test's own child, because the exit code is needed at the end. Its startup is
    // awaited before the scene application comes.
    CChildProcess compositor = StartProgram({RuntimePath("bin/linux64/scenemixer")});
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Startup Complete"));
    CSceneApp app;
    ASSERT_TRUE(WaitForMirror(*pDesktop, k_red, k_green));

    pDesktop.reset();
    // The compositor is to end by itself with a failure code; the log then tells this ending from
    // an exception.
    EXPECT_EQ(compositor.Wait(), EXIT_FAILURE);
    EXPECT_THAT(ReadFile(LogPath("scenemixer.txt")), testing::Not(testing::HasSubstr("Exception")));
}

TEST_F(SceneApplication, OthersCannotSubmitAndTheToolShowsItsStatistics) {
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));

    CSceneApp overlay({"type " + std::to_string(VRApplication_Overlay), "pause"});
    // The overlay application starts paused, so this step is what makes it submit.
    overlay.Send("step");
    EXPECT_EQ(overlay.GetStatus().eSubmitResult, SceneMixerError_IsNotSceneApplication);

    const auto readStats = [] {
        Json::Value all;
        Json_ParseString(StartProgram({RuntimePath("bin/linux64/hubctl"), "--stats"}).ReadAll(),
                         all);
        return all[0];
    };
    ASSERT_TRUE(app.WaitForFrames(20));
    const Json::Value before = readStats();
    ASSERT_EQ(before["operation"], "compositor_stats") << before;
    Json::Value after;
    // Each reading runs the tool again, and both counters must have grown within the same reading.
    EXPECT_TRUE(WaitFor([&] {
        after = readStats();
        return std::ranges::all_of(
            std::array{"frame_presents", "frame_submits"},
            [&](const char* pchKey) { return after[pchKey].asUInt() > before[pchKey].asUInt(); });
    })) << after;
    // A missing key would read as 0, so these also check that the times are reported at all.
    EXPECT_GT(after["average_comp_gpu_time_ms"].asDouble(), 0) << after;
    EXPECT_GT(after["average_application_gpu_time_ms"].asDouble(), 0) << after;
}

TEST_F(SceneApplication, AMirrorTextureShowsTheEyeAndIsCountedForEachClient) {
    StartSystem();
    CSceneApp app({"pattern plain"});
    ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
    CSharedBlock<CompositorSharedState_t> state;
    ASSERT_TRUE(state.Init());
    // Counts the opens of all clients together, as it lives in the shared block.
    const auto count = [&] { return state.Lock()->mirrorTextureOpenCounts[Eye_Right]; };
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    const auto open = [&](EVREye eEye, void*& pView) {
        return SceneMixer()->OpenMirrorTextureD3D11(eEye, pDevice.Get(), &pView);
    };

    void* pView = nullptr;
    // 2 is the first value past the two eyes.
    EXPECT_EQ(open(EVREye(2), pView), SceneMixerError_IndexOutOfRange);
    ASSERT_EQ(open(Eye_Right, pView), SceneMixerError_None);
    EXPECT_TRUE(WaitFor([&] {
        const Picture_t eye =
            ReadPicture(static_cast<gpu::IShaderResourceView*>(pView)->GetTexture());
        return eye.At(eye.unWidth / 2, eye.unHeight / 2).IsNear(k_green, 8);
    }));

    // Another client has it open too.
    ++state.Lock()->mirrorTextureOpenCounts[Eye_Right];
    // This client's open and the one added by hand make 2. The first release leaves 1; the second
    // passes the same view again and must not take away the other client's count.
    SceneMixer()->ReleaseMirrorTextureD3D11(pView);
    SceneMixer()->ReleaseMirrorTextureD3D11(pView);
    EXPECT_EQ(count(), 1u);
    ASSERT_EQ(open(Eye_Right, pView), SceneMixerError_None);
    EXPECT_EQ(count(), 2u);
    // Gives back this client's open without a release, and again leaves the other one's.
    SceneMixer()->ForceReconnect();
    EXPECT_EQ(count(), 1u);
}

} // namespace
