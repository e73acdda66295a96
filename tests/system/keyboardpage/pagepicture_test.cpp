// A page that the web helper shows as an overlay is drawn in the compositor's picture, in both
// eyes: its half-transparent pixels lie over the scene as premultiplied colour, and its corner
// stays where the page has it.

#include "headsetpages.h"

#include "support/sceneapp/sceneapp.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"

#include <gtest/gtest.h>

using namespace support;
using namespace vr;

namespace {

constexpr int32_t k_nPageWidth = 1024;
constexpr int32_t k_nPageHeight = 768;
constexpr float k_flPageMetres = 1;
constexpr float k_flPageDistance = 2;
constexpr Rgba_t k_sceneBlue{0, 0, 255, 255};
constexpr Rgba_t k_marker{0, 255, 0, 255};
/// The page's premultiplied (128, 0, 0, 128) over the scene's blue. The compositor blends light,
/// not its sRGB codes: the red keeps its code, and half of the blue's light is 188.
constexpr Rgba_t k_halfRedOverBlue{128, 0, 188, 255};

/// Red at half strength all over, and an opaque marker in its top left corner.
constexpr char k_szHalfRedPage[] = R"html(<!doctype html>
<html><head><meta charset="utf-8"><title>Half red</title></head>
<body style="margin: 0; width: 1024px; height: 768px; background: rgba(255, 0, 0, 0.5)">
<div style="position: absolute; left: 0; top: 0; width: 192px; height: 192px;
            background: #00ff00"></div>
</body></html>)html";

class PagePicture : public HeadsetPagesSystem {
protected:
    PagePicture() { AddTestPage("halfred", k_szHalfRedPage); }

    void SetUp() override {
        HeadsetPagesSystem::SetUp();
        m_app.emplace(std::vector<std::string>{"colors 0 0 255 0 0 255"});
        ASSERT_TRUE(WaitForEyes(k_sceneBlue, k_sceneBlue));
        m_webShell.emplace(StartRunningWebShell());
    }

    /// Where a pixel of the page, counted from its top left, lies ahead of the head.
    static HmdVector3_t PagePoint(float x, float y) {
        const float flMetresPerPixel = k_flPageMetres / k_nPageWidth;
        return {{(x - k_nPageWidth / 2.0f) * flMetresPerPixel,
                 (k_nPageHeight / 2.0f - y) * flMetresPerPixel, -k_flPageDistance}};
    }

    static bool BothEyesShow(const HeadsetPicture_t& picture, const HmdVector3_t& vPoint,
                             Rgba_t expected) {
        return GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vPoint).IsNear(expected, 3) &&
               GetHeadPointPixel(picture, *VRSystem(), Eye_Right, vPoint).IsNear(expected, 3);
    }

    std::optional<CSceneApp> m_app;
};

TEST_F(PagePicture, AHalfTransparentPageLiesPremultipliedOverTheSceneWithItsCornerUpright) {
    CreateTestPageOverlay("halfred", k_nPageWidth, k_nPageHeight);
    ASSERT_TRUE(WaitFor([&] {
        const auto row = FindRow("halfred");
        return row && StringFromBuffer(row->rchTitle) == "Half red";
    }));

    VROverlayHandle_t ulPage = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->FindOverlay("system.webshell.halfred", &ulPage), VROverlayError_None);
    HmdVector2_t vScale{};
    ASSERT_EQ(VROverlay()->GetOverlayMouseScale(ulPage, &vScale), VROverlayError_None);
    EXPECT_EQ(vScale.v[0], float(k_nPageWidth));
    EXPECT_EQ(vScale.v[1], float(k_nPageHeight));

    const HmdMatrix34_t xfAhead = Matrix34_FromTranslation({{0, 0, -k_flPageDistance}});
    for (const EVROverlayError eError :
         {VROverlay()->SetOverlayWidthInMeters(ulPage, k_flPageMetres),
          VROverlay()->SetOverlayTransformTrackedDeviceRelative(ulPage, k_unTrackedDeviceIndex_Hmd,
                                                                &xfAhead),
          VROverlay()->ShowOverlay(ulPage)})
        ASSERT_EQ(eError, VROverlayError_None);

    const HmdVector3_t vMiddle = PagePoint(k_nPageWidth / 2.0f, k_nPageHeight / 2.0f);
    const HmdVector3_t vInMarker = PagePoint(96, 96);
    const HmdVector3_t vBelowMarker = PagePoint(96, k_nPageHeight - 96);
    const HmdVector3_t vBesidePage = PagePoint(-64, k_nPageHeight / 2.0f);
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return BothEyesShow(shown, vMiddle, k_halfRedOverBlue) &&
               BothEyesShow(shown, vInMarker, k_marker);
    });
    if (const auto last = picture ? picture : GetHeadsetPicture())
        Save(*last, "halfred");
    ASSERT_TRUE(picture) << "the middle shows "
                         << ::testing::PrintToString(GetHeadPointPixel(
                                *GetHeadsetPicture(), *VRSystem(), Eye_Left, vMiddle))
                         << ", the marker "
                         << ::testing::PrintToString(GetHeadPointPixel(
                                *GetHeadsetPicture(), *VRSystem(), Eye_Left, vInMarker));
    EXPECT_TRUE(BothEyesShow(*picture, vBelowMarker, k_halfRedOverBlue))
        << "the page is upside down";
    EXPECT_TRUE(BothEyesShow(*picture, vBesidePage, k_sceneBlue));
}

} // namespace
