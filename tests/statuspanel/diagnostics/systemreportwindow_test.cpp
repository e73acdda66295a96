#include "../kit/kitapplication.h"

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

/// What the tabs show, as text, so that reports from different roads compare equal.
struct Tabs_t {
    QString sMain, sDevices, sUsb, sRaw;
    QStringList logFiles;
    int nLogEntries = 0;

    bool operator==(const Tabs_t&) const = default;
};

void PrintTo(const Tabs_t& tabs, std::ostream* pStream) {
    *pStream << "\nMain:\n"
             << tabs.sMain.toStdString() << "\nDevices:\n"
             << tabs.sDevices.toStdString() << "\nUSB:\n"
             << tabs.sUsb.toStdString() << "\nLogs: " << tabs.logFiles.join(u',').toStdString()
             << " with " << tabs.nLogEntries << " entries\nRaw: " << tabs.sRaw.size()
             << " characters\n";
}

class ReportWindow : public KitApplication {
protected:
    void TearDown() override { delete m_pWindow; }

    CQVRSystemReportWindow& Open(const std::string& sContent, bool bAutoGenerate = false) {
        m_pWindow = new CQVRSystemReportWindow(nullptr, {}, QString::fromStdString(sContent),
                                               bAutoGenerate);
        if (!bAutoGenerate)
            m_pWindow->show();
        return *m_pWindow;
    }

    /// Waits for the report that arrives next to be parsed and shown.
    Tabs_t TabsOfNextReport(const std::function<void()>& deliver,
                            const std::string& sArriving = {}) {
        deliver();
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return m_pWindow->IsDataReady() && m_pWindow->findChild<QTabWidget*>()->isVisible() &&
                   (sArriving.empty() || m_pWindow->RawText() == QString::fromStdString(sArriving));
        }));
        return Tabs();
    }

    Tabs_t Tabs() const {
        auto* pTabs = m_pWindow->findChild<QTabWidget*>();
        const auto viewText = [&](int nTab) {
            return static_cast<QTextEdit*>(pTabs->widget(nTab))->toPlainText();
        };
        // Every tab fills once shown.
        for (int nTab = 0; nTab < pTabs->count(); ++nTab)
            pTabs->setCurrentIndex(nTab);
        pTabs->setCurrentIndex(0);
        Tabs_t tabs{
            viewText(0), viewText(1), viewText(2),
            m_pWindow->findChild<QPlainTextEdit*>(QStringLiteral("RawView"))->toPlainText()};
        auto* pFiles = m_pWindow->findChild<QListWidget*>(QStringLiteral("LogFileList"));
        for (int nRow = 0; nRow < pFiles->count(); ++nRow)
            tabs.logFiles.push_back(pFiles->item(nRow)->text());
        tabs.nLogEntries =
            m_pWindow->findChild<QListWidget*>(QStringLiteral("LogEntryList"))->count();
        return tabs;
    }

    void Drop(QMimeData* pMime) {
        auto* pArea = m_pWindow->findChild<CQSupportToolDropArea*>();
        // As a person drags: into the bar, then the drop.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, pMime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pArea, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, pMime, Qt::LeftButton, Qt::NoModifier);
        EXPECT_TRUE(QApplication::sendEvent(pArea, &drop));
        delete pMime;
    }

    static QMimeData* Mime(const char* pchFormat, const QString& sData) {
        auto* pMime = new QMimeData;
        pMime->setData(QString::fromLatin1(pchFormat), sData.toUtf8());
        return pMime;
    }

    /// Answers the next file dialog with the path.
    static void ChooseInNextFileDialog(const QString& sPath) {
        WhenShown<QFileDialog>([sPath](QFileDialog& dialog) {
            dialog.selectFile(sPath);
            static_cast<QDialog&>(dialog).accept();
        });
    }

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
    EXPECT_EQ(first.sRaw, QString::fromStdString(sReport));

    const QString sSaved = QString::fromStdString(m_folders.TempPath("saved.txt"));
    ChooseInNextFileDialog(sSaved);
    m_pWindow->OnSaveToFile();
    QFile saved(sSaved);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), sReport);
    EXPECT_EQ(QSettings().value("systemreport2/last_directory").toString(),
              QString::fromStdString(m_folders.TempPath()));

    ChooseInNextFileDialog(sSaved);
    EXPECT_EQ(TabsOfNextReport([&] { m_pWindow->OnLoadFile(); }), first) << "loaded by dialog";
    EXPECT_EQ(QSettings().value("supporttool/lastFile").toString(), sSaved);

    EXPECT_EQ(TabsOfNextReport([&] {
                  Drop(Mime("text/uri-list", QUrl::fromLocalFile(sSaved).toString() + "\r\n"));
              }),
              first)
        << "dropped as a file";

    const support::CRecordingHttpServer server(sReport);
    EXPECT_EQ(
        TabsOfNextReport(
            [&] {
                Drop(Mime("text/plain", QString::fromStdString(server.Origin() + "/report.txt")));
            },
            sReport),
        first)
        << "dropped as a link";
}

TEST_F(ReportWindow, FailedDownloadKeepsTheReport) {
    const Tabs_t first = TabsOfNextReport([&] { Open(support::TaggedReport(2)); });
    const support::CReservedPort closedPort;
    auto* pNetwork =
        m_pWindow->findChild<CQSupportToolDropArea*>()->findChild<QNetworkAccessManager*>();
    ASSERT_NE(pNetwork, nullptr);
    bool bFinished = false;
    QObject::connect(pNetwork, &QNetworkAccessManager::finished, [&] { bFinished = true; });
    Drop(Mime("text/plain",
              QStringLiteral("https://127.0.0.1:%1/report.txt").arg(closedPort.Get())));
    ASSERT_TRUE(ProcessEventsUntil([&] { return bFinished; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_pWindow->IsDataReady());
    EXPECT_EQ(Tabs(), first);
}

TEST_F(ReportWindow, LegacyReportShowsItsOwnLinesAndFieldsStayText) {
    TabsOfNextReport([&] { Open(support::TaggedReport(1)); });
    std::string sReport = support::LegacyReport(2);
    sReport.replace(sReport.find(" Headset simulated"), 18, " Headset <b>bold</b> & co");
    const Tabs_t tabs =
        TabsOfNextReport([&] { Drop(Mime("text/plain", QString::fromStdString(sReport))); });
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
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(browsers[0]->viewport(), &wheel);
    for (auto* pBrowser : browsers)
        EXPECT_EQ(pBrowser->font().pointSize(), nBefore - 1);
    EXPECT_EQ(QSettings().value("ui/SystemReportTextBrowser/fontSize").toInt(), nBefore - 1);
    CQVRSystemReportTextBrowser fresh;
    EXPECT_EQ(fresh.font().pointSize(), nBefore - 1);
    QSettings().remove("ui/SystemReportTextBrowser/fontSize");
}

TEST_F(ReportWindow, AutoGenerationClosesAfterParsingAndNamesItsLogs) {
    QSettings().setValue("systemreport2/visible", true);
    bool bCompleted = false;
    CQVRSystemReportWindow& window = Open(support::TaggedReport(2), true);
    QStringList names;
    window.GetLogFileNames(names);
    EXPECT_TRUE(names.isEmpty()) << "nothing before the parse";
    QObject::connect(&window, &CQVRSystemReportWindow::SIG_AutoGenerationCompleted,
                     [&] { bCompleted = true; });
    ASSERT_TRUE(ProcessEventsUntil([&] { return bCompleted; }));
    EXPECT_FALSE(window.isVisible());
    window.GetLogFileNames(names);
    EXPECT_EQ(names, QStringList({ReportFacts_t::k_pchLogFile}));
    EXPECT_TRUE(QSettings().value("systemreport2/visible").toBool()) << "left alone";

    delete m_pWindow;
    m_pWindow = nullptr;
    Open(support::TaggedReport(1)).close();
    EXPECT_FALSE(QSettings().value("systemreport2/visible").toBool());
}

} // namespace
