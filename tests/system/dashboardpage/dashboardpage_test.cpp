#include "os/process.h"
#include "support/laserhand/laserhand.h"
#include "support/sceneapp/sceneapp.h"
#include "support/soundserver.h"
#include "tandril/applications.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/files.h"
#include "webshell/browser/webhelperprocess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace support;
using namespace vr;

namespace {

constexpr Rgba_t k_yellow{255, 255, 0, 255};
constexpr Rgba_t k_cyan{0, 255, 255, 255};
constexpr Rgba_t k_magenta{255, 0, 255, 255};
// The shared style's colours: a panel of the home page, and the backdrop behind them.
constexpr Rgba_t k_homePanel{30, 34, 41, 255};
constexpr Rgba_t k_backdrop{21, 24, 29, 255};

// The dashboard's page is 1280 x 800 pixels at 1.5 mm a pixel, its middle 0.2 m below the eyes
// and 1.9 m ahead, where the compositor placed it for the head at rest.
constexpr float k_flMetresPerPixel = 0.0015f;
constexpr float k_flPageWidth = 1280;
constexpr uint32_t k_unPageHeight = 800;

struct PagePoint_t {
    float x, y; ///< Pixels from the page's top left.
};

// What the page's layout puts there.
constexpr PagePoint_t k_homeMiddle{640, 310};   ///< The home page, behind a chosen overlay
constexpr PagePoint_t k_besideChosen{150, 500}; ///< in the empty list of applications
constexpr PagePoint_t k_firstApplication{154, 160};
constexpr PagePoint_t k_volumeDown{818, 111};
constexpr PagePoint_t k_homeTab{124, 710};
constexpr PagePoint_t k_firstOverlayTab{338, 700}; ///< its thumbnail
constexpr PagePoint_t k_restart{899, 433};
constexpr PagePoint_t k_quit{1128, 433};

HmdVector3_t InHead(PagePoint_t point) {
    return {{(point.x - 640) * k_flMetresPerPixel, -0.2f + (400 - point.y) * k_flMetresPerPixel,
             -1.9f}};
}

/// The dashboard's own colours are dark greys, a little blue.
bool IsDashboardGrey(Rgba_t pixel) {
    return pixel.r < 64 && pixel.g < 64 && pixel.b < 72 && pixel.b >= pixel.r;
}

std::vector<Rgba_t> Filled(Rgba_t colour, uint32_t unSide) {
    return std::vector<Rgba_t>(size_t{unSide} * unSide, colour);
}

/// A system on the simulated headset with a scene application, red for the left eye and green
/// for the right, a sound server with one speaker, and the web helper; the test is a client.
class DashboardPage : public WebHelperSystem {
protected:
    void SetUp() override {
        SKIP_FOR(CPrivateSoundServer::FindMissingProgram());
        m_soundServer.emplace(static_cast<CPrivateFolders&>(*this),
                              std::vector<std::string>{"module-null-sink sink_name=speakers"});
        ASSERT_TRUE(m_soundServer->WaitUntilListening());
        WebHelperSystem::SetUp();
        m_app.emplace();
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
        m_webShell.emplace(StartRunningWebShell());
        m_pOverlay = VROverlay();
        ASSERT_NE(m_pOverlay, nullptr);

        // The web helper starts the dashboard's page at once; it takes the mailbox, a group that
        // keeps no message for later, and tells the system layer that it is hidden.
        ASSERT_TRUE(WaitForRow("dashboard"));
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "OnMbox_SetDashboardVisibility"));
        ASSERT_FALSE(m_pOverlay->IsDashboardVisible());
        ASSERT_EQ(m_pOverlay->FindOverlay("system.systemui", &m_ulDashboard), VROverlayError_None);
    }

    void TearDown() override {
        if (m_webShell) {
            EXPECT_EQ(QuitWebShell(*m_webShell), 0);
        }
        WebHelperSystem::TearDown();
    }

    /// Whether both eyes see a colour at that point of the page that passes the test.
    template <typename Test>
    static bool SeesBoth(const HeadsetPicture_t& picture, PagePoint_t point, Test&& test) {
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            if (!test(GetHeadPointPixel(picture, *VRSystem(), eEye, InHead(point))))
                return false;
        }
        return true;
    }

    /// The first picture in which both eyes see the colour test pass at that point of the page.
    template <typename Test>
    std::optional<HeadsetPicture_t> WaitForPage(PagePoint_t point, Test&& test) {
        return WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return SeesBoth(picture, point, test); });
    }

    std::optional<HeadsetPicture_t> WaitForPageColour(PagePoint_t point, Rgba_t colour) {
        return WaitForPage(point, [&](Rgba_t pixel) { return pixel.IsNear(colour, 8); });
    }

    /// A click of the right controller's laser on that point of the dashboard's page. A click
    /// that ends the system may leave the trigger's release unheard.
    void Click(PagePoint_t point, bool bEndsSystem = false) {
        if (!m_hand)
            m_hand.emplace();
        ASSERT_TRUE(m_hand->AimAtPixel(m_ulDashboard, {point.x, point.y}, k_flPageWidth,
                                       static_cast<float>(k_unPageHeight)));
        const bool bPressed = m_hand->Press("trigger");
        EXPECT_TRUE(bPressed || bEndsSystem);
    }

    void SendToSystemLayer(const Json::Value& message) {
        SendTo("scenemixer_systemlayer", message);
    }

    void Keep(const HeadsetPicture_t& picture, const std::string& sName) {
        std::filesystem::create_directories(HEADSET_PICTURES);
        EXPECT_TRUE(picture.SavePng(std::string(HEADSET_PICTURES) + "/" + sName + ".png"));
    }

    /// The events of that type that reached this client since the last call.
    std::vector<VREvent_t> TakeEvents(EVREventType eType) {
        std::vector<VREvent_t> events;
        for (VREvent_t event{}; VRSystem()->PollNextEvent(&event, sizeof(event));) {
            if (event.eType == eType)
                events.push_back(event);
        }
        return events;
    }

    std::optional<CLaserHand> m_hand;
    std::optional<CPrivateSoundServer> m_soundServer;
    std::optional<CSceneApp> m_app;
    std::optional<CChildProcess> m_webShell;
    IVROverlay* m_pOverlay = nullptr;
    VROverlayHandle_t m_ulDashboard = k_ulOverlayHandleInvalid;
};

TEST_F(DashboardPage, ShowingPutsItInBothEyesAndHidingTakesItAway) {
    TakeEvents(VREvent_DashboardActivated);
    m_pOverlay->ShowDashboard(nullptr);
    EXPECT_TRUE(WaitFor([&] { return m_pOverlay->IsDashboardVisible(); }));
    const auto shown = WaitForPage(k_homeMiddle, IsDashboardGrey);
    ASSERT_TRUE(shown);
    Keep(*shown, "dashboard_shown");
    // Above and beside it the scene goes on.
    EXPECT_EQ(GetHeadPointPixel(*shown, *VRSystem(), Eye_Left, {{0, 0.8f, -1.9f}}), k_red);
    EXPECT_EQ(GetHeadPointPixel(*shown, *VRSystem(), Eye_Right, {{0, 0.8f, -1.9f}}), k_green);
    std::vector<VREvent_t> activations;
    EXPECT_TRUE(WaitFor([&] {
        for (const VREvent_t& event : TakeEvents(VREvent_DashboardActivated))
            activations.push_back(event);
        return !activations.empty();
    }));

    // The system layer's hide goes to the page, which takes itself away and says so.
    Json::Value hide;
    hide["type"] = "hide_dashboard";
    hide["reason"] = "test";
    SendToSystemLayer(hide);
    EXPECT_TRUE(WaitFor([&] { return !m_pOverlay->IsDashboardVisible(); }));
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
    EXPECT_TRUE(WaitForPage(k_homeMiddle, [](Rgba_t pixel) { return !IsDashboardGrey(pixel); }));
    EXPECT_EQ(activations.size(), 1u);
}

/// A chosen overlay shows the cursor that it places itself, as a desktop does where the physical
/// mouse is: at the position that it gives, in its mouse's units with y up, and nowhere once the
/// position is cleared.
TEST_F(DashboardPage, AChosenOverlayShowsTheCursorWhereItPutsIt) {
    constexpr uint32_t k_unSide = 64;
    VROverlayHandle_t ulMain = 0, ulThumbnail = 0, ulCursor = 0;
    ASSERT_EQ(m_pOverlay->CreateDashboardOverlay("test.tab", "Test Tab", &ulMain, &ulThumbnail),
              VROverlayError_None);
    ASSERT_EQ(
        m_pOverlay->SetOverlayRaw(ulMain, Filled(k_yellow, k_unSide).data(), k_unSide, k_unSide, 4),
        VROverlayError_None);
    ASSERT_EQ(m_pOverlay->CreateOverlay("test.cursor", "Cursor", &ulCursor), VROverlayError_None);
    ASSERT_EQ(m_pOverlay->SetOverlayRaw(ulCursor, Filled(k_magenta, 8).data(), 8, 8, 4),
              VROverlayError_None);
    ASSERT_EQ(m_pOverlay->SetOverlayWidthInMeters(ulCursor, 0.1f), VROverlayError_None);
    constexpr HmdVector2_t k_vHotspot{{0.5f, 0.5f}};
    ASSERT_EQ(m_pOverlay->SetOverlayTransformCursor(ulCursor, &k_vHotspot), VROverlayError_None);
    ASSERT_EQ(m_pOverlay->SetOverlayCursor(ulMain, ulCursor), VROverlayError_None);
    m_pOverlay->ShowDashboard("test.tab");
    ASSERT_TRUE(WaitForPageColour(k_homeMiddle, k_yellow));

    // The overlay's middle, for a mouse of one unit each way.
    constexpr HmdVector2_t k_vMiddle{{0.5f, 0.5f}};
    ASSERT_EQ(m_pOverlay->SetOverlayCursorPositionOverride(ulMain, &k_vMiddle),
              VROverlayError_None);
    const auto shown = WaitForPageColour(k_homeMiddle, k_magenta);
    ASSERT_TRUE(shown);
    Keep(*shown, "dashboard_chosen_overlay_cursor");
    ASSERT_EQ(m_pOverlay->ClearOverlayCursorPositionOverride(ulMain), VROverlayError_None);
    EXPECT_TRUE(WaitForPageColour(k_homeMiddle, k_yellow));
}

TEST_F(DashboardPage, ADashboardOverlayIsATabWithItsThumbnailAndIsDrawnWhenChosen) {
    constexpr uint32_t k_unSide = 64;
    VROverlayHandle_t ulMain = 0, ulThumbnail = 0;
    ASSERT_EQ(m_pOverlay->CreateDashboardOverlay("test.tab", "Test Tab", &ulMain, &ulThumbnail),
              VROverlayError_None);
    ASSERT_EQ(
        m_pOverlay->SetOverlayRaw(ulMain, Filled(k_yellow, k_unSide).data(), k_unSide, k_unSide, 4),
        VROverlayError_None);
    ASSERT_EQ(m_pOverlay->SetOverlayRaw(ulThumbnail, Filled(k_cyan, k_unSide).data(), k_unSide,
                                        k_unSide, 4),
              VROverlayError_None);

    m_pOverlay->ShowDashboard(nullptr);
    const auto tabbed = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return SeesBoth(picture, k_firstOverlayTab,
                        [](Rgba_t pixel) { return pixel.IsNear(k_cyan, 8); }) &&
               SeesBoth(picture, k_homeMiddle, IsDashboardGrey);
    });
    ASSERT_TRUE(tabbed);
    Keep(*tabbed, "dashboard_tab");

    // Asked for by its key, the overlay is drawn in front of the home page, whose panels make way
    // for the backdrop around it; the home tab brings them back.
    EXPECT_TRUE(WaitForPageColour(k_besideChosen, k_homePanel));
    m_pOverlay->ShowDashboard("test.tab");
    const auto chosen = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return SeesBoth(picture, k_homeMiddle,
                        [](Rgba_t pixel) { return pixel.IsNear(k_yellow, 8); }) &&
               SeesBoth(picture, k_besideChosen,
                        [](Rgba_t pixel) { return pixel.IsNear(k_backdrop, 2); });
    });
    ASSERT_TRUE(chosen);
    Keep(*chosen, "dashboard_chosen_overlay");
    Click(k_homeTab);
    EXPECT_TRUE(WaitForPage(k_homeMiddle, IsDashboardGrey));

    // A client's switch of the shown dashboard reaches the page, which chooses as its tabs do.
    auto* pInternal = static_cast<IVROverlayInternal*>(
        VR_GetGenericInterface(IVROverlayInternal_Version, nullptr));
    ASSERT_NE(pInternal, nullptr);
    ASSERT_EQ(pInternal->SwitchDashboardOverlay("test", "test.tab"), VROverlayError_None);
    EXPECT_TRUE(WaitForPageColour(k_homeMiddle, k_yellow));
    ASSERT_EQ(pInternal->SwitchDashboardOverlay("test", nullptr), VROverlayError_None);
    EXPECT_TRUE(WaitForPage(k_homeMiddle, IsDashboardGrey));

    // Clicked, the tab chooses it too; destroyed, it leaves the dashboard at home.
    Click(k_firstOverlayTab);
    EXPECT_TRUE(WaitForPageColour(k_homeMiddle, k_yellow));
    ASSERT_EQ(m_pOverlay->DestroyOverlay(ulMain), VROverlayError_None);
    EXPECT_TRUE(WaitForPage(k_homeMiddle, IsDashboardGrey));
    EXPECT_TRUE(WaitForPage(k_firstOverlayTab, [](Rgba_t pixel) { return pixel != k_cyan; }));
}

TEST_F(DashboardPage, ItStartsAListedApplicationAndSetsTheVolume) {
    // An application that leaves a mark when it starts, with a picture that the page shows.
    const std::string sMark = TempPath("started");
    WriteFile(TempPath("mark.sh"), "#!/bin/sh\necho started > " + sMark + "\n");
    std::filesystem::permissions(TempPath("mark.sh"), std::filesystem::perms::owner_all);
    WriteFile(TempPath("mark.svg"), R"(<svg xmlns="http://www.w3.org/2000/svg" width="320"
        height="180"><rect width="320" height="180" fill="#ff00ff"/></svg>)");
    WriteFile(TempPath("mark.vrmanifest"), R"({"applications": [{"app_key": "test.mark",
        "launch_type": "binary", "binary_path_windows": "mark.sh", "image_path": "mark.svg",
        "strings": {"en_us": {"name": "Mark"}}}]})");
    ASSERT_EQ(VRApplications()->AddApplicationManifest(TempPath("mark.vrmanifest").c_str(), true),
              VRApplicationError_None);

    m_pOverlay->ShowDashboard(nullptr);
    const auto listed = WaitForPageColour(k_firstApplication, k_magenta);
    ASSERT_TRUE(listed);
    Keep(*listed, "dashboard_applications");
    Click(k_firstApplication);
    EXPECT_TRUE(WaitFor([&] { return FileExists(sMark); }));

    const CVRAudioDevices audio;
    ASSERT_TRUE(WaitFor([&] { return audio.GetDefaultVolume(EAudioFlow::Playback) == 1.0f; }));
    Click(k_volumeDown);
    EXPECT_TRUE(WaitFor([&] {
        return std::abs(audio.GetDefaultVolume(EAudioFlow::Playback) - 0.9f) < 0.01f;
    })) << audio.GetDefaultVolume(EAudioFlow::Playback);
}

// The test's scene application, which ignores the quit event, is left to the server.
TEST_F(DashboardPage, QuitEndsTheServerTheCompositorAndTheWebHelper) {
    m_pOverlay->ShowDashboard(nullptr);
    ASSERT_TRUE(WaitForPage(k_homeMiddle, IsDashboardGrey));
    Click(k_quit, true);
    EXPECT_EQ(m_webShell->Wait(), 0);
    EXPECT_EQ(CountInWebShellLog("Clean Exit"), 1u);
    EXPECT_TRUE(GetRunningWebProcesses(m_webShell->Id()).empty());
    m_webShell.reset();
    EXPECT_EQ(WaitForServerExit(), 0);
    EXPECT_TRUE(WaitFor([] { return os::FindProcessesByName("scenemixer").empty(); }));
    EXPECT_TRUE(os::FindProcessesByName("trackhub").empty());
}

TEST_F(DashboardPage, RestartBringsTheServerBackAsANewProcess) {
    const uint32_t unFirstServer = ServerProcess().Id();
    m_pOverlay->ShowDashboard(nullptr);
    ASSERT_TRUE(WaitForPage(k_homeMiddle, IsDashboardGrey));
    Click(k_restart, true);
    EXPECT_EQ(m_webShell->Wait(), 0);
    m_webShell.reset();
    EXPECT_EQ(WaitForServerExit(), 0);

    std::vector<uint32_t> servers;
    ASSERT_TRUE(WaitFor([&] {
        servers = os::FindProcessesByName("trackhub");
        return !servers.empty();
    }));
    EXPECT_THAT(servers, testing::Not(testing::Contains(unFirstServer)));
    EXPECT_EQ(CServerConnection().Connect(VRApplication_Utility), VRInitError_None);
}

} // namespace
