/*
 * Builds the one application that the kit's tests share and gives them two ways to work with its
 * event loop. The setup runs before the tests of a suite and does its work the first time only. A
 * test can then pump events until a condition holds, or leave an action with a polling timer that
 * runs it inside a loop started later, such as a modal window's.
 */
#include "kitapplication.h"

#include "statuspanel/kit/appearance.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

namespace support {

namespace {

// Set once and kept for the rest of the program, as Qt allows one application object at a time and
// each suite calls the setup again.
QApplication* g_pApplication = nullptr;

} // namespace

CQVRTranslator& KitApplication::Translator() {
    static CQVRTranslator s_translator;
    return s_translator;
}

void KitApplication::SetUpTestSuite() {
    if (g_pApplication)
        return;
    // Both variables have to be set before the application is constructed, because Qt reads them
    // while it starts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Static because QApplication keeps using the count and the array after this function has
    // returned.
    static int s_nArgc = 1;
    static char s_achName[] = "statuspanel_kit_test";
    static char* s_apchArgv[] = {s_achName, nullptr};
    g_pApplication = new QApplication(s_nArgc, s_apchArgv);
    const QString sContent = QString::fromStdString(RuntimePath("content/statuspanel/"));
    for (const char* pchPrefix : {"icons", "translations", "stylesheets"})
        QDir::addSearchPath(QString::fromLatin1(pchPrefix), sContent + pchPrefix);
    for (const char* pchFile :
         {"statuspanel_english.txt", "statuspanel_errors_english.txt",
          "statuspanel_issues_english.txt", "statuspanel_status_english.txt",
          "statuspanel_basestations_english.txt", "statuspanel_firmware_english.txt",
          "statuspanel_diagnostics_english.txt"})
        Translator().LoadFallbackTokens(QStringLiteral("translations:") + pchFile);
    QCoreApplication::installTranslator(&Translator());
    g_pApplication->setStyleSheet(GetDesktopStylesheet(true));
}

bool KitApplication::ProcessEventsUntil(const std::function<bool()>& condition) {
    return WaitFor([&] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return condition();
    });
}

// Returns at once, before any window has shown. The timer's callback therefore holds copies of the
// action and the deadline, and it runs only while some event loop does.
void KitApplication::WhenShownImpl(std::function<bool(QWidget&)> act) {
    auto* pTimer = new QTimer;
    const os::CDeadline deadline(k_patience);
    QObject::connect(pTimer, &QTimer::timeout, [pTimer, act, deadline] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            if (pWidget->isVisible() && act(*pWidget)) {
                // The timer is the sender of the signal being handled, so it is deleted later from
                // the event loop and not here. Returning at once also leaves the widget alone
                // after the action, which may have closed it.
                pTimer->deleteLater();
                pTimer->stop();
                return;
            }
        }
        // Looked at after the windows, so one that shows up in the last round still counts.
        if (deadline.HasPassed()) {
            ADD_FAILURE() << "no such window showed";
            pTimer->stop();
            pTimer->deleteLater();
        }
    });
    pTimer->start(2);
}

} // namespace support
