// The settings window and its pages on the offscreen platform, with the status app's texts, style
// sheets and icons, and the links that the diagnostics texts may open.

#include "../kit/kitapplication.h"

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/diagnostics/diagnosticshorizontaldivider.h"
#include "statuspanel/diagnostics/diagnosticslinklabel.h"
#include "statuspanel/diagnostics/diagnosticslinks.h"
#include "statuspanel/diagnostics/settings/diagnosticsbasestation.h"
#include "statuspanel/diagnostics/settings/diagnosticsbluetooth.h"
#include "statuspanel/diagnostics/settings/diagnosticswindow.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrwindowtitlelabel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSettings>

namespace {

using Settings = support::KitApplication;

// Pairs a status with the translation key and icon path that the page should use for it. Null
// stands for an absent text or icon, so test the pointer before using it.
struct StatusLook_t {
    EBluetoothControllerStatus eStatus;
    const char* pchToken; ///< Null for no text.
    const char* pchIcon;  ///< Null for no icon.
};
// One page walks through these rows in order. A row with a red cross stands right before the
// installing row, which has a text but no icon, so a picture left over from the row before is
// noticed.
constexpr StatusLook_t k_statusLooks[] = {
    {BluetoothControllerStatus_None, nullptr, nullptr},
    {BluetoothControllerStatus_ServiceNotFound, "BluetoothControllerStatus_ServiceNotFound",
     "icons:red_x.png"},
    {BluetoothControllerStatus_ServiceError, "BluetoothControllerStatus_ServiceError",
     "icons:red_x.png"},
    {BluetoothControllerStatus_LinkBoxNotDetected, "BluetoothControllerStatus_LinkBoxNotDetected",
     "icons:red_x.png"},
    {BluetoothControllerStatus_NoBluetoothDevice, "BluetoothControllerStatus_NoBluetoothDevice",
     "icons:red_x.png"},
    {BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded,
     "BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded", "icons:red_x.png"},
    {BluetoothControllerStatus_BluetoothDriverNotInstalled,
     "BluetoothControllerStatus_BluetoothDriverNotInstalled", "icons:red_x.png"},
    {BluetoothControllerStatus_BluetoothDriverNeedsUpdate,
     "BluetoothControllerStatus_BluetoothDriverNeedsUpdate", "icons:red_x.png"},
    {BluetoothControllerStatus_BluetoothDriverInstalling,
     "BluetoothControllerStatus_BluetoothDriverInstalling", nullptr},
    {BluetoothControllerStatus_Connecting, "BluetoothControllerStatus_Connecting", nullptr},
    {BluetoothControllerStatus_Disconnecting, "BluetoothControllerStatus_Disconnecting", nullptr},
    {BluetoothControllerStatus_FailedConnection, "BluetoothControllerStatus_FailedConnection",
     "icons:red_x.png"},
    {BluetoothControllerStatus_Connected, "BluetoothControllerStatus_Connected",
     "icons:green_check.png"},
};

// Returns an image because QImage compares by content and QPixmap does not. It matches the page's
// picture only while the page scales by the same factor, 1.0.
QImage Icon(const char* pchPath) {
    return ScalePixmapForDpi(QPixmap(QString::fromLatin1(pchPath)), 1.0).toImage();
}

TEST_F(Settings, EachBluetoothStatusShowsItsTextAndIcon) {
    CQDiagnosticsBluetooth page;
    page.show();
    for (const StatusLook_t& look : k_statusLooks) {
        page.ShowState({.bRadioAvailable = true,
                        .bSettingsAvailable = true,
                        .bBluetoothEnabled = true,
                        .bRetryPending = false,
                        .eStatus = look.eStatus});
        const QString sExpected =
            look.pchToken ? Translator().translate("CQVRWindow", look.pchToken) : QString();
        // An empty translation would equal the text of a page that shows nothing, so a missing
        // entry has to stop the test before the comparison.
        if (look.pchToken) {
            ASSERT_FALSE(sExpected.isEmpty()) << look.pchToken;
        }
        // The service error carries its number.
        EXPECT_EQ(page.GetStatusText(), look.eStatus == BluetoothControllerStatus_ServiceError
                                            ? sExpected.arg(0)
                                            : sExpected)
            << look.eStatus;
        // Should the lookup and the page both fall back to the raw key, the comparison above would
        // still pass. The keys contain "Status_", as in BluetoothControllerStatus_Connecting, so
        // this catches that.
        EXPECT_FALSE(page.GetStatusText().contains(QLatin1String("Status_"))) << look.eStatus;
        EXPECT_EQ(page.IsStatusIconShown(), look.pchIcon != nullptr) << look.eStatus;
        if (look.pchIcon) {
            const auto* pIcon = page.findChild<QLabel*>("ConnectionStatusIcon");
            ASSERT_TRUE(pIcon);
            // Two null images compare equal, so an icon that does not load must fail here and not
            // count as a match below.
            ASSERT_FALSE(Icon(look.pchIcon).isNull()) << look.pchIcon;
            EXPECT_EQ(pIcon->pixmap().toImage(), Icon(look.pchIcon)) << look.eStatus;
        }
    }
}

TEST_F(Settings, TheBluetoothPageShowsWhatTheRadioAndTheSettingAllow) {
    // The five values of a state are, in order, radio available, settings available, Bluetooth
    // enabled, retry pending and the status. Flags that a view leaves out take the defaults of
    // BluetoothPageView_t.
    struct Case_t {
        const char* pchCase;
        BluetoothPageState_t state;
        BluetoothPageView_t view;
    };
    constexpr auto k_connected = BluetoothControllerStatus_Connected;
    // With the setting off, Disconnecting still shows the status and the busy mark. With it on, a
    // missing driver offers the install button, an old driver the update button, and a failed
    // connection with a retry pending the retry button.
    const Case_t cases[] = {
        {"no radio",
         {false, true, true, false, BluetoothControllerStatus_Connecting},
         {.bServicesNotAvailable = true, .bCheckBoxEnabled = false, .bBusy = true}},
        {"setting off, idle",
         {true, true, false, false, BluetoothControllerStatus_None},
         {.bCheckBoxVisible = true, .bCheckBoxEnabled = true, .bExplanationEnabled = true}},
        {"setting off, disconnecting",
         {true, true, false, false, BluetoothControllerStatus_Disconnecting},
         {.bCheckBoxVisible = true, .bBusy = true, .bStatusVisible = true}},
        {"a retry pending",
         {true, true, true, false, k_connected},
         {.bCheckBoxVisible = true,
          .bCheckBoxEnabled = true,
          .bExplanationEnabled = true,
          .bStatusVisible = true}},
        {"driver missing",
         {true, true, true, false, BluetoothControllerStatus_BluetoothDriverNotInstalled},
         {.bCheckBoxVisible = true,
          .bCheckBoxEnabled = true,
          .bExplanationEnabled = true,
          .bStatusVisible = true,
          .bInstallVisible = true}},
        {"driver old",
         {true, true, true, false, BluetoothControllerStatus_BluetoothDriverNeedsUpdate},
         {.bCheckBoxVisible = true,
          .bCheckBoxEnabled = true,
          .bExplanationEnabled = true,
          .bStatusVisible = true,
          .bUpdateVisible = true}},
        {"failed, retry pending",
         {true, true, true, true, BluetoothControllerStatus_FailedConnection},
         {.bCheckBoxVisible = true,
          .bCheckBoxEnabled = false,
          .bExplanationEnabled = true,
          .bStatusVisible = true,
          .bRetryVisible = true}},
        {"radio update needed: no button",
         {true, true, true, false, BluetoothControllerStatus_NoBluetoothDeviceUpdateNeeded},
         {.bCheckBoxVisible = true,
          .bCheckBoxEnabled = true,
          .bExplanationEnabled = true,
          .bStatusVisible = true}},
        {"no settings interface",
         {true, false, true, false, BluetoothControllerStatus_None},
         {.bCheckBoxEnabled = true, .bExplanationEnabled = true}},
    };
    for (const Case_t& test : cases) {
        const BluetoothPageView_t view = ComputeBluetoothPageView(test.state);
        // Flattens the view into a list that gtest can compare and print: a mismatch at index 5,
        // for instance, is bStatusVisible. A flag added to the view has to be added here too, or
        // no row checks it.
        const auto fields = [](const BluetoothPageView_t& v) {
            return std::vector<bool>{v.bServicesNotAvailable,
                                     v.bCheckBoxVisible,
                                     v.bCheckBoxEnabled,
                                     v.bExplanationEnabled,
                                     v.bBusy,
                                     v.bStatusVisible,
                                     v.bInstallVisible,
                                     v.bUpdateVisible,
                                     v.bRetryVisible};
        };
        EXPECT_EQ(fields(view), fields(test.view)) << test.pchCase;
    }
}

TEST_F(Settings, TheWindowRemembersItsPageAndPlaceAndRefusesUnknownPages) {
    // Qt shares changes between QSettings objects on the same store within a process at once, so
    // the test can plant values for a window and read back what it wrote.
    QSettings settings;
    settings.clear();
    // No page has the id 300, and the place lies off the desktop on both axes. All three values
    // must be stored before the window is built, since its constructor reads them.
    settings.setValue("diagnosticsLegacy/currentFrameId", 300);
    settings.setValue("diagnostics/WindowX", 100000);
    settings.setValue("diagnostics/WindowY", -50);
    CQDiagnosticsWindow window;
    // Construction alone replaces the unknown id with -1 and marks the window visible, before any
    // show().
    EXPECT_EQ(settings.value("diagnosticsLegacy/currentFrameId").toInt(), -1);
    EXPECT_TRUE(settings.value("diagnosticsLegacy/visible").toBool());
    const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
    const double flScale = GetDpiScale();
    // The stored x of 100000 is pulled back to leave 640 scaled units up to the right edge, more
    // than the window's own width of 480. A desktop 1920 wide at scale 1 gives 1280. The negative
    // y becomes 0.
    EXPECT_EQ(window.x(), desktop.width() - static_cast<int>(640 * flScale));
    EXPECT_EQ(window.y(), 0);
    EXPECT_EQ(window.size(),
              QSize(static_cast<int>(480 * flScale), static_cast<int>(500 * flScale)));
    const QString sTitle = Translator().translate("CQVRWindow", "Settings_Developer_Title");
    ASSERT_FALSE(sTitle.isEmpty());
    const auto* pTitle = window.findChild<CQVRWindowTitleLabel*>();
    ASSERT_TRUE(pTitle);
    EXPECT_EQ(pTitle->text(), sTitle);

    // ShowPage answers with the page's index, not its id: 0 for Bluetooth, 1 for the base
    // stations, and -1 for an id it does not know.
    EXPECT_EQ(window.ShowPage(999), -1);
    EXPECT_EQ(window.ShowPage(k_nBaseStationFrameId), 1);
    EXPECT_EQ(settings.value("diagnosticsLegacy/currentFrameId").toInt(), k_nBaseStationFrameId);
    // The base-station page stores its key again when it is already the page.
    settings.setValue("diagnosticsLegacy/currentFrameId", 0);
    EXPECT_EQ(window.ShowPage(k_nBaseStationFrameId), 1);
    EXPECT_EQ(settings.value("diagnosticsLegacy/currentFrameId").toInt(), k_nBaseStationFrameId);
    EXPECT_EQ(window.ShowPage(k_nBluetoothFrameId), 0);
    EXPECT_EQ(pTitle->text(), Translator().translate("CQVRWindow", "Settings_Bluetooth_Title"));

    window.show();
    window.close();
    EXPECT_FALSE(settings.value("diagnosticsLegacy/visible").toBool());

    // The next start opens on the page it was left on, with the page taking the window's room.
    window.ShowPage(k_nBaseStationFrameId);
    // The second window finds its page through the stored id alone, which the ShowPage call above
    // changed from Bluetooth although the first window was already closed.
    CQDiagnosticsWindow next;
    next.show();
    const auto* pPage = next.findChild<CQDiagnosticsBaseStation*>();
    ASSERT_TRUE(pPage);
    EXPECT_TRUE(pPage->isVisibleTo(&next));
    EXPECT_GT(pPage->height(), next.height() * 3 / 4);
}

TEST_F(Settings, DiagnosticsLinksOpenOnlyWebPagesAndTheAppsCommands) {
    struct Case_t {
        const char* pchLink;
        bool bOpenable;
    };
    // QUrl lower-cases the scheme, so HTTP passes like http. A bare path and the empty text have
    // no scheme and are refused too.
    for (const Case_t& test :
         {Case_t{"https://example.org/help", true}, Case_t{"HTTP://example.org", true},
          Case_t{"statuspanel://open/settings/bluetooth", true},
          Case_t{"file:///etc/passwd", false}, Case_t{"/usr/bin/xterm", false},
          Case_t{"javascript:alert(1)", false}, Case_t{"smb://host/share", false},
          Case_t{"", false}}) {
        EXPECT_EQ(IsOpenableDiagnosticsLink(QUrl(QString::fromLatin1(test.pchLink))),
                  test.bOpenable)
            << test.pchLink;
    }

    CQDiagnosticsLinkLabel label;
    // With this property on, QLabel would open a clicked link by itself and skip
    // IsOpenableDiagnosticsLink.
    EXPECT_FALSE(label.openExternalLinks()) << "every link passes the check";
    // Title and address both carry characters that mean something in rich text. The title must
    // come out as literal text, and a raw quote from the address could end the attribute that
    // holds it.
    label.SetLink(QStringLiteral("<b>Guide</b> & more"),
                  QStringLiteral("https://example.org/?a=1&b='x'"));
    EXPECT_TRUE(label.text().contains(QLatin1String("&lt;b&gt;Guide&lt;/b&gt; &amp; more")))
        << label.text().toStdString();
    EXPECT_FALSE(label.text().contains(QLatin1String("'x'"))) << label.text().toStdString();
    EXPECT_TRUE(label.text().contains(QLatin1String("rgb(111,179,255)")))
        << "the style sheet's link colour: " << label.text().toStdString();
}

TEST_F(Settings, TheDividerDrawsItsTwoColoursOneRowApart) {
    CQDiagnosticsHorizontalDivider divider;
    divider.setStyleSheet(
        QStringLiteral("CQDiagnosticsHorizontalDivider { qproperty-upper_line_color: #ff0000; "
                       "qproperty-lower_line_color: #00ff00; margin: 0px; }"));
    // Style sheet properties reach a widget when it is polished, normally on its first show. This
    // one is never shown, so the call has to do it before the size and colours are read.
    divider.ensurePolished();
    divider.resize(divider.sizeHint());
    ASSERT_EQ(divider.height(), 2);
    const QImage picture = divider.grab().toImage();
    EXPECT_EQ(picture.pixelColor(10, 0), QColor(255, 0, 0));
    EXPECT_EQ(picture.pixelColor(10, 1), QColor(0, 255, 0));
}

} // namespace
