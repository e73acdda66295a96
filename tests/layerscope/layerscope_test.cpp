#include "layerscope/window/cqlayerscope.h"
#include "layerscope/window/cqoverlayimage.h"
#include "support/gpu/desktopsession.h"
#include "support/gpu/virtualdesktop.h"
#include "support/system/runningsystem.h"
#include "support/waitfor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>

#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

using namespace support;
using namespace vr;

namespace {

constexpr uint32_t k_unSide = 64;
constexpr Rgba_t k_viewerBackground{51, 51, 51, 255};
/// The X button that a wheel turned towards the user reports.
constexpr uint8_t k_unWheelOutwards = 5;
constexpr uint32_t k_unProtectedFlags =
    VROverlayFlags_NoDashboardTab | VROverlayFlags_ProtectedContent;

std::vector<Rgba_t> Solid(Rgba_t color) {
    return std::vector<Rgba_t>(k_unSide * k_unSide, color);
}

/// Shows a raw overlay (key, flags), tells the parent its handle and every mouse event that it
/// gets ("type x y button"), and on the parent's word paints it "blue" or "destroy"s it.
CHILD_PROCESS(RawOverlayOwner) {
    VROverlayHandle_t ulOverlay = 0;
    const HmdVector2_t vMouseScale{{1920, 1080}};
    const std::vector<Rgba_t> red = Solid(k_red);
    if (VR_Init(VRApplication_Overlay) ||
        VROverlay()->CreateOverlay(arguments.at(0).c_str(), "Raw", &ulOverlay) ||
        VROverlay()->SetOverlayFlag(ulOverlay, std::stoul(arguments.at(1)), true) ||
        VROverlay()->SetOverlayMouseScale(ulOverlay, &vMouseScale) ||
        VROverlay()->SetOverlayRaw(ulOverlay, red.data(), k_unSide, k_unSide, 4) ||
        VROverlay()->ShowOverlay(ulOverlay))
        return 1;
    TellParent(std::to_string(ulOverlay));

    std::mutex mutex;
    std::vector<std::string> words;
    std::atomic<bool> bParentGone = false;
    std::jthread listener([&] {
        while (const std::optional<std::string> sWord = HearParent()) {
            const std::scoped_lock lock(mutex);
            words.push_back(*sWord);
        }
        bParentGone = true;
    });
    while (!bParentGone) {
        for (VREvent_t event;
             VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event));) {
            if (event.eType >= VREvent_MouseMove && event.eType <= VREvent_MouseButtonUp)
                TellParent(FormatString("%d %g %g %u", event.eType, event.data.mouse.x,
                                        event.data.mouse.y, event.data.mouse.eButton));
        }
        const std::scoped_lock lock(mutex);
        for (const std::string& sWord : std::exchange(words, {})) {
            const std::vector<Rgba_t> blue = Solid(k_blue);
            if (sWord == "blue")
                VROverlay()->SetOverlayRaw(ulOverlay, blue.data(), k_unSide, k_unSide, 4);
            else if (sWord == "destroy")
                VROverlay()->DestroyOverlay(ulOverlay);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

/// Whether this process holds a view of the overlay's texture.
bool IsViewHeld(VROverlayHandle_t ulOverlay) {
    CReadOnlySharedBlock<SystemLayerSharedState_t> block;
    if (!block.Init())
        return false;
    const auto state = block.Lock();
    const SystemLayerOverlay_t* pOverlay = state->GetOverlay(ulOverlay);
    return pOverlay && pOverlay->FindTextureSlot(ProcessGetCurrentId()).has_value();
}

/// Where a colour shows in a picture: its bounding box.
struct Area_t {
    uint32_t unLeft = UINT32_MAX, unTop = UINT32_MAX, unRight = 0, unBottom = 0;
    bool IsEmpty() const { return unLeft > unRight; }
    bool operator==(const Area_t&) const = default;
    uint32_t Width() const { return unRight - unLeft + 1; }
};

Area_t FindColor(const Picture_t& picture, Rgba_t color) {
    Area_t area;
    for (uint32_t y = 0; y < picture.unHeight; ++y)
        for (uint32_t x = 0; x < picture.unWidth; ++x) {
            if (!picture.At(x, y).IsNear(color, 8))
                continue;
            area = {std::min(area.unLeft, x), std::min(area.unTop, y), std::max(area.unRight, x),
                    std::max(area.unBottom, y)};
        }
    return area;
}

class OverlayViewer : public RunningSystem {
protected:
    void SetUp() override {
        SKIP_FOR(CDesktopSession::FindMissingProgram());
        RunningSystem::SetUp();
        CPrivateFolders& folders = *this;
        m_desktop.emplace(folders, 1280u, 900u);
        m_session.emplace(*m_desktop);
        SetVariable("QT_QPA_PLATFORM", "xcb");
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rgpchArgv);
        QCoreApplication::setOrganizationName("Kestrum");
        QCoreApplication::setApplicationName("Layerscope");
        QDir::addSearchPath("icons", ":/icons");
        QSettings().setValue("captureMouse", true);
    }
    ~OverlayViewer() override { m_pApplication.reset(); }

    template <typename Condition>
    [[nodiscard]] bool WaitWithEvents(Condition&& condition) {
        return WaitFor([&] {
            QCoreApplication::processEvents();
            return condition();
        });
    }

    static QTableWidget& OverlayTable(CQLayerscope& viewer) {
        return *viewer.findChild<QTableWidget*>("overlayTable");
    }
    static QTableWidget& PropertyTable(CQLayerscope& viewer) {
        return *viewer.findChild<QTableWidget*>("propertyTable");
    }

    /// Selects the overlay's row, as a click on it does.
    static void Select(CQLayerscope& viewer, VROverlayHandle_t ulOverlay) {
        QTableWidget& table = OverlayTable(viewer);
        for (int nRow = 0; nRow < table.rowCount(); ++nRow) {
            if (table.item(nRow, 0)->data(Qt::UserRole).toULongLong() == ulOverlay)
                table.selectRow(nRow);
        }
    }

    static VROverlayHandle_t StartOwner(std::optional<CChildProcess>& owner, const char* pchKey,
                                        uint32_t unFlags) {
        owner.emplace(StartChild("RawOverlayOwner", {pchKey, std::to_string(unFlags)}));
        return std::stoull(owner->ReadLine().value_or("0"));
    }

    Picture_t Grab(CQLayerscope& viewer) {
        QCoreApplication::processEvents();
        return m_desktop->Grab(viewer.winId());
    }

    std::optional<CVirtualDesktop> m_desktop;
    std::optional<CDesktopSession> m_session;

private:
    int m_nArgc = 1;
    char m_rchProgram[16] = "layerscope";
    char* m_rgpchArgv[2] = {m_rchProgram, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
};

TEST_F(OverlayViewer, ShowsAnotherProcesssOverlayAndWorksIt) {
    std::optional<CChildProcess> owner;
    const VROverlayHandle_t ulOverlay = StartOwner(owner, "test.raw", 0);
    ASSERT_NE(ulOverlay, 0u);
    CQLayerscope viewer;
    ASSERT_TRUE(WaitWithEvents([&] { return viewer.FindEntry(ulOverlay) != nullptr; }));

    // Its pixels show, and follow its changes.
    Select(viewer, ulOverlay);
    EXPECT_FALSE(viewer.FindEntry(ulOverlay)->pKeyItem->icon().pixmap(16).isNull());
    const bool bRed = WaitWithEvents([&] { return !FindColor(Grab(viewer), k_red).IsEmpty(); });
    ASSERT_TRUE(bRed);
    owner->WriteLine("blue");
    Area_t picture;
    Picture_t window;
    ASSERT_TRUE(WaitWithEvents(
        [&] { return !(picture = FindColor(window = Grab(viewer), k_blue)).IsEmpty(); }));
    EXPECT_TRUE(SavePicture(window, "layerscope_raw_overlay"));

    // A click in the middle of the picture is one at the middle of the overlay's mouse units.
    // As a hand on the mouse does, over where the window really is: the window manager may have
    // moved it after the viewer last heard where it lies, or made it another size, which moves
    // the picture in it. The hand clicks once the picture is where it went.
    int nMiddleX = 0, nMiddleY = 0;
    ASSERT_TRUE(WaitWithEvents([&] {
        nMiddleX = static_cast<int>((picture.unLeft + picture.unRight + 1) / 2);
        nMiddleY = static_cast<int>((picture.unTop + picture.unBottom + 1) / 2);
        m_desktop->MovePointerOver(viewer.winId(), static_cast<int16_t>(nMiddleX),
                                   static_cast<int16_t>(nMiddleY));
        const Area_t seen = picture;
        return (picture = FindColor(Grab(viewer), k_blue)) == seen;
    }));
    m_desktop->ClickAtPointer(1);
    // The press is a move to the pointer, then the button.
    std::vector<std::string> events;
    ASSERT_TRUE(WaitWithEvents([&] {
        if (auto sLine = owner->ReadLine(os::CDeadline(std::chrono::milliseconds(10))))
            events.push_back(*sLine);
        return events.size() >= 2 && events.back().starts_with("301 ");
    }));
    const std::string& sMove = events[events.size() - 2];
    float flX = 0, flY = 0;
    unsigned unButton = 9;
    ASSERT_EQ(sscanf(sMove.c_str(), "300 %f %f %u", &flX, &flY, &unButton), 3) << sMove;
    // One pixel of the picture spans this many of the overlay's units.
    const float flUnitsPerPixel = 1920.0f / static_cast<float>(picture.Width());
    EXPECT_NEAR(flX, 960, flUnitsPerPixel);
    EXPECT_NEAR(flY, 540, flUnitsPerPixel);
    EXPECT_EQ(unButton, 0u);
    EXPECT_EQ(events.back(), FormatString("301 %g %g 1", flX, flY));

    // A notch of the wheel outwards shrinks the picture about the pointer, on the background.
    m_desktop->ClickAtPointer(k_unWheelOutwards);
    Area_t smaller;
    ASSERT_TRUE(WaitWithEvents([&] {
        smaller = FindColor(window = Grab(viewer), k_blue);
        return !smaller.IsEmpty() && smaller.Width() < picture.Width();
    }));
    EXPECT_TRUE(SavePicture(window, "layerscope_zoomed_out"));
    EXPECT_NEAR(smaller.Width(), picture.Width() * std::pow(2.0, -0.3), 3);
    EXPECT_NEAR((smaller.unLeft + smaller.unRight) / 2.0, (picture.unLeft + picture.unRight) / 2.0,
                2);
    for (const uint32_t x : {smaller.unLeft - 4, smaller.unRight + 4})
        EXPECT_TRUE(window.At(x, uint32_t(nMiddleY)).IsNear(k_viewerBackground, 4)) << x;

    // Another process's protected overlay is listed, but not shown.
    std::optional<CChildProcess> protectedOwner;
    const VROverlayHandle_t ulProtected =
        StartOwner(protectedOwner, "test.protected", k_unProtectedFlags);
    ASSERT_TRUE(WaitWithEvents([&] { return viewer.FindEntry(ulProtected) != nullptr; }));
    // Switching lets go of the overlay shown before.
    EXPECT_TRUE(IsViewHeld(ulOverlay));
    Select(viewer, ulProtected);
    const QLabel* pProtected = viewer.findChild<QLabel*>("protectedLabel");
    ASSERT_EQ(pProtected->text().toStdString(), "This overlay is protected.");
    EXPECT_TRUE(WaitWithEvents([&] { return pProtected->isVisible(); }));
    EXPECT_FALSE(viewer.findChild<CQOverlayImage*>()->isVisible());
    EXPECT_FALSE(IsViewHeld(ulOverlay));
    const auto propertyText = [&](int nRow) {
        return PropertyTable(viewer).item(nRow, 1)->text().toStdString();
    };
    constexpr int k_nFlagsRow = 9, k_nProtectedRow = 22;
    EXPECT_TRUE(WaitWithEvents([&] { return propertyText(k_nProtectedRow) == "True"; }));
    EXPECT_EQ(propertyText(k_nFlagsRow),
              "VROverlayFlags_NoDashboardTab | VROverlayFlags_ProtectedContent");

    // A destroyed overlay's row goes, though no other overlay comes.
    protectedOwner->WriteLine("destroy");
    EXPECT_TRUE(WaitWithEvents([&] { return viewer.FindEntry(ulProtected) == nullptr; }));
    EXPECT_NE(viewer.FindEntry(ulOverlay), nullptr);
    viewer.close();
}

TEST_F(OverlayViewer, RestoresItsSettingsOnlyFromTheirOwnVersion) {
    const QColor k_default(51, 51, 51);
    const struct {
        int nVersion;
        const char* pchColor;
        QColor expected;
    } cases[] = {
        {0, "300 -5\t12.7", QColor(255, 0, 12)},
        {0, "12 34", k_default},
        {0, "  1 2 3\n4", QColor(1, 2, 3)},
        {1, "10 20 30", k_default},
    };
    for (const auto& c : cases) {
        {
            QSettings settings;
            settings.clear();
            settings.setValue("version", c.nVersion);
            settings.setValue("backgroundColor", c.pchColor);
            settings.setValue("opaqueOverlay", true);
        }
        CQLayerscope viewer;
        EXPECT_EQ(viewer.findChild<CQOverlayImage*>()->GetBackgroundColor(), c.expected)
            << c.pchColor;
        // Another version clears everything, and nothing of it is restored.
        EXPECT_EQ(QSettings().contains("opaqueOverlay"), c.nVersion == 0);
        viewer.close();
        EXPECT_EQ(QSettings().value("version").toInt(), 0);
    }
}

} // namespace
