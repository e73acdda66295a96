#pragma once

#include <QDialog>
#include <QThread>

#include <memory>

class CQSupportToolDropArea;
class CQSystemReportWorker;
class CQVRSystemReportTextBrowser;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTextEdit;

/// Shows a system report on tabs. The report comes from the worker (Refresh, or a first showing
/// without a text), from a file the user opens, or from what is dropped on the bottom bar; the
/// worker parses it on its own thread. In auto-generation mode the window only shows its progress,
/// and closes with SIG_AutoGenerationCompleted once the report is parsed.
class CQVRSystemReportWindow : public QDialog {
    Q_OBJECT
public:
    CQVRSystemReportWindow(QWidget* pParent, Qt::WindowFlags flags, const QString& sContent,
                           bool bAutoGenerate);
    ~CQVRSystemReportWindow() override;

    /// The log files of the parsed report; empty before a parse has finished.
    void GetLogFileNames(QStringList& names) const;

    bool IsDataReady() const { return m_bDataReady; }
    const QString& RawText() const { return m_sRawText; }

signals:
    void SIG_ParseString(const QString& sContent);
    void SIG_AcquireData();
    void SIG_AutoGenerationCompleted();

public slots:
    void OnCurrentTabIndexChanged(int nIndex);
    void OnCopyToClipboard();
    void OnSaveToFile();
    void OnRefresh();
    void OnParsingDone();
    void OnAcquiringDone(const QString& sContent);
    void OnShowProgressUI();
    void OnShowDataUI();
    void OnRawTextSearchForward();
    void OnRawTextSearchBackward();
    void OnUpdateProgressLabel(const QString& sText);
    void OnCurrentLogFileRowChanged(int nCurrentRow);
    void OnCurrentLogFileEntryRowChanged(int nCurrentRow);
    void OnCurrentConfigRowChanged(int nCurrentRow);
    void OnZoomHappened(QTextEdit* pBrowser);
    void OnContentIsAvailable(const QString& sContent);
    void OnLoadFile();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    CQVRSystemReportTextBrowser* AddBrowser(QWidget* pParent);
    void BuildPages();
    void BuildConfigurationPage();
    void BuildLogsPage();
    void BuildRawPage();
    void BuildDropArea();
    void ClearAll();
    /// Hands the worker the status app's state as it is now, then asks for a new report.
    void RequestReport();
    void ParseNewContent(const QString& sContent);
    void FillTab(QWidget* pPage);
    void FillMain();
    void FillIssues();
    void FillDevices();
    void FillUsb();
    void FillLogs();
    void FillConfiguration();
    void FillRaw();

    bool m_bDataReady = false;
    QList<QTextEdit*> m_browsers;
    QWidget* m_pProgressPage = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QTabWidget* m_pTabs = nullptr;
    CQSupportToolDropArea* m_pDropArea = nullptr;
    CQVRSystemReportTextBrowser* m_pIssuesView = nullptr;
    CQVRSystemReportTextBrowser* m_pMainView = nullptr;
    CQVRSystemReportTextBrowser* m_pDevicesView = nullptr;
    CQVRSystemReportTextBrowser* m_pUsbView = nullptr;
    QWidget* m_pLogsPage = nullptr;
    CQVRSystemReportTextBrowser* m_pLogEntryView = nullptr;
    QListWidget* m_pLogFileList = nullptr;
    QListWidget* m_pLogEntryList = nullptr;
    QWidget* m_pConfigurationPage = nullptr;
    QListWidget* m_pConfigRowList = nullptr;
    CQVRSystemReportTextBrowser* m_pConfigSummaryView = nullptr;
    CQVRSystemReportTextBrowser* m_pConfigContentView = nullptr;
    QWidget* m_pRawPage = nullptr;
    QPlainTextEdit* m_pRawView = nullptr;
    QLineEdit* m_pSearchLine = nullptr;
    // The worker lives on this thread and is deleted once it has stopped.
    QThread m_workerThread;
    std::unique_ptr<CQSystemReportWorker> m_pWorker;
    QString m_sRawText;
    /// The tab to show when a refreshed report arrives; -1 for none.
    int m_nRememberedTab = -1;
    const bool m_bAutoGenerate;
};
