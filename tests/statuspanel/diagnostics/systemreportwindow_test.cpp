/*
 * Runs a real report window against canned report texts and compares what its tabs show, whichever
 * way a report arrives: passed in, loaded, dropped or downloaded. The fixture owns one window at a
 * time. Most tests hand a report over through TabsOfNextReport, which pumps events until the
 * window shows it and then takes a snapshot of the tabs that can be compared as a whole. Tests
 * also read QSettings directly, because the remembered folder, font size and visibility are part
 * of the behaviour they pin down.
 */
#include "../kit/kitapplication.h"
#include "reportwindowdriver.h"

#include "statuspanel/diagnostics/supporttooldroparea.h"
#include "statuspanel/diagnostics/systemreporttextbrowser.h"
#include "statuspanel/diagnostics/systemreportwindow.h"

#include "support/privatefolders.h"
#include "support/reports/systemreports.h"
#include "support/system/recordinghttpserver.h"
#include "support/system/reservedport.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QUrl>
#include <QWheelEvent>

#include <fstream>

namespace {

using support::KitApplication;
using support::ReportFacts_t;
using support::Tabs_t;

class ReportWindow : public KitApplication {
protected:
    // Deleting null does nothing, so a test that opens no window, or deletes its own and clears
    // the pointer, ends cleanly too.
    void TearDown() override { delete m_pWindow; }

    // Replaces m_pWindow without deleting the window it held, so a test that needs a second window
    // deletes the first one itself.
    CQVRSystemReportWindow& Open(const std::string& sContent, bool bAutoGenerate = false) {
        m_pWindow = new CQVRSystemReportWindow(nullptr, {}, QString::fromStdString(sContent),
                                               bAutoGenerate);
        // An auto-generating window stays unshown here, so its test can tell that it never made
        // itself visible by the time it completes.
        if (!bAutoGenerate)
            m_pWindow->show();
        return *m_pWindow;
    }

    /// Waits for the report that arrives next to be parsed and shown.
    Tabs_t TabsOfNextReport(const std::function<void()>& deliver,
                            const std::string& sArriving = {}) {
        deliver();
        // Parsing ends only while events are processed, so reading the tabs straight after
        // deliver() could return the state before the report.
        EXPECT_TRUE(ProcessEventsUntil(
            [&] { return support::ShowsReport(*m_pWindow, QString::fromStdString(sArriving)); }));
        return Tabs();
    }

    Tabs_t Tabs() const { return support::TabsOf(*m_pWindow); }

    void Drop(QMimeData* pMime) { support::DropOn(*m_pWindow, pMime); }

    /// Answers the next file dialog with the path.
    static void ChooseInNextFileDialog(const QString& sPath) {
        // Has to be called before the action that opens the dialog, since the answer is given from
        // inside that dialog's own display.
        WhenShown<QFileDialog>([sPath](QFileDialog& dialog) {
            dialog.selectFile(sPath);
            // QFileDialog declares accept() protected while QDialog has it public; the virtual
            // call through the base still runs QFileDialog's version.
            static_cast<QDialog&>(dialog).accept();
        });
    }

    // Outlives the window, because TearDown runs before the fixture's members are destroyed.
    support::CPrivateFolders m_folders;
    CQVRSystemReportWindow* m_pWindow = nullptr;
};

TEST_F(ReportWindow, SavedLoadedAndDroppedReportsGiveEqualTabs) {
    const std::string sReport = support::TaggedReport(3);
    const Tabs_t first = TabsOfNextReport([&] { Open(sReport); });
    EXPECT_TRUE(first.sDevices.contains(QString::fromLatin1(ReportFacts_t::k_pchHeadsetSerial)));
    EXPECT_EQ(first.logFiles, QStringList({ReportFacts_t::k_pchLogFile}));
    EXPECT_EQ(first.nLogEntries, 3) << "one entry per start banner";
    EXPECT_TRUE(first.sMain.contains(u"Lumetra Version 2.4.1"));
    EXPECT_TRUE(
        first.sMain.contains(u"Display 0: :0.0 1920x1080 @ (0, 0) Xvfb Primary Direct Mode"));
    // The raw tab has to hold the report unchanged, which is also what saving must write.
    EXPECT_EQ(first.sRaw, QString::fromStdString(sReport));

    const QString sSaved = QString::fromStdString(m_folders.TempPath("saved.txt"));
    ChooseInNextFileDialog(sSaved);
    m_pWindow->OnSaveToFile();
    QFile saved(sSaved);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), sReport);
    // Saving remembers only the folder, whereas loading further down remembers the full path under
    // a different key.
    EXPECT_EQ(QSettings().value("systemreport2/last_directory").toString(),
              QString::fromStdString(m_folders.TempPath()));

    ChooseInNextFileDialog(sSaved);
    EXPECT_EQ(TabsOfNextReport([&] { m_pWindow->OnLoadFile(); }), first) << "loaded by dialog";
    EXPECT_EQ(QSettings().value("supporttool/lastFile").toString(), sSaved);

    // A text/uri-list ends each of its lines with CR LF, hence the suffix on the single URL.
    EXPECT_EQ(
        TabsOfNextReport([&] {
            Drop(support::MimeOf("text/uri-list", QUrl::fromLocalFile(sSaved).toString() + "\r\n"));
        }),
        first)
        << "dropped as a file";

    const support::CRecordingHttpServer server(sReport);
    EXPECT_EQ(TabsOfNextReport([&] {
                  // ASSERT_TRUE leaves only this lambda, so TabsOfNextReport would still go on to
                  // wait after a refused drop.
                  ASSERT_TRUE(support::DropLink(
                      *m_pWindow, QString::fromStdString(server.Origin() + "/report.txt")));
              }),
              first)
        << "dropped as a link";
    // One drop has to cause exactly one request, not a probe followed by a download.
    EXPECT_EQ(server.GetRequests().size(), 1u);
}

TEST_F(ReportWindow, FailedDownloadKeepsTheReport) {
    const Tabs_t first = TabsOfNextReport([&] { Open(support::TaggedReport(2)); });
    const support::CReservedPort closedPort;
    ASSERT_TRUE(support::DropLink(
        *m_pWindow, QStringLiteral("https://127.0.0.1:%1/report.txt").arg(closedPort.Get())));
    QCoreApplication::processEvents();
    // Starting a download must not clear the parsed report: the window stays ready, and its tabs
    // equal the snapshot taken before the drop.
    EXPECT_TRUE(m_pWindow->IsDataReady());
    EXPECT_EQ(Tabs(), first);
}

TEST_F(ReportWindow, LegacyReportShowsItsOwnLinesAndFieldsStayText) {
    // Another report is shown first, so the legacy one has to replace its contents rather than
    // fill an empty window.
    TabsOfNextReport([&] { Open(support::TaggedReport(1)); });
    std::string sReport = support::LegacyReport(2);
    // 18 is the length of the searched text, leading space included: 1 + 7 + 1 + 9. The text must
    // occur in the report, or replace() throws on the npos position.
    sReport.replace(sReport.find(" Headset simulated"), 18, " Headset <b>bold</b> & co");
    const Tabs_t tabs = TabsOfNextReport(
        [&] { Drop(support::MimeOf("text/plain", QString::fromStdString(sReport))); });
    EXPECT_TRUE(tabs.sMain.contains(u"Performance drops:\t12/1 3/2 1/3 0/4 19/54000"));
    EXPECT_TRUE(tabs.sMain.contains(u"HMD:\tSimulated headset 2880x1600 90 Hz"));
    EXPECT_TRUE(tabs.sMain.contains(u"Quarn:\t1.0.4.2 (beta)"));
    EXPECT_TRUE(tabs.sDevices.contains(u"Headset <b>bold</b> & co"))
        << "report fields are no markup";
}

TEST_F(ReportWindow, CtrlWheelForwardShrinksEveryViewAndIsKept) {
    Open(support::TaggedReport(1));
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_pWindow->IsDataReady(); }));
    const auto browsers = m_pWindow->findChildren<CQVRSystemReportTextBrowser*>();
    ASSERT_GT(browsers.size(), 3);
    const int nBefore = browsers[0]->font().pointSize();
    // An angle delta of 120 is one wheel notch, 15 degrees in eighths of a degree, and is expected
    // to change the size by exactly one point.
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    // Goes to the viewport, the widget on which a scroll area receives its wheel events.
    QApplication::sendEvent(browsers[0]->viewport(), &wheel);
    for (auto* pBrowser : browsers)
        EXPECT_EQ(pBrowser->font().pointSize(), nBefore - 1);
    EXPECT_EQ(QSettings().value("ui/SystemReportTextBrowser/fontSize").toInt(), nBefore - 1);
    // A browser created afterwards has no link to the window, so it can get the new size only from
    // the stored setting.
    CQVRSystemReportTextBrowser fresh;
    EXPECT_EQ(fresh.font().pointSize(), nBefore - 1);
    // Keeps the changed size from reaching later readers of this key.
    QSettings().remove("ui/SystemReportTextBrowser/fontSize");
}

TEST_F(ReportWindow, AutoGenerationClosesAfterParsingAndNamesItsLogs) {
    // Preset to true so that a write by the auto-generating window would show; the ordinary window
    // at the end does store false when closed.
    QSettings().setValue("systemreport2/visible", true);
    bool bCompleted = false;
    CQVRSystemReportWindow& window = Open(support::TaggedReport(2), true);
    QStringList names;
    window.GetLogFileNames(names);
    EXPECT_TRUE(names.isEmpty()) << "nothing before the parse";
    // Connected before any events are processed, so the completion signal cannot be missed.
    QObject::connect(&window, &CQVRSystemReportWindow::SIG_AutoGenerationCompleted,
                     [&] { bCompleted = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return bCompleted; }));
    EXPECT_FALSE(window.isVisible());
    window.GetLogFileNames(names);
    EXPECT_EQ(names, QStringList({ReportFacts_t::k_pchLogFile}));
    EXPECT_TRUE(QSettings().value("systemreport2/visible").toBool()) << "left alone";

    // Open would overwrite the pointer, so the finished window is deleted first.
    delete m_pWindow;
    m_pWindow = nullptr;
    Open(support::TaggedReport(1)).close();
    EXPECT_FALSE(QSettings().value("systemreport2/visible").toBool());
}

} // namespace
