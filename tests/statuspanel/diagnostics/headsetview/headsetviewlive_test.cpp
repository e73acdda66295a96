// The headset view in the test's own process, on a desktop of its own, mirroring a running
// compositor that shows a Vulkan application's frames: what its window's pixels show, and what
// it keeps open as the mirror changes size and as it hides.
#include "statuspanel/diagnostics/headsetview/headsetviewexwidget.h"
#include "statuspanel/diagnostics/headsetview/headsetviewgeometry.h"
#include "statuspanel/diagnostics/headsetview/headsetviewrenderthread.h"
#include "statuspanel/diagnostics/headsetview/headsetviewwidget.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "support/gpu/virtualdesktop.h"
#include "support/sceneapp/sceneapp.h"
#include "tandril/headsetview.h"
#include "tandril/tandril_api.h"

#include <gtest/gtest.h>

#include <QDir>

#include <optional>

namespace {

using namespace support;

constexpr int k_nTolerance = 12;

class LiveHeadsetView : public StatusPanelSystem {
protected:
    void SetUp() override {
        m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
        SetVariable("QT_QPA_PLATFORM", "xcb");
        StartSystem();
        Application();
        QDir::addSearchPath("icons",
                            QString::fromStdString(RuntimePath("content/statuspanel/icons")));
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        m_app.emplace(Arguments{"api vulkan"});
        // Both eyes, uncropped, as the status app's eye mode 2 sets them.
        vr::VRHeadsetView()->SetHeadsetViewMode(vr::HeadsetViewMode_Both);
        vr::VRHeadsetView()->SetHeadsetViewCropped(false);
        // The view paints in the states that the status checks find.
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        pStatus->StartStatusChecks();
        ASSERT_TRUE(WaitWithEvents([&] {
            return ShouldPaintHeadsetView(pStatus->GetSystemStatus()->GetVRState(), false);
        })) << "the system never became ready";
    }

    void TearDown() override {
        m_pView.reset();
        if (m_app)
            m_app->Quit();
        CQVRController::Instance()->Shutdown(true);
    }

    CQHeadsetViewRenderThread& Thread() const { return *m_pView->GetLiveView()->GetRenderThread(); }

    /// Shows the view at that size and waits for it to present frames.
    void ShowView(int nWidth, int nHeight) {
        m_pView = std::make_unique<CQHeadsetViewWidget>(nullptr);
        m_pView->resize(nWidth, nHeight);
        m_pView->show();
        const uint64_t ulStart = Thread().GetPresentedFrames();
        ASSERT_TRUE(WaitWithEvents([&] { return Thread().GetPresentedFrames() > ulStart + 5; }))
            << "the view presented nothing";
    }

    Picture_t Grab() const { return m_desktop->Grab(uintptr_t(m_pView->winId())); }

    /// Until the view's picture passes the test; the last picture in any case.
    bool WaitForPicture(const std::function<bool(const Picture_t&)>& test, Picture_t& picture) {
        return WaitWithEvents([&] {
            picture = Grab();
            return picture.unWidth != 0 && test(picture);
        });
    }

    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CSceneApp> m_app;
    std::unique_ptr<CQHeadsetViewWidget> m_pView;
};

/// Where the mirror should lie in the view: letterboxed by the mirror size that the compositor
/// renders now.
HeadsetViewRect_t ExpectedPictureRect(const Picture_t& picture) {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    vr::VRHeadsetView()->GetHeadsetViewSize(&unWidth, &unHeight);
    return ComputeLetterbox(int32_t(picture.unWidth), int32_t(picture.unHeight), unWidth, unHeight);
}

/// The left eye's colour on the left of the picture and the right eye's on its right (low down,
/// below the application's pattern), and black in the bands that the letterbox leaves above and
/// below, up to the picture's edge. The compositor centres the eyes in its mirror at their own
/// aspect, so the sides are found in the row.
bool ShowsEyesLetterboxed(const Picture_t& picture, Rgba_t left, Rgba_t right) {
    const HeadsetViewRect_t rect = ExpectedPictureRect(picture);
    if (rect.nHeight <= 4 || rect.nY < 2)
        return false;
    const auto isBlack = [&](int32_t x, int32_t y) {
        return picture.At(uint32_t(x), uint32_t(y)).IsNear(k_black, k_nTolerance);
    };
    const auto isNear = [&](int32_t x, int32_t y, Rgba_t colour) {
        return picture.At(uint32_t(x), uint32_t(y)).IsNear(colour, k_nTolerance);
    };
    const int32_t y = rect.nY + rect.nHeight * 9 / 10;
    int32_t nFirst = 0;
    while (nFirst < int32_t(picture.unWidth) && isBlack(nFirst, y))
        ++nFirst;
    int32_t nLast = int32_t(picture.unWidth) - 1;
    while (nLast > nFirst && isBlack(nLast, y))
        --nLast;
    if (nLast - nFirst < 8)
        return false;
    const int32_t nQuarter = (nLast - nFirst) / 4;
    const int32_t nBottom = rect.nY + rect.nHeight - 1;
    return isNear(nFirst + 1, y, left) && isNear(nFirst + nQuarter, y, left) &&
           isNear(nLast - 1, y, right) && isNear(nLast - nQuarter, y, right) &&
           isNear(nFirst + 2, rect.nY + 1, left) && isBlack(nFirst + 2, rect.nY - 2) &&
           isNear(nFirst + 2, nBottom - 1, left) && isBlack(nFirst + 2, nBottom + 2);
}

TEST_F(LiveHeadsetView, ShowsTheApplicationsEyesLetterboxedAndFollowsTheirChanges) {
    ShowView(400, 300);
    Picture_t picture;
    EXPECT_TRUE(WaitForPicture(
        [](const Picture_t& p) { return ShowsEyesLetterboxed(p, k_red, k_green); }, picture))
        << "left " << picture.At(100, 240) << " right " << picture.At(300, 240);
    SavePicture(picture, "headsetview_live_red_green");

    // A still picture would keep red and green.
    m_app->Send("colors 0 0 255 255 255 0");
    EXPECT_TRUE(WaitForPicture(
        [](const Picture_t& p) { return ShowsEyesLetterboxed(p, k_blue, k_yellow); }, picture))
        << "left " << picture.At(100, 270) << " right " << picture.At(300, 270);

    // The mirror was asked for at twice the widget's size, cut to the headset view's aspect.
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    vr::VRHeadsetView()->GetHeadsetViewSize(&unWidth, &unHeight);
    EXPECT_EQ(MirrorSize_t(unWidth, unHeight),
              ComputeRequestedMirrorSize(400, 300, false,
                                         vr::VRHeadsetView()->GetHeadsetViewAspectRatio()));
}

TEST_F(LiveHeadsetView, KeepsOnlyTheCurrentMirrorsTexturesOpenAndNoneWhileHidden) {
    ShowView(320, 240);
    ASSERT_TRUE(WaitWithEvents([&] { return Thread().GetCachedViewCount() > 0; }));
    for (int nResize = 1; nResize <= 10; ++nResize) {
        m_pView->resize(320 + 24 * nResize, 240 + 16 * nResize);
        const uint64_t ulFrames = Thread().GetPresentedFrames();
        ASSERT_TRUE(WaitWithEvents([&] { return Thread().GetPresentedFrames() > ulFrames + 3; }));
    }
    // The compositor rotates the mirror through a few textures of one size; those of the ten
    // sizes before are gone.
    const uint64_t ulFrames = Thread().GetPresentedFrames();
    ASSERT_TRUE(WaitWithEvents([&] { return Thread().GetPresentedFrames() > ulFrames + 10; }));
    EXPECT_GE(Thread().GetCachedViewCount(), 1u);
    EXPECT_LE(Thread().GetCachedViewCount(), 3u);

    m_pView->hide();
    EXPECT_EQ(Thread().GetCachedViewCount(), 0u);
}

} // namespace
