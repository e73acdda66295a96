// The toast renderer page draws a notification into the compositor's toast overlay, where the
// compositor grows and shrinks it below and right of the line of sight.

#include "system/keyboardpage/headsetpages.h"

#include "support/sceneapp/sceneapp.h"
#include "tandril/notifications.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <algorithm>

using namespace support;
using namespace vr;

namespace {

constexpr float k_flToastWidth = 0.5f; ///< In metres, as the compositor makes it.
constexpr int32_t k_nPageWidth = 800;
constexpr int32_t k_nPageHeight = 200;
constexpr Rgba_t k_panel{0x1e, 0x22, 0x29, 255}; ///< The pages' raised surface.

class ToastPage : public HeadsetPagesSystem {
protected:
    void SetUp() override {
        HeadsetPagesSystem::SetUp();
        // The page titles itself once it holds the compositor's mailbox.
        StartPages("toast_renderer", "Web_Toast_Title");
        ASSERT_EQ(VROverlay()->CreateOverlay("test.owner", "Toast Owner", &m_ulOwner),
                  VROverlayError_None);
        ASSERT_EQ(VROverlay()->FindOverlay("system.toast", &m_ulToast), VROverlayError_None);
        ASSERT_TRUE(m_block.Init());
    }

    /// Whether the owner has heard that event of the notification by now; others are dropped.
    bool OwnerHeard(VRNotificationId_t unId, EVREventType eType) {
        VREvent_t event{};
        while (VROverlay()->PollNextOverlayEvent(m_ulOwner, &event, sizeof(event))) {
            if (event.eType == eType && event.data.notification.unId == unId)
                return true;
        }
        return false;
    }

    /// Where the compositor puts the toast once it has grown, relative to the head; pictures taken
    /// after it show it there.
    HmdMatrix34_t ToastInHead() {
        EXPECT_TRUE(WaitFor([&] { return m_block.Lock()->eToastPhase == EToastPhase::Displayed; }));
        EXPECT_TRUE(GetNextComposedPicture());
        const auto pState = m_block.Lock();
        const SystemLayerOverlay_t* pToast = pState->GetOverlay(m_ulToast);
        EXPECT_NE(pToast, nullptr);
        std::array<TrackedDevicePose_t, 1> head{};
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, head.data(), 1);
        return Matrix34_InvertRigid(head[0].xfDeviceToAbsoluteTracking) *
               (pToast ? pToast->mTransformTarget : HmdMatrix34_t{});
    }

    /// The pixel of the left eye that shows that point of the page.
    static Rgba_t PagePixel(const HeadsetPicture_t& picture, const HmdMatrix34_t& xfToast, float x,
                            float y) {
        const float flMetresPerPixel = k_flToastWidth / k_nPageWidth;
        const HmdVector3_t vInHead =
            Matrix34_TransformPoint(xfToast, {{(x - k_nPageWidth / 2.0f) * flMetresPerPixel,
                                               (k_nPageHeight / 2.0f - y) * flMetresPerPixel, 0}});
        return GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vInHead);
    }

    /// Of the page's words, how many sampled points are lit, row by row from the top.
    static std::vector<int> LitRows(const HeadsetPicture_t& picture, const HmdMatrix34_t& xfToast) {
        std::vector<int> rows;
        for (float y = 20; y < 180; y += 4) {
            int nLit = 0;
            for (float x = 180; x < 540; x += 2) {
                const Rgba_t pixel = PagePixel(picture, xfToast, x, y);
                nLit += pixel.r + pixel.g + pixel.b > 3 * 80;
            }
            rows.push_back(nLit);
        }
        return rows;
    }

    /// The runs of lit rows; a row of a run has more than an eighth of the points of the fullest
    /// row lit.
    static int CountBands(const std::vector<int>& rows) {
        const int nLit = std::ranges::max(rows) / 8;
        int nBands = 0;
        for (size_t i = 0; i < rows.size(); ++i)
            nBands += rows[i] > nLit && (i == 0 || rows[i - 1] <= nLit);
        return nBands;
    }

    VROverlayHandle_t m_ulOwner = k_ulOverlayHandleInvalid;
    VROverlayHandle_t m_ulToast = k_ulOverlayHandleInvalid;
    CSharedBlock<SystemLayerSharedState_t> m_block;
};

TEST_F(ToastPage, ANotificationIsDrawnWhereTheCompositorShowsTheToastAndItsOwnerSeesItComeAndGo) {
    const auto before = GetUncoveredHeadsetPicture();
    ASSERT_TRUE(before);
    VRNotificationId_t unId = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(m_ulOwner, 5, VRNotificationType_Persistent,
                                                    "Battery low\nThe left controller has 10% "
                                                    "left.",
                                                    0, nullptr, &unId),
              VRNotificationError_None);
    ASSERT_TRUE(WaitFor([&] { return OwnerHeard(unId, VREvent_Notification_Shown); }));

    // The panel's plain part below its picture, and the page's transparent corner outside the
    // panel, where what was there before still shows.
    const HmdMatrix34_t xfToast = ToastInHead();
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return PagePixel(shown, xfToast, 100, 182).IsNear(k_panel, 6) &&
               PagePixel(shown, xfToast, 2, 2).IsNear(PagePixel(*before, xfToast, 2, 2), 6);
    });
    Save(picture.value_or(GetHeadsetPicture().value_or(HeadsetPicture_t{})), "toast");
    ASSERT_TRUE(picture) << "the toast's panel is not in the headset";

    // The owner, the header and the text are three lit bands of rows, with dark ones between
    // and around them.
    const std::vector<int> rows = LitRows(*picture, xfToast);
    EXPECT_EQ(CountBands(rows), 3) << ::testing::PrintToString(rows);

    ASSERT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
    EXPECT_TRUE(WaitFor([&] { return OwnerHeard(unId, VREvent_Notification_Hidden); }));
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return PagePixel(shown, xfToast, 100, 182).IsNear(PagePixel(*before, xfToast, 100, 182), 6);
    }));
}

TEST_F(ToastPage, ANotificationsPictureIsDrawnBesideItsOwnerAndText) {
    // Green, as its owner gives it: red, green, blue and alpha bytes.
    const std::vector<uint32_t> pixels(8 * 8, 0xff00ff00);
    const NotificationBitmap_t image{pixels.data(), 8, 8, 4};
    VRNotificationId_t unId = 0;
    ASSERT_EQ(VRNotifications()->CreateNotification(m_ulOwner, 6, VRNotificationType_Persistent,
                                                    "Recording started", 0, &image, &unId),
              VRNotificationError_None);
    ASSERT_TRUE(WaitFor([&] { return OwnerHeard(unId, VREvent_Notification_Shown); }));

    const HmdMatrix34_t xfToast = ToastInHead();
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return PagePixel(shown, xfToast, 98, 100).IsNear(k_green, 12);
    });
    Save(picture.value_or(GetHeadsetPicture().value_or(HeadsetPicture_t{})), "toastpicture");
    ASSERT_TRUE(picture) << "the toast's picture is not in the headset";
    // Without a header, the owner and the text.
    const std::vector<int> rows = LitRows(*picture, xfToast);
    EXPECT_EQ(CountBands(rows), 2) << ::testing::PrintToString(rows);
    ASSERT_EQ(VRNotifications()->RemoveNotification(unId), VRNotificationError_None);
    EXPECT_TRUE(WaitFor([&] { return OwnerHeard(unId, VREvent_Notification_Hidden); }));
}

} // namespace
