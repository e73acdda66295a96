// The running status app puts the time and the battery on the status display of each controller
// that has one: another client finds the overlays by their keys, on the controllers where their
// displays are, and reads their pixels; the headset shows them. A controller whose display is not
// found has none.

#include "desktopstatuspanel.h"

#include "support/headset/headsetpicture.h"
#include "support/system/serverconnection.h"
#include "support/waitfor.h"
#include "tandril/tandril_api.h"

#include <algorithm>

namespace {

using namespace support;
using namespace vr;

constexpr TrackedDeviceIndex_t k_unLeftController = 1;
constexpr TrackedDeviceIndex_t k_unRightController = 2;
constexpr Rgba_t k_timeWhite{0xff, 0xff, 0xff, 255};

VROverlayHandle_t FindStatusDisplay(TrackedDeviceIndex_t unDevice) {
    const std::string sKey = "kestrum.statuspanel.statusdisplay." + std::to_string(unDevice);
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    VROverlay()->FindOverlay(sKey.c_str(), &ulOverlay);
    return ulOverlay;
}

/// The overlay's picture upright. The status app draws into OpenGL textures, whose first row is
/// the bottom one; the compositor turns them as it samples them.
std::optional<Picture_t> ReadOverlayPicture(VROverlayHandle_t ulOverlay) {
    Picture_t picture;
    if (VROverlay()->GetOverlayImageData(ulOverlay, nullptr, 0, &picture.unWidth,
                                         &picture.unHeight) != VROverlayError_ArrayTooSmall)
        return std::nullopt;
    picture.pixels.resize(size_t{picture.unWidth} * picture.unHeight);
    if (VROverlay()->GetOverlayImageData(
            ulOverlay, picture.pixels.data(), static_cast<uint32_t>(picture.pixels.size() * 4),
            &picture.unWidth, &picture.unHeight) != VROverlayError_None)
        return std::nullopt;
    for (uint32_t unTop = 0, unBottom = picture.unHeight - 1; unTop < unBottom; ++unTop, --unBottom)
        std::swap_ranges(picture.pixels.begin() + size_t{unTop} * picture.unWidth,
                         picture.pixels.begin() + size_t{unTop + 1} * picture.unWidth,
                         picture.pixels.begin() + size_t{unBottom} * picture.unWidth);
    return picture;
}

/// Where the time's white and the battery's green lie on a status display's picture.
struct DisplayLayout_t {
    size_t unWhite = 0, unGreen = 0, unBackground = 0;
    double flWhiteRow = 0, flGreenRow = 0;
    uint32_t unGreenLeft = UINT32_MAX, unGreenRight = 0;

    explicit DisplayLayout_t(const Picture_t& picture) {
        for (uint32_t y = 0; y < picture.unHeight; ++y) {
            for (uint32_t x = 0; x < picture.unWidth; ++x) {
                const Rgba_t pixel = picture.At(x, y);
                if (pixel.IsNear(k_timeWhite, 8)) {
                    ++unWhite;
                    flWhiteRow += y;
                } else if (pixel.IsNear(k_statusPanelDefaultGreen, 8)) {
                    ++unGreen;
                    flGreenRow += y;
                    unGreenLeft = std::min(unGreenLeft, x);
                    unGreenRight = std::max(unGreenRight, x);
                } else if (pixel.IsNear(k_statusPanelBackground, 2)) {
                    ++unBackground;
                }
            }
        }
        flWhiteRow /= std::max<size_t>(unWhite, 1);
        flGreenRow /= std::max<size_t>(unGreen, 1);
    }

    /// Both texts drawn on the display's background, with the time above the battery.
    bool IsDrawn() const {
        return unWhite >= 50 && unGreen >= 50 && unBackground >= 1000 && flWhiteRow < flGreenRow;
    }
    uint32_t GreenWidth() const { return unGreen ? unGreenRight - unGreenLeft + 1 : 0; }
};

class StatusDisplaysOnADesktop : public StatusPanelOnADesktop {
protected:
    void TearDown() override {
        if (m_bClient)
            VR_ShutdownInternal();
        StatusPanelOnADesktop::TearDown();
    }

    void StartClient() {
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        m_bClient = true;
    }

    /// The overlay on that controller's display once it shows, drawn, with its picture.
    std::pair<VROverlayHandle_t, Picture_t> WaitForDrawnDisplay(TrackedDeviceIndex_t unDevice) {
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        std::optional<Picture_t> picture;
        const bool bDrawn = WaitFor([&] {
            ulOverlay = FindStatusDisplay(unDevice);
            return ulOverlay != k_ulOverlayHandleInvalid &&
                   VROverlay()->IsOverlayVisible(ulOverlay) &&
                   (picture = ReadOverlayPicture(ulOverlay)) && DisplayLayout_t(*picture).IsDrawn();
        });
        const DisplayLayout_t layout(picture.value_or(Picture_t{}));
        EXPECT_TRUE(bDrawn) << "device " << unDevice << " shows no drawn status display: overlay "
                            << ulOverlay << ", " << (picture ? picture->unWidth : 0) << "x"
                            << (picture ? picture->unHeight : 0) << " with " << layout.unWhite
                            << " white at row " << layout.flWhiteRow << ", " << layout.unGreen
                            << " green at row " << layout.flGreenRow << " and "
                            << layout.unBackground << " background";
        return {ulOverlay, picture.value_or(Picture_t{})};
    }

    bool m_bClient = false;
};

TEST_F(StatusDisplaysOnADesktop, WirelessAndWiredControllersShowTheirStateAndOneWithoutNone) {
    StartStatusPanel();
    CServerConnection server;
    ASSERT_EQ(server.DebugRequest(k_unLeftController, "wireless off"), "ok");
    ASSERT_EQ(server.DebugRequest(k_unRightController, "battery 0.579"), "ok");
    // Held up before the eyes, its display towards them.
    ASSERT_EQ(server.DebugRequest(k_unRightController, "pose 0.03 1.45 -0.3"), "ok");
    StartClient();

    const auto [ulRight, right] = WaitForDrawnDisplay(k_unRightController);
    const auto [ulLeft, left] = WaitForDrawnDisplay(k_unLeftController);
    SavePicture(right, "statusdisplay_wireless");
    SavePicture(left, "statusdisplay_wired");
    // "Wired" is wider than "58%".
    EXPECT_GT(DisplayLayout_t(left).GreenWidth(), DisplayLayout_t(right).GreenWidth());

    for (const auto& [unDevice, ulOverlay] :
         {std::pair{k_unLeftController, ulLeft}, {k_unRightController, ulRight}}) {
        SCOPED_TRACE(unDevice);
        TrackedDeviceIndex_t unRelativeTo = k_unTrackedDeviceIndexInvalid;
        HmdMatrix34_t xfPlaced{};
        ASSERT_EQ(VROverlay()->GetOverlayTransformTrackedDeviceRelative(ulOverlay, &unRelativeTo,
                                                                        &xfPlaced),
                  VROverlayError_None);
        EXPECT_EQ(unRelativeTo, unDevice);
        const HmdMatrix34_t xfDisplay = VRSystem()->GetMatrix34TrackedDeviceProperty(
            unDevice, Prop_StatusDisplayTransform_Matrix34);
        for (int nRow = 0; nRow < 3; ++nRow)
            for (int nColumn = 0; nColumn < 4; ++nColumn)
                EXPECT_NEAR(xfPlaced.m[nRow][nColumn], xfDisplay.m[nRow][nColumn], 1e-5f);
    }

    // The headset shows the right one's display, the battery's green below the clock's white.
    const auto showsDisplay = [](const HeadsetPicture_t& picture) {
        size_t unGreen = 0, unWhite = 0;
        for (uint32_t y = 0; y < picture.unHeight; ++y)
            for (uint32_t x = 0; x < picture.unWidth / 2; ++x) {
                unGreen += picture.At(x, y).IsNear(k_statusPanelDefaultGreen, 40);
                unWhite += picture.At(x, y).IsNear(k_timeWhite, 30);
            }
        return unGreen >= 20 && unWhite >= 20;
    };
    const std::optional<HeadsetPicture_t> shown = WaitForHeadsetPicture(showsDisplay);
    if (const std::optional<HeadsetPicture_t> last = shown ? shown : GetHeadsetPicture())
        SavePicture(*last, "statusdisplay_headset");
    EXPECT_TRUE(shown) << "the headset does not show the status display";

    // A new charge is drawn anew.
    ASSERT_EQ(server.DebugRequest(k_unRightController, "battery 0.14"), "ok");
    EXPECT_TRUE(WaitFor([&, ulRight = ulRight, &right = right] {
        const std::optional<Picture_t> now = ReadOverlayPicture(ulRight);
        return now && DisplayLayout_t(*now).IsDrawn() && now->pixels != right.pixels;
    })) << "the display still shows the old charge";

    // A controller whose display can no longer be found loses its overlay.
    ASSERT_EQ(server.DebugRequest(k_unLeftController, "status_display off"), "ok");
    EXPECT_TRUE(WaitFor([] { return FindStatusDisplay(k_unLeftController) == 0; }));
    EXPECT_NE(FindStatusDisplay(k_unRightController), k_ulOverlayHandleInvalid);
}

} // namespace
