#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrtranslator.h"
#include "statuspanel/overlay/controllerstatusoverlay.h"
#include "statuspanel/overlay/controllerstatusoverlays.h"
#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/overlay/overlaybridge.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/gpu/virtualdesktop.h"
#include "support/headset/headsetpicture.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/laser.h"
#include "tandril/internal/inputinternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iostream>
#include <memory>

namespace {

using namespace support;
using namespace vr;

constexpr float k_flWarningWidthMeters = 0.4f;

/// The status app on a running system of its own, with a desktop for its OpenGL context.
class HeadsetOverlay : public StatusPanelSystem {
protected:
    HeadsetOverlay() : m_desktop(*this) {
        SetVariable("QT_QPA_PLATFORM", "xcb");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    }

    void SetUp() override {
        StartSystem();
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nomaster"}));
        ASSERT_NE(CQVRController::Instance()->GetOpenGLContext(), nullptr);
    }

    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

private:
    CVirtualDesktop m_desktop;
};

/// The frame time's green as the compositor shows it, also where thin strokes blend it with the
/// panel's white: the lens's colour fringes at the panel's edges lack red as well as blue, the
/// text does not.
bool IsFrameTimeGreen(Rgba_t pixel) {
    return pixel.g > 120 && pixel.r > 70 && pixel.r < pixel.g - 10 && pixel.b < pixel.g - 40;
}
bool IsFrameTimeYellow(Rgba_t pixel) {
    return pixel.r > 170 && pixel.g > 140 && pixel.r > pixel.g && pixel.b < pixel.g - 50;
}
bool IsFrameTimeRed(Rgba_t pixel) {
    return pixel.r > 130 && pixel.g < pixel.r - 60 && pixel.b < pixel.r - 60;
}
bool IsPanel(Rgba_t pixel) {
    return pixel.r > 180 && pixel.g > 180 && pixel.b > 180;
}
/// The summary's grey, darker than the panel.
bool IsSummaryGrey(Rgba_t pixel) {
    return pixel.r > 110 && pixel.r < 170 && std::abs(pixel.r - pixel.g) < 15 &&
           std::abs(pixel.g - pixel.b) < 15;
}
/// The graph's bars, one for each frame whose timing the compositor gave: before the first they
/// are not there.
bool IsBar(Rgba_t pixel) {
    return pixel.b > 150 && pixel.r < 110 && pixel.g > 90 && pixel.g < pixel.b - 30;
}

/// The colours in which the summary writes the frame time, by how it stands to the budget.
enum EFrameTimeColor { FrameTimeColor_Green, FrameTimeColor_Yellow, FrameTimeColor_Red };
constexpr struct {
    const char* pchFont;
    bool (*pfnShows)(Rgba_t);
} k_frameTimeColors[] = {
    {"#81b818", IsFrameTimeGreen},
    {"#f4d330", IsFrameTimeYellow},
    {"#c80a0a", IsFrameTimeRed},
};

/// The colour of the frame time that the summary shows; nothing while it shows none taken from the
/// compositor's timing, which reads 0.0.
std::optional<EFrameTimeColor> ReadFrameTimeColor(const QString& sSummary) {
    static const QRegularExpression k_frameTime(
        "<font color=(#[0-9a-f]{6})>([0-9]+\\.[0-9])</font> <font color=#999999>of ");
    const QRegularExpressionMatch match = k_frameTime.match(sSummary);
    if (!match.hasMatch() || match.captured(2).toFloat() <= 0)
        return std::nullopt;
    for (size_t i = 0; i < std::size(k_frameTimeColors); ++i) {
        if (match.captured(1) == k_frameTimeColors[i].pchFont)
            return EFrameTimeColor(i);
    }
    return std::nullopt;
}

/// The middle of what the test looks for on the warning's overlay, from 0 to 1 with the origin at
/// its top left.
struct Centroid_t {
    void Add(float flU, float flV) {
        flSumU += flU;
        flSumV += flV;
        ++nCount;
    }
    float U() const { return flSumU / static_cast<float>(nCount); }
    float V() const { return flSumV / static_cast<float>(nCount); }

    float flSumU = 0, flSumV = 0;
    int nCount = 0;
};

struct WarningOnPicture_t {
    std::array<Centroid_t, std::size(k_frameTimeColors)> frameTime;
    Centroid_t grey;
    Centroid_t panel;
    Centroid_t bars;

    /// Below the graph's bars the frame time shows in that colour more than in the others: a
    /// picture upside down never shows them so.
    bool ShowsFrameTimeIn(EFrameTimeColor eColor) const {
        const Centroid_t& shown = frameTime[eColor];
        const bool bMost = std::ranges::all_of(
            frameTime, [&](const Centroid_t& other) { return other.nCount <= shown.nCount; });
        return shown.nCount >= 10 && bars.nCount >= 500 && bMost && shown.V() > bars.V() + 0.1f;
    }
};
std::ostream& operator<<(std::ostream& stream, const WarningOnPicture_t& found) {
    for (size_t i = 0; i < found.frameTime.size(); ++i)
        stream << k_frameTimeColors[i].pchFont << " " << found.frameTime[i].nCount << " at "
               << found.frameTime[i].U() << ", " << found.frameTime[i].V() << "; ";
    return stream << "grey " << found.grey.nCount << " at " << found.grey.U() << "; bars "
                  << found.bars.nCount << " at " << found.bars.V() << "; panel "
                  << found.panel.nCount << " at " << found.panel.V();
}

/// Samples the left eye over the warning's overlay, placed as the status app places it. The
/// lens's colour fringes along the overlay's edges, blue at its top and red at its bottom, are
/// left out.
WarningOnPicture_t FindWarning(const HeadsetPicture_t& picture, float flHeightMeters) {
    const float flCos = std::cos(0.5235983f), flSin = std::sin(0.5235983f);
    const HmdMatrix34_t xfHeadFromOverlay{
        {{1, 0, 0, 0}, {0, flCos, flSin, -0.4f}, {0, -flSin, flCos, -0.65f}}};
    constexpr int k_nColumns = 320, k_nRows = 240;
    constexpr float k_flMarginU = 0.04f, k_flMarginV = 0.06f;
    WarningOnPicture_t found;
    for (int nRow = 0; nRow < k_nRows; ++nRow) {
        for (int nColumn = 0; nColumn < k_nColumns; ++nColumn) {
            const float flU = std::lerp(k_flMarginU, 1 - k_flMarginU,
                                        (nColumn + 0.5f) / static_cast<float>(k_nColumns));
            const float flV = std::lerp(k_flMarginV, 1 - k_flMarginV,
                                        (nRow + 0.5f) / static_cast<float>(k_nRows));
            const HmdVector3_t vOnOverlay{
                {(flU - 0.5f) * k_flWarningWidthMeters, (0.5f - flV) * flHeightMeters, 0}};
            const HmdVector3_t vInHead = Matrix34_TransformPoint(xfHeadFromOverlay, vOnOverlay);
            const Rgba_t pixel = GetHeadPointPixel(picture, *VRSystem(), Eye_Left, vInHead);
            const auto itColor = std::ranges::find_if(
                k_frameTimeColors, [&](const auto& color) { return color.pfnShows(pixel); });
            if (itColor != std::end(k_frameTimeColors))
                found.frameTime[itColor - std::begin(k_frameTimeColors)].Add(flU, flV);
            else if (IsBar(pixel))
                found.bars.Add(flU, flV);
            else if (IsSummaryGrey(pixel))
                found.grey.Add(flU, flV);
            else if (IsPanel(pixel))
                found.panel.Add(flU, flV);
        }
    }
    return found;
}

/// The warning, refreshed as the status app refreshes it once started, with a summary large enough
/// to find on the picture.
class RefreshedWarning {
public:
    RefreshedWarning() {
        QObject::connect(&m_refresh, &QTimer::timeout, [this] { m_warning.Update(); });
    }

    CQStatusPanelHeadsetWarning& Get() { return m_warning; }
    void Start() { m_refresh.start(CQStatusPanelHeadsetWarning::k_nRefreshIntervalMs); }
    std::optional<EFrameTimeColor> ReadShown() const {
        return ReadFrameTimeColor(m_warning.GetSummaryText());
    }
    std::string Summary() const { return m_warning.GetSummaryText().toStdString(); }

    /// A headset picture on which the warning shows the frame time that it last read, in that
    /// time's colour beneath the bars, and what the condition asks besides; found is what the
    /// last picture looked at showed.
    std::optional<HeadsetPicture_t>
    WaitForPicture(const std::function<bool(EFrameTimeColor, const WarningOnPicture_t&)>& condition,
                   WarningOnPicture_t& found) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& candidate) {
            QCoreApplication::processEvents();
            const std::optional<EFrameTimeColor> shown = ReadShown();
            found = FindWarning(candidate, HeightMeters());
            return shown && found.ShowsFrameTimeIn(*shown) && condition(*shown, found);
        });
    }

    /// The bridge takes the dialog's size, so the overlay's height follows the dialog's.
    float HeightMeters() const {
        return k_flWarningWidthMeters * static_cast<float>(m_warning.height()) /
               static_cast<float>(m_warning.width());
    }

private:
    /// Styles the summary before the warning is made, with the status app's own sheets, which
    /// give it its size.
    struct SummaryStyle_t {
        SummaryStyle_t() {
            QDir::addSearchPath(
                QStringLiteral("stylesheets"),
                QString::fromStdString(support::RuntimePath("content/statuspanel/stylesheets")));
            qApp->setStyleSheet(GetDesktopStylesheet(true));
        }
    } m_style;
    CQStatusPanelHeadsetWarning m_warning;
    QTimer m_refresh;
};

/// The lens's colour fringes would split the yellow of a frame time between the budget and twice
/// it into red and green strokes: here its distortion is the same for all colours.
class AchromaticHeadsetOverlay : public HeadsetOverlay {
protected:
    AchromaticHeadsetOverlay() { SetSetting("lumetra", "enableAchromaticDistortion", true); }
};

TEST_F(AchromaticHeadsetOverlay, TheWarningShowsTheCompositorsFrameTimeInTheColourOfItsBudget) {
    SetSetting("perfcheck", "perfGraphInHMD", true);
    RefreshedWarning refreshed;
    CQStatusPanelHeadsetWarning& warning = refreshed.Get();
    ASSERT_TRUE(WaitWithEvents([&] { return warning.Update(); }));
    ASSERT_NE(warning.GetBridge(), nullptr);
    const VROverlayHandle_t ulOverlay = warning.GetBridge()->GetOverlayHandle();

    char rchKey[128] = {};
    VROverlay()->GetOverlayKey(ulOverlay, rchKey, sizeof(rchKey), nullptr);
    EXPECT_STREQ(rchKey, CQStatusPanelHeadsetWarning::k_pchOverlayKey);
    float flWidth = 0;
    EXPECT_EQ(VROverlay()->GetOverlayWidthInMeters(ulOverlay, &flWidth), VROverlayError_None);
    EXPECT_FLOAT_EQ(flWidth, k_flWarningWidthMeters);
    EXPECT_TRUE(VROverlay()->IsOverlayVisible(ulOverlay));

    // Until the compositor's first frame timing arrives the summary shows 0.0, green but no frame
    // time at all, and the graph shows no bars.
    refreshed.Start();
    ASSERT_TRUE(WaitWithEvents([&] { return refreshed.ReadShown().has_value(); }))
        << refreshed.Summary();
    EXPECT_TRUE(warning.GetSummaryText().contains("of 11.1 ms (90 Hz)")) << refreshed.Summary();

    // Whichever colour the compositor's frames earn on this machine, the picture shows the frame
    // time in it beneath the bars of those frames, and the budget in grey after it. The scene
    // fills the framebuffer's width from its top, its aspect kept.
    WarningOnPicture_t found;
    const std::optional<HeadsetPicture_t> picture = refreshed.WaitForPicture(
        [](EFrameTimeColor eShown, const WarningOnPicture_t& onPicture) {
            return onPicture.grey.nCount >= 10 && onPicture.panel.nCount >= 100 &&
                   onPicture.panel.V() < 0.4f &&
                   onPicture.frameTime[eShown].U() < onPicture.grey.U();
        },
        found);
    if (const std::optional<HeadsetPicture_t> last = GetHeadsetPicture()) {
        EXPECT_TRUE(SavePicture(picture.value_or(*last), "headset_warning"));
    }
    ASSERT_TRUE(picture) << refreshed.Summary() << ": " << found;
    RecordProperty("summary", refreshed.Summary());
}

// The warning is the status app's own overlay, whose picture it hands over at each refresh: the
// compositor that replaces a killed one shows it, with the frame time of its own frames.
TEST_F(AchromaticHeadsetOverlay, TheWarningShowsAgainInTheCompositorThatReplacesAKilledOne) {
    SetSetting("perfcheck", "perfGraphInHMD", true);
    RefreshedWarning refreshed;
    ASSERT_TRUE(WaitWithEvents([&] { return refreshed.Get().Update(); }));
    refreshed.Start();
    ASSERT_TRUE(WaitWithEvents([&] { return refreshed.ReadShown().has_value(); }))
        << refreshed.Summary();

    // The status app starts the next compositor as it handles its events.
    const uint32_t unKilled = KillCompositor();
    ASSERT_NE(unKilled, 0u);
    ASSERT_TRUE(WaitWithEvents([&] { return IsCompositorReplaced(unKilled); }));

    WarningOnPicture_t found;
    const std::optional<HeadsetPicture_t> picture = refreshed.WaitForPicture(
        [](EFrameTimeColor, const WarningOnPicture_t& onPicture) {
            return onPicture.panel.nCount >= 100;
        },
        found);
    if (const std::optional<HeadsetPicture_t> last = GetHeadsetPicture()) {
        EXPECT_TRUE(SavePicture(picture.value_or(*last), "headset_warning_replaced"));
    }
    ASSERT_TRUE(picture) << refreshed.Summary() << ": " << found;
}

/// A small panel at 90 Hz whose system layer is no larger than an eye's image, which the
/// software GPU of a machine that is not crowded draws within the 11.1 ms budget. There the
/// summary's strokes are a pixel or two wide, so the lens's colour fringes would leave no colour
/// of their own: its distortion is the same for all colours.
class SmallHeadsetOverlay : public AchromaticHeadsetOverlay {
protected:
    SmallHeadsetOverlay() {
        SetSetting("driver_null", "displayWidth", 320);
        SetSetting("driver_null", "displayHeight", 180);
        SetSetting("lumetra", "systemLayerWidth", 160);
        SetSetting("lumetra", "systemLayerHeight", 180);
    }
};

TEST_F(SmallHeadsetOverlay, WithinItsBudgetTheFrameTimeShowsGreen) {
    SetSetting("perfcheck", "perfGraphInHMD", true);
    RefreshedWarning refreshed;
    ASSERT_TRUE(WaitWithEvents([&] { return refreshed.Get().Update(); }));
    refreshed.Start();
    const auto isWithinBudget = [&] { return refreshed.ReadShown() == FrameTimeColor_Green; };
    if (!WaitWithEvents(isWithinBudget)) {
        if (const std::optional<HeadsetPicture_t> last = GetHeadsetPicture()) {
            EXPECT_TRUE(SavePicture(*last, "headset_warning_small_over_budget"));
        }
        GTEST_SKIP() << "the compositor keeps over its budget on this machine: "
                     << refreshed.Summary();
    }
    EXPECT_TRUE(refreshed.Get().GetSummaryText().contains("of 11.1 ms (90 Hz)"));

    // The picture may still show the frame time of a moment over the budget.
    WarningOnPicture_t found;
    const std::optional<HeadsetPicture_t> picture =
        WaitForHeadsetPicture([&](const HeadsetPicture_t& candidate) {
            QCoreApplication::processEvents();
            found = FindWarning(candidate, refreshed.HeightMeters());
            return found.ShowsFrameTimeIn(FrameTimeColor_Green);
        });
    if (const std::optional<HeadsetPicture_t> last = GetHeadsetPicture()) {
        EXPECT_TRUE(SavePicture(picture.value_or(*last), "headset_warning_within_budget"));
    }
    if (!picture && !isWithinBudget()) {
        GTEST_SKIP() << "the compositor went over its budget again: " << refreshed.Summary();
    }
    ASSERT_TRUE(picture) << refreshed.Summary() << ": " << found;
}

TEST_F(HeadsetOverlay, SwitchingTheWarningOffAndOnAgainReusesItsOverlay) {
    SetSetting("perfcheck", "perfGraphInHMD", true);
    CQStatusPanelHeadsetWarning warning;
    ASSERT_TRUE(WaitWithEvents([&] { return warning.Update(); }));
    const VROverlayHandle_t ulOverlay = warning.GetBridge()->GetOverlayHandle();
    ASSERT_NE(ulOverlay, k_ulOverlayHandleInvalid);

    SetSetting("perfcheck", "perfGraphInHMD", false);
    ASSERT_TRUE(WaitWithEvents([&] { return !warning.Update(); }));
    EXPECT_FALSE(VROverlay()->IsOverlayVisible(ulOverlay));

    SetSetting("perfcheck", "perfGraphInHMD", true);
    ASSERT_TRUE(WaitWithEvents([&] { return warning.Update(); }));
    EXPECT_EQ(warning.GetBridge()->GetOverlayHandle(), ulOverlay);
    EXPECT_TRUE(VROverlay()->IsOverlayVisible(ulOverlay));
    EXPECT_EQ(warning.GetShowCount(), 2);
}

TEST_F(HeadsetOverlay, AnOverlayOfAnUnknownKindIsNotMadeAndTheLogSaysWhy) {
    const CLogCapture log;
    QWidget widget;
    CQVROverlayBridge bridge;
    EXPECT_FALSE(bridge.Initialize(&widget, "test.unknown", "Unknown", 2, true, nullptr));
    EXPECT_EQ(bridge.GetOverlayHandle(), k_ulOverlayHandleInvalid);
    EXPECT_TRUE(log.Contains(
        "Error when creating overlay test.unknown (Unknown): VROverlayError_InvalidParameter"))
        << log.Text();
    VROverlayHandle_t ulFound = k_ulOverlayHandleInvalid;
    EXPECT_NE(VROverlay()->FindOverlay("test.unknown", &ulFound), VROverlayError_None);
}

/// A widget of two buttons, one above the other, and which of them was clicked.
struct TwoButtons_t {
    TwoButtons_t() {
        pWidget->resize(200, 200);
        auto* pLayout = new QVBoxLayout(pWidget.get());
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->setSpacing(0);
        for (auto [pButton, pnClicks] :
             {std::pair{&pTop, &nTopClicks}, {&pBottom, &nBottomClicks}}) {
            *pButton = new QPushButton;
            (*pButton)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            pLayout->addWidget(*pButton);
            QObject::connect(*pButton, &QPushButton::clicked, [pnClicks] { ++*pnClicks; });
        }
        pWidget->setAttribute(Qt::WA_DontShowOnScreen);
        pLayout->activate();
    }

    QWidget* Release() { return pWidget.release(); }

    std::unique_ptr<QWidget> pWidget = std::make_unique<QWidget>();
    QPushButton* pTop = nullptr;
    QPushButton* pBottom = nullptr;
    int nTopClicks = 0;
    int nBottomClicks = 0;
};

TEST_F(HeadsetOverlay, ALaserClickOnABridgedWidgetReachesTheButtonItAimsAt) {
    ASSERT_TRUE(WaitFor([] { return GetDevicePose(k_unRightController).bPoseIsValid; }));
    TwoButtons_t buttons;
    QWidget* pWidget = buttons.Release(); // The bridge's scene owns it from now on.
    auto pBridge = std::make_unique<CQVROverlayBridge>();
    ASSERT_TRUE(pBridge->Initialize(pWidget, "test.bridged", "Bridged",
                                    CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr));
    const VROverlayHandle_t ulOverlay = pBridge->GetOverlayHandle();

    // One metre square, placed so that the laser meets it half way down its lower half, where a
    // press at the mouse's start, the top left, would miss.
    const HmdMatrix34_t xfTarget =
        GetRightLaserTip() * Matrix34_FromTranslation({{0, 0.25f, -1.5f}});
    for (const EVROverlayError eError :
         {VROverlay()->SetOverlayWidthInMeters(ulOverlay, 1),
          VROverlay()->SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse),
          VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_MakeOverlaysInteractiveIfVisible,
                                      true),
          VROverlay()->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseStanding, &xfTarget),
          VROverlay()->ShowOverlay(ulOverlay)})
        ASSERT_EQ(eError, VROverlayError_None);
    pBridge->OnSceneChanged({});

    // The press lands where the last move left the mouse, so the laser's move comes first.
    ASSERT_TRUE(WaitWithEvents([&] { return buttons.pBottom->underMouse(); }));
    EXPECT_FALSE(buttons.pTop->underMouse());
    ASSERT_TRUE(PressButton(k_unRightController, "trigger", true));
    ASSERT_TRUE(WaitWithEvents([&] { return buttons.pBottom->isDown(); }));
    ASSERT_TRUE(PressButton(k_unRightController, "trigger", false));
    ASSERT_TRUE(WaitWithEvents([&] { return buttons.nBottomClicks > 0; }));
    EXPECT_EQ(buttons.nBottomClicks, 1);
    EXPECT_EQ(buttons.nTopClicks, 0);
}

TEST_F(HeadsetOverlay, ABridgedOverlayTakesANewTextureOnlyWhenItsPictureChanges) {
    CReadOnlySharedBlock<SystemLayerSharedState_t> layer;
    ASSERT_TRUE(layer.Init());
    auto* pLabel = new QLabel("38.2 ms"); // The bridge's scene owns it.
    pLabel->resize(200, 60);
    auto pBridge = std::make_unique<CQVROverlayBridge>();
    ASSERT_TRUE(pBridge->Initialize(pLabel, "test.bridged", "Bridged",
                                    CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr));
    const VROverlayHandle_t ulOverlay = pBridge->GetOverlayHandle();
    const auto textureInstalls = [&] {
        return layer.Lock()->GetOverlay(ulOverlay)->unTextureInstalls;
    };
    ASSERT_EQ(VROverlay()->ShowOverlay(ulOverlay), VROverlayError_None);
    ASSERT_TRUE(WaitWithEvents([&] { return textureInstalls() > 0; }));

    // Refreshes that draw the same picture, as a timer's do while nothing they show has changed,
    // leave the compositor the texture that it has; a changed text is handed over at once.
    uint32_t unInstalls = textureInstalls();
    for (int i = 0; i < 5; ++i) {
        pLabel->update();
        pBridge->OnSceneChanged({});
    }
    EXPECT_EQ(textureInstalls(), unInstalls);
    pLabel->setText("38.3 ms");
    ASSERT_TRUE(WaitWithEvents([&] { return textureInstalls() == unInstalls + 1; }))
        << textureInstalls();
    unInstalls = textureInstalls();
    pBridge->OnSceneChanged({});
    EXPECT_EQ(textureInstalls(), unInstalls);
}

/// The status app's English texts, which the status displays read.
class StatusDisplays : public HeadsetOverlay {
protected:
    static constexpr TrackedDeviceIndex_t k_unLeftController = 1;

    void SetUp() override {
        HeadsetOverlay::SetUp();
        ASSERT_TRUE(m_translator.LoadFallbackTokens(QString::fromStdString(
            RuntimePath("content/statuspanel/translations/statuspanel_english.txt"))));
        QCoreApplication::installTranslator(&m_translator);
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&m_translator);
        HeadsetOverlay::TearDown();
    }

    /// The overlay of that device's status display, as any client finds it by its key.
    static VROverlayHandle_t FindByKey(TrackedDeviceIndex_t unDevice) {
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        VROverlay()->FindOverlay(CQVRControllerStatusOverlay::OverlayKey(unDevice).c_str(),
                                 &ulOverlay);
        return ulOverlay;
    }

    /// The overlay sits on the device where its status display is, and shows.
    static testing::AssertionResult IsOnTheStatusDisplay(VROverlayHandle_t ulOverlay,
                                                         TrackedDeviceIndex_t unDevice) {
        if (!VROverlay()->IsOverlayVisible(ulOverlay))
            return testing::AssertionFailure() << "the overlay is hidden";
        TrackedDeviceIndex_t unRelativeTo = k_unTrackedDeviceIndexInvalid;
        HmdMatrix34_t xfPlaced{};
        if (const EVROverlayError eError = VROverlay()->GetOverlayTransformTrackedDeviceRelative(
                ulOverlay, &unRelativeTo, &xfPlaced))
            return testing::AssertionFailure() << "no device-relative transform: " << eError;
        if (unRelativeTo != unDevice)
            return testing::AssertionFailure() << "placed on device " << unRelativeTo;
        const HmdMatrix34_t xfDisplay = VRSystem()->GetMatrix34TrackedDeviceProperty(
            unDevice, Prop_StatusDisplayTransform_Matrix34);
        for (int nRow = 0; nRow < 3; ++nRow)
            for (int nColumn = 0; nColumn < 4; ++nColumn)
                if (std::abs(xfPlaced.m[nRow][nColumn] - xfDisplay.m[nRow][nColumn]) > 1e-5f)
                    return testing::AssertionFailure() << "placed elsewhere than the display";
        return testing::AssertionSuccess();
    }

    CQVRTranslator m_translator;
};

TEST_F(StatusDisplays, AControllerShowsTheTimeAndItsChargeOrThatItIsWired) {
    CQVRControllerStatusOverlays overlays;
    const QRegularExpression time("^(1[0-2]|[1-9]):[0-5][0-9] (am|pm)$");
    const struct {
        const char* pchRequest;
        const char* pchBattery;
    } cases[] = {
        {"battery 0.579", "58%"},
        {"battery 0.004", "0%"},
        {"battery 1", "100%"},
        // A controller on its cable still reports a charge, which the display does not show.
        {"wireless off", "Wired"},
        {"wireless on", "100%"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pchRequest);
        ASSERT_EQ(DebugRequest(k_unRightController, test.pchRequest), "ok");
        const CQVRControllerStatusOverlay* pDisplay = nullptr;
        EXPECT_TRUE(WaitWithEvents([&] {
            pDisplay = overlays.Find(k_unRightController);
            return pDisplay && pDisplay->GetBatteryText() == test.pchBattery;
        })) << (pDisplay ? pDisplay->GetBatteryText().toStdString() : "no overlay");
        ASSERT_NE(pDisplay, nullptr);
        EXPECT_TRUE(time.match(pDisplay->GetTimeText()).hasMatch())
            << pDisplay->GetTimeText().toStdString();
        EXPECT_EQ(FindByKey(k_unRightController), pDisplay->GetOverlayHandle());
        EXPECT_TRUE(IsOnTheStatusDisplay(pDisplay->GetOverlayHandle(), k_unRightController));
    }
}

TEST_F(StatusDisplays, OnlyAControllerWhoseDisplayIsFoundHasAnOverlayAndOneThatGoesTakesIt) {
    CQVRControllerStatusOverlays overlays;
    ASSERT_TRUE(WaitWithEvents(
        [&] { return overlays.Find(k_unLeftController) && overlays.Find(k_unRightController); }));
    // Neither the headset nor anything else without a status display gets one.
    EXPECT_EQ(overlays.GetCount(), 2u);
    EXPECT_EQ(FindByKey(k_unTrackedDeviceIndex_Hmd), k_ulOverlayHandleInvalid);

    ASSERT_EQ(DebugRequest(k_unLeftController, "status_display off"), "ok");
    ASSERT_TRUE(WaitWithEvents([&] { return !overlays.Find(k_unLeftController); }));
    EXPECT_EQ(FindByKey(k_unLeftController), k_ulOverlayHandleInvalid);

    ASSERT_EQ(DebugRequest(k_unRightController, "disconnect"), "ok");
    ASSERT_TRUE(WaitWithEvents([&] { return !overlays.Find(k_unRightController); }));
    EXPECT_EQ(FindByKey(k_unRightController), k_ulOverlayHandleInvalid);

    // Both come back as the controller reconnects and the display is found again.
    ASSERT_EQ(DebugRequest(k_unRightController, "connect"), "ok");
    ASSERT_EQ(DebugRequest(k_unLeftController, "status_display on"), "ok");
    ASSERT_TRUE(WaitWithEvents([&] { return overlays.GetCount() == 2; }));
    for (const TrackedDeviceIndex_t unDevice : {k_unLeftController, k_unRightController})
        EXPECT_TRUE(IsOnTheStatusDisplay(FindByKey(unDevice), unDevice)) << unDevice;
}

TEST_F(StatusDisplays, AnOverlayThatTheCompositorNoLongerKnowsIsMadeAgain) {
    // As after a reconnection, when the overlays of the old connection have gone.
    CQVRControllerStatusOverlays overlays;
    ASSERT_TRUE(WaitWithEvents([&] { return overlays.Find(k_unRightController); }));
    const VROverlayHandle_t ulGone = overlays.Find(k_unRightController)->GetOverlayHandle();
    ASSERT_EQ(VROverlay()->DestroyOverlay(ulGone), VROverlayError_None);
    ASSERT_TRUE(WaitWithEvents([&] {
        const CQVRControllerStatusOverlay* pDisplay = overlays.Find(k_unRightController);
        return pDisplay && pDisplay->GetOverlayHandle() != ulGone;
    }));
    EXPECT_TRUE(WaitWithEvents(
        [&] { return IsOnTheStatusDisplay(FindByKey(k_unRightController), k_unRightController); }));
}

} // namespace
