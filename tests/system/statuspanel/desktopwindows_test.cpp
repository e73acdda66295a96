// The status app's windows on a desktop with a window manager, a tray host and a compositing
// manager. Each test saves its pictures in build/screenshots.

#include "statuspanel/diagnostics/bugreporter.h"
#include "statuspanel/diagnostics/systemreportwindow.h"
#include "statuspanel/kit/aboutwindow.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/calibratecontrollerwizard.h"
#include "statuspanel/kit/knockknockwindow.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/kit/vrtranslator.h"
#include "support/childprocess.h"
#include "support/gpu/desktopsession.h"
#include "support/logcapture.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTimer>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace support;

// Everything here that reads the environment or the application has a fixed order: the variables
// come before the QApplication, which reads them while it is constructed, and the search paths and
// translator come before the first window asks for an icon or a text. The application is left on
// the heap, to be reached later through qApp.
void SetUpApplication() {
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Without Qt's own scaling, one widget unit is one pixel, so that widget sizes and positions
    // can be compared directly with a grabbed picture.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // QApplication keeps a reference to the count and the pointer to the arguments for as long as
    // it lives, so these must outlast this function.
    static int s_nArgc = 1;
    static char s_achName[] = "statuspanel";
    static char* s_apchArgv[] = {s_achName, nullptr};
    auto* pApplication = new QApplication(s_nArgc, s_apchArgv);
    const QString sContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
    for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
        QDir::addSearchPath(QString::fromLatin1(pchPrefix), sContent + pchPrefix);
    // installTranslator() takes no ownership, so the translator is static and stays valid after
    // this function returns.
    static CQVRTranslator s_translator;
    for (const char* pchFile : {"statuspanel_english.txt", "statuspanel_diagnostics_english.txt"})
        s_translator.LoadFallbackTokens(QStringLiteral("translations:") + pchFile);
    QCoreApplication::installTranslator(&s_translator);
    pApplication->setStyleSheet(GetDesktopStylesheet(true));
}

// The windows live on the test's own thread, so a plain wait would stop them from painting or
// answering. Each poll therefore first runs pending Qt events, for about 5 ms at most, and only
// then asks the condition.
bool ProcessEventsUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    });
}

/// What the window shows once it has painted its own background, saved as NAME.png.
Picture_t Screenshot(const CVirtualDesktop& desktop, const QWidget& window, const char* pchName) {
    // The layout may still grow the window after it showed: the picture counts once it has the
    // window's current size.
    Picture_t picture;
    // Two things must hold for the same grab: its size is the window's, and the pixel 4 in from
    // the bottom right corner has the background colour to within 2. For a window of 400 by 300
    // that is the pixel at (396, 296). A wait that fails does not end the function: the last grab
    // is still saved and returned, which shows what went wrong.
    EXPECT_TRUE(ProcessEventsUntil([&] {
        picture = desktop.Grab(window.winId());
        const QSize size = window.size();
        return picture.unWidth == static_cast<uint32_t>(size.width()) &&
               picture.unHeight == static_cast<uint32_t>(size.height()) &&
               picture.At(size.width() - 4, size.height() - 4).IsNear({0x23, 0x27, 0x2e, 255}, 2);
    })) << pchName
        << " never showed the window's background";
    std::filesystem::create_directories(BuildPath("screenshots"));
    picture.SavePng(BuildPath("screenshots/") + pchName + ".png");
    return picture;
}

// The picture must be one of the window itself, not of the desktop, as the point is mapped from
// the child into the window. For a child at (20, 30), the point (10, 10) reads the pixel (30, 40).
Rgba_t PixelOf(const Picture_t& picture, const QWidget& window, const QWidget& child, QPoint at) {
    const QPoint point = child.mapTo(&window, at);
    return picture.At(point.x(), point.y());
}

constexpr Rgba_t k_informationBlue{0x3a, 0x7b, 0xd5, 255};

// The tests share one desktop and one QApplication, made once for the suite, while the log capture
// is new for each test. Windows and settings that a test leaves behind are therefore seen by the
// tests after it.
class StatusPanelDesktop : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // With a program missing the three pointers stay null and no application is made; SetUp()
        // then skips each test.
        if (CDesktopSession::FindMissingProgram())
            return;
        // Each object is built on the one before it, and the application needs the X server that
        // is running by then, so the order cannot change.
        s_pFolders = new CPrivateFolders;
        s_pDesktop = new CVirtualDesktop(*s_pFolders);
        s_pSession = new CDesktopSession(*s_pDesktop);
        SetUpApplication();
    }

    /// The application goes before its X server, and the desktop's programs with it.
    static void TearDownTestSuite() {
        // After a skipped suite qApp and the pointers are null, and deleting null does nothing.
        delete qApp;
        // The exchange clears the static pointer before its object is destroyed, so that none is
        // left dangling.
        delete std::exchange(s_pSession, nullptr);
        delete std::exchange(s_pDesktop, nullptr);
        delete std::exchange(s_pFolders, nullptr);
    }

protected:
    void SetUp() override {
        SKIP_FOR(CDesktopSession::FindMissingProgram());
        ASSERT_TRUE(s_pSession);
    }

    void TearDown() override {
        // This holds for every test of the suite: one text asked for by a token without a
        // translation fails the test, and the whole log is printed with it.
        EXPECT_FALSE(m_log.Contains("[Translator] No text for token")) << m_log.Text();
    }

    // Built with the fixture, before SetUp(), so it covers the test's whole run.
    const CLogCapture m_log;

    static inline CPrivateFolders* s_pFolders = nullptr;
    static inline CVirtualDesktop* s_pDesktop = nullptr;
    static inline CDesktopSession* s_pSession = nullptr;
};

/// Shows a message box, takes its picture and closes it; its width, and its icon's pixel.
std::pair<int, Rgba_t> PictureOfMessageBox(const CVirtualDesktop& desktop, const char* pchName) {
    std::pair<int, Rgba_t> result;
    // Show() returns only once the box is closed, so the work is queued first and runs from the
    // box's own event loop. The captures by reference stay valid because this function is still
    // inside Show() at that time.
    QTimer::singleShot(0, [&] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<CQVRMessageBox*>(pWidget);
            if (!pBox)
                continue;
            ProcessEventsUntil([&] { return pBox->isVisible(); });
            const Picture_t picture = Screenshot(desktop, *pBox, pchName);
            const QWidget* pIcon = pBox->findChild<QLabel*>("Icon");
            // The pixel 14 left of the icon's middle lies on its blue ring; it is half the
            // distance of 28 that the child process uses at twice the scale.
            result = {pBox->width(),
                      PixelOf(picture, *pBox, *pIcon, pIcon->rect().center() - QPoint(14, 0))};
            // Closing the box is what lets Show() return, and with it this function.
            pBox->reject();
        }
    });
    CQVRMessageBox::Show(nullptr, QCoreApplication::translate("Test", "VRManifest_Imported_Title"),
                         "icons:messagebox_information.png",
                         QCoreApplication::translate("Test", "VRManifest_Imported_Message")
                             .arg("/home/user/game.vrmanifest"),
                         {}, false, QCoreApplication::translate("Test", "MessageBox_Continue"));
    return result;
}

TEST_F(StatusPanelDesktop, TheMessageBoxIs400PixelsWideAtScaleOneAnd800AtScaleTwo) {
    const auto [nWidth, icon] = PictureOfMessageBox(*s_pDesktop, "messagebox_scale1");
    EXPECT_EQ(nWidth, 400);
    EXPECT_TRUE(icon.IsNear(k_informationBlue, 3)) << icon;

    // The scale is settled when the application is made, and a process has just one QApplication
    // at a time, so the doubled size is measured in a child process.
    CChildProcess child = StartChild("MessageBoxAtScaleTwo");
    const std::optional<std::string> sWidth = child.ReadLine();
    ASSERT_TRUE(sWidth);
    // The child sends its box's width and its verdict on the icon as one line; 800 is twice the
    // 400 measured above.
    EXPECT_EQ(*sWidth, "800 icon ok");
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(StatusPanelDesktop, AboutShowsTheVersion) {
    CQAboutWindow about;
    about.show();
    const Picture_t picture = Screenshot(*s_pDesktop, about, "about");
    const auto* pVersion = about.findChild<QLabel*>("VersionLabel");
    EXPECT_TRUE(pVersion->text().startsWith("Version ")) << pVersion->text().toStdString();
    const auto* pImage = about.findChild<QLabel*>("Image");
    EXPECT_TRUE(PixelOf(picture, about, *pImage, {10, 10}).IsNear({0x1b, 0x1e, 0x23, 255}, 3));
}

// X lets one client at a time hold a grab of the same key, so a failed grab from the desktop's
// side shows that the window has F1, and a successful one that it was released.
TEST_F(StatusPanelDesktop, KnockKnockHoldsF1OnlyWhileItIsShown) {
    const CLogCapture& log = m_log;
    {
        CQKnockKnockWindow window;
        window.show();
        Screenshot(*s_pDesktop, window, "knockknock");
        ASSERT_TRUE(window.HasHotKey());
        EXPECT_FALSE(s_pDesktop->CanGrabKey(XK_F1));
        // The key travels through the X server, so the window hears of it only while events are
        // processed, as the wait below does.
        s_pDesktop->TypeKey(XK_F1);
        EXPECT_TRUE(
            ProcessEventsUntil([&] { return log.Contains("[KnockKnock]  Do some knocking"); }));
        window.hide();
        EXPECT_FALSE(window.HasHotKey());
    }
    EXPECT_TRUE(s_pDesktop->CanGrabKey(XK_F1)) << "hidden, the window gives F1 back";
}

TEST_F(StatusPanelDesktop, TheCalibrationWizardShowsEachPage) {
    CQCalibrateControllerWizard wizard(1, nullptr, [](const QString&) { return true; });
    // Start() is modal and returns when the wizard ends, so the clicks are queued beforehand and
    // run inside it, page by page.
    QTimer::singleShot(0, [&] {
        QWidget& dialog = *wizard.Dialog();
        ProcessEventsUntil([&] { return dialog.isVisible(); });
        Screenshot(*s_pDesktop, dialog, "calibration_start");
        wizard.FindPage("StartState")->findChild<QPushButton*>("LeftButton")->click();
        Screenshot(*s_pDesktop, dialog, "calibration_progress");
        ASSERT_TRUE(ProcessEventsUntil([&] { return wizard.CurrentState() == "EndState"; }));
        const Picture_t picture = Screenshot(*s_pDesktop, dialog, "calibration_end");
        const auto* pHeader = wizard.FindPage("EndState")->findChild<QLabel*>("ContentHeader");
        EXPECT_EQ(pHeader->text(), "Calibration complete");
        wizard.FindPage("EndState")->findChild<QPushButton*>("RightButton")->click();
        static_cast<void>(picture);
    });
    wizard.Start(Qt::ApplicationModal);
    EXPECT_FALSE(wizard.Dialog()->isVisible());
}

/// The texts that the window shows; none of them may be the token that it was asked for by.
QStringList ShownTexts(const QWidget& window) {
    // findChildren() searches the whole tree and takes hidden widgets too, so texts on pages not
    // currently shown are collected as well.
    QStringList texts;
    for (const QLabel* pLabel : window.findChildren<QLabel*>())
        texts.push_back(pLabel->text());
    for (const QAbstractButton* pButton : window.findChildren<QAbstractButton*>())
        texts.push_back(pButton->text());
    for (const QLineEdit* pEdit : window.findChildren<QLineEdit*>())
        texts.push_back(pEdit->placeholderText());
    if (const auto* pTabs = window.findChild<QTabWidget*>()) {
        for (int nTab = 0; nTab < pTabs->count(); ++nTab)
            texts.push_back(pTabs->tabText(nTab));
    }
    texts.push_back(window.windowTitle());
    return texts;
}

void ExpectNoTokens(const QWidget& window) {
    for (const QString& sText : ShownTexts(window)) {
        // A token is letters, an underscore, then letters or underscores, and nothing else:
        // "MessageBox_Continue" fails, while "Version 1" passes because of its space and digit.
        EXPECT_FALSE(sText.contains(QRegularExpression(QStringLiteral("^[A-Za-z]+_[A-Za-z_]+$"))))
            << sText.toStdString();
    }
}

TEST_F(StatusPanelDesktop, TheBugReporterWaitsForItsSystemReportThenOffersItsForm) {
    const std::string sDrop = s_pFolders->TempPath("drop");
    std::filesystem::create_directories(sDrop);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the reporter looks for it.
    std::ofstream(sDrop + "/config.json")
        << R"({"Names": {"Tess": "tester", "triage*": "triage"}, "Priority": {"Major": 1,)"
           R"( "Minor": 2}, "Area": {"Lumetra": "LUM"}})";
    s_pFolders->SetVariable("USERNAME", "tester");
    QSettings().setValue("bugreporter/dropLocation", QString::fromStdString(sDrop));
    CQVRBugReporter& reporter = *CQVRBugReporter::Instance();
    reporter.ShowBugReporter();
    // The owner and priority expected here are each the second entry in the file above, so a box
    // left on its first entry would fail.
    EXPECT_EQ(reporter.findChild<QComboBox*>("OwnerComboBox")->currentText(), "triage*");
    EXPECT_EQ(reporter.findChild<QComboBox*>("PriorityComboBox")->currentText(), "Minor");
    // The test has processed no events of its own since the call, so this sees the reporter before
    // the wait below lets it go on.
    EXPECT_FALSE(reporter.isEnabled()) << "while the system report is built";
    ASSERT_TRUE(ProcessEventsUntil([&] { return reporter.isEnabled(); }));
    auto* pSubject = reporter.findChild<QLineEdit*>("SubjectEdit");
    // Nothing compares this text afterwards; it puts accented letters, curly quotes, Cyrillic and
    // a placeholder into the picture.
    pSubject->setText(QStringLiteral("Größe “%1” Привет"));
    const Picture_t picture = Screenshot(*s_pDesktop, reporter, "bugreporter");
    // The point is 6 pixels from the field's right edge at half its height, away from the text,
    // which starts at the left.
    EXPECT_TRUE(
        PixelOf(picture, reporter, *pSubject, {pSubject->width() - 6, pSubject->height() / 2})
            .IsNear({0x2e, 0x33, 0x3b, 255}, 3))
        << "the field a step lighter than the window";
    auto* pSubmit = reporter.findChild<QAbstractButton*>("SubmitButton");
    EXPECT_FALSE(pSubmit->isEnabled()) << "no description yet";
    ExpectNoTokens(reporter);
    reporter.close();
}

TEST_F(StatusPanelDesktop, TheSystemReportWindowShowsItsTabsOnceTheReportIsRead) {
    CQVRSystemReportWindow window(nullptr, {}, QString(), false);
    window.show();
    auto* pTabs = window.findChild<QTabWidget*>();
    ASSERT_TRUE(ProcessEventsUntil([&] { return window.IsDataReady() && pTabs->isVisible(); }));
    EXPECT_TRUE(window.RawText().startsWith(u"Lumetra System Report created "));
    EXPECT_EQ(pTabs->count(), 6) << "no issues tab without the switch";
    // The raw text is on the last tab, index 5 of 6, and its view must be in front to be in the
    // picture.
    pTabs->setCurrentIndex(pTabs->count() - 1);
    const Picture_t picture = Screenshot(*s_pDesktop, window, "systemreport_raw");
    QWidget* pRaw = window.findChild<QWidget*>("RawView");
    EXPECT_TRUE(PixelOf(picture, window, *pRaw, {pRaw->width() - 30, pRaw->height() - 30})
                    .IsNear({0x2e, 0x33, 0x3b, 255}, 3));
    ExpectNoTokens(window);
}

} // namespace

// The same box on a screen of 192 dots per inch, its picture taken by the application itself, as
// this process has no desktop object of its own.
CHILD_PROCESS(MessageBoxAtScaleTwo) {
    // 192 is twice the usual 96 dots per inch. As SetUpApplication() turns Qt's scaling off, the
    // widgets themselves grow, and the box's width is counted in real pixels. It must be set
    // before the application is made.
    qputenv("QT_FONT_DPI", "192");
    SetUpApplication();
    // If no message box is found these values stay, and the parent reads "0 icon wrong".
    int nWidth = 0;
    bool bIconShown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<CQVRMessageBox*>(pWidget);
            if (!pBox)
                continue;
            const QLabel* pIcon = pBox->findChild<QLabel*>("Icon");
            QImage picture;
            ProcessEventsUntil([&] {
                picture = QGuiApplication::primaryScreen()->grabWindow(pBox->winId()).toImage();
                const QPoint inside(pBox->width() - 4, pBox->height() - 4);
                return picture.size() == pBox->size() &&
                       picture.pixelColor(inside) == QColor(0x23, 0x27, 0x2e);
            });
            std::filesystem::create_directories(BuildPath("screenshots"));
            picture.save(QString::fromStdString(BuildPath("screenshots/messagebox_scale2.png")));
            nWidth = pBox->width();
            // The 2x picture at twice the size: 96 pixels, its blue ring 28 from the middle.
            const QPoint ring = pIcon->mapTo(pBox, pIcon->rect().center() - QPoint(28, 0));
            const QColor color = picture.pixelColor(ring);
            // The blue may differ from 0xd5, or 213, by at most 3, so 210 to 216 passes; the
            // window's background, with a blue of 0x2e, or 46, does not.
            bIconShown = pIcon->width() >= 48 && std::abs(color.blue() - 0xd5) < 4;
            pBox->reject();
        }
    });
    CQVRMessageBox::Show(nullptr, "Title", "icons:messagebox_information.png", "Text", {}, false,
                         "OK");
    // Sent only after Show() has returned, when the timer's work has filled in both values.
    TellParent(std::to_string(nWidth) + (bIconShown ? " icon ok" : " icon wrong"));
    return 0;
}
