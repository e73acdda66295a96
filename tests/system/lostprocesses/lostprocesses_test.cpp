// The status app started by a person, and no application: the web helper and the dashboard
// process that it brought up come back when they are killed, and the person's next press of the
// controller's system button opens the dashboard with its page drawn again.

#include "webshell/browser/webhelperprocess.h"

#include "support/headset/headsetpicture.h"
#include "support/laserhand/laserhand.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "tandril/notifications.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace support;
using namespace vr;

namespace {

constexpr char k_pchDashboardKey[] = "system.systemui";
/// Where the dashboard's page, 1280 x 800 pixels, shows its home in its own dark grey.
constexpr OverlayPixel_t k_homeMiddle{640, 310};
constexpr float k_flPageWidth = 1280;
constexpr float k_flPageHeight = 800;
constexpr char k_pchCaptureStarted[] = "Started desktop capture for display";
constexpr char k_pchPageWord[] = "OnMbox_SetDashboardVisibility";
/// How far from where the laser aims, in page pixels, the headset shows its pointer.
constexpr int k_nPointerReach = 16;
constexpr char k_pchCameraWindowKey[] = "Tandril.TrackedCameraPIP";
constexpr float k_flToastWidth = 0.5f; ///< In metres, as the compositor makes it.
constexpr float k_flToastPageWidth = 800;
constexpr float k_flToastPageHeight = 200;
constexpr Rgba_t k_toastPanel{0x1e, 0x22, 0x29, 255}; ///< The pages' raised surface.

/// The dashboard's own colours in the headset: dark greys, a little blue, unlike the black of
/// the room around them.
bool IsDashboardGrey(Rgba_t pixel) {
    return pixel.r < 64 && pixel.g < 64 && pixel.b < 72 && pixel.b > pixel.r;
}

/// The one process of that name; 0 while there is none, or more than one.
uint32_t FindTheOne(std::string_view svName) {
    const std::vector<uint32_t> processes = os::FindProcessesByName(svName);
    return processes.size() == 1 ? processes[0] : 0;
}

enum class EStarter { StatusApp, Application };

class LostProcesses : public WebHelperSystem, public testing::WithParamInterface<EStarter> {
protected:
    void SetUp() override {
        // For the whole system, the server too.
        UseDashboard();
        UseWebHelper();
        WebHelperSystem::SetUp();
        ASSERT_TRUE(m_state.Init());
        if (GetParam() == EStarter::StatusApp) {
            SetVariable("QT_QPA_PLATFORM", "offscreen");
            m_statusPanel.emplace(
                StartProgram({RuntimePath("bin/linux64/statuspanel"), "-nokillprocess"}));
        } else {
            m_application.emplace();
        }
        ASSERT_TRUE(WaitForPieces());
        ASSERT_TRUE(WaitFor([] { return GetDevicePose(k_unRightController).bPoseIsValid; }));
        m_xfHead = GetDevicePose(k_unTrackedDeviceIndex_Hmd).xfDeviceToAbsoluteTracking;
        m_hand.emplace();
    }

    void TearDown() override {
        if (m_statusPanel && !m_statusPanel->HasExited()) {
            m_statusPanel->Signal(os::ESignal::Terminate);
            m_statusPanel->Wait();
        }
        WebHelperSystem::TearDown();
    }

    /// The web helper's dashboard page and the dashboard process are up: the page has told the
    /// compositor that it is hidden, which it does once its mailbox is there (for the nth time
    /// that the compositor heard of the page's visibility), and the dashboard process captures
    /// the desktop (for the nth time).
    [[nodiscard]] bool WaitForPieces(size_t unPageWords = 1, size_t unCaptures = 1) const {
        return WaitFor([&] {
            return FindTheOne("webshell") != 0 && FindTheOne("menushell") != 0 &&
                   CountInLog("scenemixer.txt", k_pchPageWord) >= unPageWords &&
                   CountInLog("menushell.txt", k_pchCaptureStarted) >= unCaptures;
        });
    }

    VROverlayHandle_t Find(std::string_view svKey) {
        const auto pState = m_state.Lock();
        VROverlayHandle_t ulFound = k_ulOverlayHandleInvalid;
        pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, const SystemLayerOverlay_t&) {
            if (pState->GetOverlayKey(ulOverlay) == svKey)
                ulFound = ulOverlay;
        });
        return ulFound;
    }

    size_t CountInLog(const std::string& sLog, std::string_view svText) const {
        const std::string sText = ReadFile(LogPath(sLog));
        size_t unCount = 0;
        for (size_t unAt = sText.find(svText); unAt != std::string::npos;
             unAt = sText.find(svText, unAt + 1))
            ++unCount;
        return unCount;
    }

    /// The system button opens the dashboard, whose page the headset shows; it closes it again,
    /// and the page has told the compositor of both.
    void OpenAndCloseTheDashboard(const std::string& sPicture) {
        const size_t unPageWords = CountInLog("scenemixer.txt", k_pchPageWord);
        ASSERT_TRUE(m_hand->Press("system"));
        ASSERT_NO_FATAL_FAILURE(SeeAndCloseTheDashboard(sPicture, unPageWords));
    }

    /// The system button was pressed: the dashboard opens, its page in the headset, and a second
    /// press closes it; the page has told the compositor of both since it had told it
    /// unPageWords times.
    void SeeAndCloseTheDashboard(const std::string& sPicture, size_t unPageWords) {
        ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
        const VROverlayHandle_t ulPage = Find(k_pchDashboardKey);
        ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulPage); }));
        ASSERT_TRUE(m_hand->WaitUntilDrawn(ulPage));
        const auto vMiddle = m_hand->OnOverlay(ulPage, k_homeMiddle, k_flPageWidth, k_flPageHeight);
        ASSERT_TRUE(vMiddle);
        const HmdVector3_t vInHead =
            Matrix34_TransformPoint(Matrix34_InvertRigid(m_xfHead), *vMiddle);
        const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            return IsDashboardGrey(GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vInHead));
        });
        ASSERT_TRUE(shown);
        std::filesystem::create_directories(BuildPath("screenshots"));
        EXPECT_TRUE(shown->SavePng(BuildPath("screenshots/" + sPicture + ".png")));
        ASSERT_TRUE(m_hand->Press("system"));
        ASSERT_TRUE(WaitFor([] { return !VROverlay()->IsDashboardVisible(); }));
        ASSERT_TRUE(WaitFor(
            [&] { return CountInLog("scenemixer.txt", k_pchPageWord) >= unPageWords + 2; }));
    }

    static void Kill(uint32_t unProcessId) {
        ASSERT_NE(unProcessId, 0u);
        ASSERT_TRUE(os::CProcess::Open(unProcessId)->Signal(os::ESignal::Kill));
        ASSERT_TRUE(WaitFor([&] { return !IsProcessRunning(unProcessId); }));
    }

    /// Kills the one process of that name, and waits for the one that replaces it.
    static void KillAndAwaitAnother(std::string_view svName) {
        const uint32_t unOld = FindTheOne(svName);
        ASSERT_NO_FATAL_FAILURE(Kill(unOld));
        ASSERT_TRUE(WaitFor([&] {
            const uint32_t unNew = FindTheOne(svName);
            return unNew != 0 && unNew != unOld;
        }));
    }

    /// Where the headset shows that point of an overlay, relative to the head; the overlay is
    /// placed in the standing space or on a device.
    std::optional<HmdVector3_t> OnOverlayInHead(VROverlayHandle_t ulOverlay, float flX, float flY) {
        HmdMatrix34_t xfOverlay{};
        TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndexInvalid;
        {
            const auto pState = m_state.Lock();
            const SystemLayerOverlay_t* pOverlay = pState->GetOverlay(ulOverlay);
            if (!pOverlay)
                return std::nullopt;
            xfOverlay = pOverlay->eTransformType == VROverlayTransform_TrackedDeviceRelative
                            ? pOverlay->mTransform
                            : pOverlay->mTransformTarget;
            if (pOverlay->eTransformType == VROverlayTransform_TrackedDeviceRelative)
                unDevice = pOverlay->unTrackedDevice;
        }
        if (unDevice != k_unTrackedDeviceIndexInvalid)
            xfOverlay = GetDevicePose(unDevice).xfDeviceToAbsoluteTracking * xfOverlay;
        return Matrix34_TransformPoint(Matrix34_InvertRigid(m_xfHead) * xfOverlay, {{flX, flY, 0}});
    }

    HmdMatrix34_t m_xfHead = k_identityMatrix34;
    std::optional<CLaserHand> m_hand;
    CSharedBlock<SystemLayerSharedState_t> m_state;
    std::optional<CChildProcess> m_statusPanel;
    std::optional<CSceneApp> m_application;
};

TEST_P(LostProcesses, AKilledWebHelperThenDashboardProcessComeBackAndTheSystemButtonWorks) {
    const std::string sStarter = GetParam() == EStarter::StatusApp ? "statusapp" : "application";
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheDashboard("lostprocesses_" + sStarter));

    const size_t unPageWords = CountInLog("scenemixer.txt", k_pchPageWord);
    ASSERT_NO_FATAL_FAILURE(KillAndAwaitAnother("webshell"));
    ASSERT_TRUE(WaitForPieces(unPageWords + 1));
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheDashboard("lostprocesses_" + sStarter + "_webhelper"));

    ASSERT_NO_FATAL_FAILURE(KillAndAwaitAnother("menushell"));
    ASSERT_TRUE(WaitForPieces(1, 2));
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheDashboard("lostprocesses_" + sStarter + "_dashboard"));
}

// The pictures that a compositor makes itself, such as the laser's pointer, are made again by the
// one that replaces it: the dashboard, never opened before the kill, opens with the pointer on it.
TEST_P(LostProcesses, TheDashboardOpensWithItsPointerAfterTheCompositorIsKilled) {
    ASSERT_TRUE(ReplaceCompositor());
    const std::string sStarter = GetParam() == EStarter::StatusApp ? "statusapp" : "application";
    ASSERT_NO_FATAL_FAILURE(OpenAndCloseTheDashboard("lostprocesses_" + sStarter + "_compositor"));

    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    const VROverlayHandle_t ulPage = Find(k_pchDashboardKey);
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulPage); }));
    ASSERT_TRUE(m_hand->AimAtPixel(ulPage, k_homeMiddle, k_flPageWidth, k_flPageHeight));
    // The pointer is a white ring a few page pixels across, on the page's dark grey, which the
    // beam alone does not light.
    std::vector<HmdVector3_t> around;
    for (int nY = -k_nPointerReach; nY <= k_nPointerReach; ++nY) {
        for (int nX = -k_nPointerReach; nX <= k_nPointerReach; ++nX) {
            const auto vOnPage = m_hand->OnOverlay(
                ulPage,
                {k_homeMiddle.x + static_cast<float>(nX), k_homeMiddle.y + static_cast<float>(nY)},
                k_flPageWidth, k_flPageHeight);
            ASSERT_TRUE(vOnPage);
            around.push_back(Matrix34_TransformPoint(Matrix34_InvertRigid(m_xfHead), *vOnPage));
        }
    }
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return std::ranges::any_of(around, [&](const HmdVector3_t& vInHead) {
            const Rgba_t pixel = GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vInHead);
            return pixel.r > 160 && pixel.g > 160 && pixel.b > 160;
        });
    })) << "the dashboard shows no pointer";
}

/// The same, with the camera's window on the controller that opens the dashboard.
class LostCompositor : public LostProcesses {
protected:
    void SetUp() override {
        SetSetting("camera", "showOnController", true);
        LostProcesses::SetUp();
    }
};

// The compositor's own overlays are taken over by the one that replaces it: the camera's window on
// the controller that opens the dashboard shows the room again.
TEST_P(LostCompositor, TheCameraWindowShowsAgainAfterTheCompositorIsKilled) {
    ASSERT_TRUE(ReplaceCompositor());

    // The simulated camera sees red, green, blue and white quarters; the window shows them, 15 cm
    // wide, beside the controller. The application's left eye is red, so green and blue there
    // are the window's.
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return VROverlay()->IsDashboardVisible(); }));
    const VROverlayHandle_t ulWindow = Find(k_pchCameraWindowKey);
    ASSERT_NE(ulWindow, k_ulOverlayHandleInvalid);
    ASSERT_TRUE(WaitFor([&] { return VROverlay()->IsOverlayVisible(ulWindow); }))
        << "the camera's window stays hidden";
    std::vector<HmdVector3_t> window;
    for (float flY = -0.03f; flY <= 0.03f; flY += 0.01f) {
        for (float flX = -0.06f; flX <= 0.06f; flX += 0.01f) {
            const auto vInHead = OnOverlayInHead(ulWindow, flX, flY);
            ASSERT_TRUE(vInHead);
            window.push_back(*vInHead);
        }
    }
    const auto Shows = [&](const HeadsetPicture_t& picture, Rgba_t color) {
        return std::ranges::any_of(window, [&](const HmdVector3_t& vInHead) {
            return GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vInHead).IsNear(color, 24);
        });
    };
    const auto shown = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return Shows(picture, k_green) && Shows(picture, k_blue);
    });
    std::filesystem::create_directories(BuildPath("screenshots"));
    if (const auto picture = shown ? shown : GetHeadsetPicture())
        picture->SavePng(BuildPath("screenshots/lostprocesses_camerawindow.png"));
    EXPECT_TRUE(shown) << "the camera's picture is not on the controller";
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_TRUE(WaitFor([] { return !VROverlay()->IsDashboardVisible(); }));
}

// An application's notification raises the toast in the compositor that replaced a killed one,
// and the toast page draws it there, below and right of the line of sight.
TEST_P(LostCompositor, TheToastShowsAgainAfterTheCompositorIsKilled) {
    ASSERT_TRUE(ReplaceCompositor());

    VROverlayHandle_t ulOwner = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("test.owner", "Toast Owner", &ulOwner),
              VROverlayError_None);
    VRNotificationId_t unId = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(ulOwner, 5, VRNotificationType_Persistent,
                                                    "Battery low", 0, nullptr, &unId),
              VRNotificationError_None);
    const VROverlayHandle_t ulToast = Find("system.toast");
    ASSERT_NE(ulToast, k_ulOverlayHandleInvalid) << "the toast went with the killed compositor";
    ASSERT_TRUE(WaitFor([&] { return m_state.Lock()->eToastPhase == EToastPhase::Displayed; }));
    const float flMetresPerPixel = k_flToastWidth / k_flToastPageWidth;
    const auto vPanel = OnOverlayInHead(ulToast, (100 - k_flToastPageWidth / 2) * flMetresPerPixel,
                                        (k_flToastPageHeight / 2 - 182) * flMetresPerPixel);
    ASSERT_TRUE(vPanel);
    const auto toast = WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return GetHeadPointPixel(picture, *VRSystem(), Eye_Left, *vPanel).IsNear(k_toastPanel, 6);
    });
    std::filesystem::create_directories(BuildPath("screenshots"));
    if (const auto picture = toast ? toast : GetHeadsetPicture())
        picture->SavePng(BuildPath("screenshots/lostprocesses_toast.png"));
    EXPECT_TRUE(toast) << "the toast's panel is not in the headset";
    EXPECT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
}

/// The same, with the system button pressed while the dashboard's page is away.
class LostPage : public LostProcesses {};

// The web helper that replaces a killed one takes a while to bring up the dashboard's page, and
// the system button pressed in that while, before the page can hear of it, still opens the
// dashboard once the page is there.
TEST_P(LostPage, TheSystemButtonPressedBeforeTheDashboardsPageIsBackOpensIt) {
    const size_t unPageWords = CountInLog("scenemixer.txt", k_pchPageWord);
    ASSERT_NO_FATAL_FAILURE(KillAndAwaitAnother("webshell"));
    ASSERT_TRUE(m_hand->Press("system"));
    ASSERT_NO_FATAL_FAILURE(SeeAndCloseTheDashboard("lostprocesses_pressedearly", unPageWords));
}

INSTANTIATE_TEST_SUITE_P(, LostPage, testing::Values(EStarter::StatusApp),
                         [](const testing::TestParamInfo<EStarter>&) {
                             return "StartedByTheStatusApp";
                         });

INSTANTIATE_TEST_SUITE_P(, LostCompositor, testing::Values(EStarter::Application),
                         [](const testing::TestParamInfo<EStarter>&) {
                             return "StartedByAnApplication";
                         });

INSTANTIATE_TEST_SUITE_P(, LostProcesses,
                         testing::Values(EStarter::StatusApp, EStarter::Application),
                         [](const testing::TestParamInfo<EStarter>& info) {
                             return info.param == EStarter::StatusApp ? "StartedByTheStatusApp"
                                                                      : "StartedByAnApplication";
                         });

} // namespace
