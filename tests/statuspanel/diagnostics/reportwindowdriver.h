#pragma once

// Drives a system report window as a person does, and reads its tabs back as text.

#include "statuspanel/diagnostics/supporttooldroparea.h"
#include "statuspanel/diagnostics/systemreportwindow.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <ostream>

namespace support {

/// What the tabs show, as text, so that reports from different roads compare equal.
struct Tabs_t {
    QString sMain, sDevices, sUsb, sRaw;
    QStringList logFiles;
    int nLogEntries = 0;

    bool operator==(const Tabs_t&) const = default;
};

inline void PrintTo(const Tabs_t& tabs, std::ostream* pStream) {
    *pStream << "\nMain:\n"
             << tabs.sMain.toStdString() << "\nDevices:\n"
             << tabs.sDevices.toStdString() << "\nUSB:\n"
             << tabs.sUsb.toStdString() << "\nLogs: " << tabs.logFiles.join(u',').toStdString()
             << " with " << tabs.nLogEntries << " entries\nRaw: " << tabs.sRaw.size()
             << " characters\n";
}

/// Whether the window shows a parsed report on its tabs; with a text, that report.
inline bool ShowsReport(CQVRSystemReportWindow& window, const QString& sArriving = {}) {
    return window.IsDataReady() && window.findChild<QTabWidget*>()->isVisible() &&
           (sArriving.isEmpty() || window.RawText() == sArriving);
}

/// Shows every tab once, so that each fills, and reads them.
inline Tabs_t TabsOf(CQVRSystemReportWindow& window) {
    auto* pTabs = window.findChild<QTabWidget*>();
    const auto viewText = [&](int nTab) {
        return static_cast<QTextEdit*>(pTabs->widget(nTab))->toPlainText();
    };
    for (int nTab = 0; nTab < pTabs->count(); ++nTab)
        pTabs->setCurrentIndex(nTab);
    pTabs->setCurrentIndex(0);
    Tabs_t tabs{viewText(0), viewText(1), viewText(2),
                window.findChild<QPlainTextEdit*>(QStringLiteral("RawView"))->toPlainText()};
    auto* pFiles = window.findChild<QListWidget*>(QStringLiteral("LogFileList"));
    for (int nRow = 0; nRow < pFiles->count(); ++nRow)
        tabs.logFiles.push_back(pFiles->item(nRow)->text());
    tabs.nLogEntries = window.findChild<QListWidget*>(QStringLiteral("LogEntryList"))->count();
    return tabs;
}

inline QMimeData* MimeOf(const char* pchFormat, const QString& sData) {
    auto* pMime = new QMimeData;
    pMime->setData(QString::fromLatin1(pchFormat), sData.toUtf8());
    return pMime;
}

/// Drags the data into the window's bottom bar and drops it there.
inline void DropOn(CQVRSystemReportWindow& window, QMimeData* pMime) {
    auto* pArea = window.findChild<CQSupportToolDropArea*>();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, pMime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pArea, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, pMime, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(QApplication::sendEvent(pArea, &drop));
    delete pMime;
}

/// Drops a link on the bar and waits until its download has ended, well or not; false when it
/// did not end in time.
[[nodiscard]] inline bool DropLink(CQVRSystemReportWindow& window, const QString& sUrl) {
    auto* pNetwork =
        window.findChild<CQSupportToolDropArea*>()->findChild<QNetworkAccessManager*>();
    bool bEnded = false;
    const QMetaObject::Connection ended =
        QObject::connect(pNetwork, &QNetworkAccessManager::finished, [&] { bEnded = true; });
    DropOn(window, MimeOf("text/plain", sUrl));
    const bool bInTime = WaitFor([&] {
        QCoreApplication::processEvents();
        return bEnded;
    });
    QObject::disconnect(ended);
    return bInTime;
}

} // namespace support
