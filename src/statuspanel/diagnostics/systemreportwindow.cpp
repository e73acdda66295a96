/*
 * Shows a system report in tabs, with buttons to refresh, copy and save it and a drop area to load
 * another. Text handed in, or gathered by the worker in its own thread, is parsed by that worker,
 * and OnParsingDone then fills the pages from the worker's record. The Fill methods read this
 * record on the GUI thread, so they must run only between a finished parse and the next request,
 * which m_bDataReady marks. ClearAll has to precede new data, since a filled page refuses a second
 * fill. An auto-generating window shows progress only and closes itself after the parse.
 */
#include "systemreportwindow.h"

#include "supporttooldroparea.h"
#include "systemreportinputs.h"
#include "systemreporttextbrowser.h"
#include "systemreportworker.h"

#include "statuspanel/kit/vrmessagebox.h"
#include "vrcore/files.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

#include <algorithm>
#include <ctime>

namespace {

constexpr const char* k_pchVisibleKey = "systemreport2/visible";
constexpr const char* k_pchGeometryKey = "systemreport2/geometry";
constexpr const char* k_pchLastDirectoryKey = "systemreport2/last_directory";
constexpr const char* k_pchLastFileKey = "supporttool/lastFile";
// Dynamic property that marks a page as filled. The Fill methods set it and ClearAll resets it.
constexpr const char* k_pchFilledProperty = "FilledWithData";

// The store's id of the runtime's own main install; a report from it says so on the Main tab.
constexpr const char* k_pchMainInstallStoreAppId = "731120";

constexpr QSize k_autoGenerationSize{400, 200};
constexpr QSize k_normalSize{600, 500};
constexpr int k_nBusyBarWidth = 300;
constexpr int k_nListHeight = 120;
constexpr int k_nConfigListWidth = 170;
constexpr int k_nLogListWidth = 210;
// The raw view's own tab width; it matches the 40 spaces that the text browsers use, so columns
// look alike in both.
constexpr int k_nTabStopSpaces = 40;

// The values are row numbers in the configuration list, so their order must match the order in
// which FillConfiguration adds the rows. A new row needs an entry here, a label there and a case
// in OnCurrentConfigRowChanged.
enum EConfigRow {
    ConfigRow_System,
    ConfigRow_Chaperone,
    ConfigRow_TrackingDatabase,
    ConfigRow_Other
};

// Inserts at the end of the document. The cursor is moved first because insertion happens at the
// cursor, which a click or a search may have left anywhere. The text is parsed as markup, so
// report values must pass through Escaped before they are built into it.
void AppendHtml(QTextEdit& view, const QString& sHtml) {
    view.moveCursor(QTextCursor::End);
    view.insertHtml(sHtml);
}

// Counterpart of AppendHtml for text that is shown literally: characters such as "<" need no
// escaping here, and tabs and line breaks are kept.
void AppendText(QTextEdit& view, const QString& sText) {
    view.moveCursor(QTextCursor::End);
    view.insertPlainText(sText);
}

// An object that never had the property gives an invalid variant, which reads as false, so a new
// page counts as not filled.
bool IsFilled(const QObject& object) {
    return object.property(k_pchFilledProperty).toBool();
}

void SetFilled(QObject& object, bool bFilled) {
    object.setProperty(k_pchFilledProperty, bFilled);
}

QString Escaped(const QString& sText) {
    return sText.toHtmlEscaped();
}

/// Replaces every "${Key}" by the key's translation.
QString ReplaceTokens(QString sText) {
    // Each round takes the first token left. In "a${Key}b" nStart is 1 and nEnd is 6, so three
    // characters from position 3 give "Key" and six characters from position 1 are replaced. A
    // token without a closing brace ends the loop and stays in the text.
    for (qsizetype nStart = sText.indexOf(u"${"); nStart >= 0; nStart = sText.indexOf(u"${")) {
        const qsizetype nEnd = sText.indexOf(u'}', nStart);
        if (nEnd < 0)
            break;
        const QByteArray key = sText.mid(nStart + 2, nEnd - nStart - 2).toUtf8();
        // The context is the class name, the one that tr() uses in this class, so tokens and tr()
        // texts share their catalog entries. A key without a translation comes back as the key
        // itself.
        sText.replace(nStart, nEnd - nStart + 1,
                      QCoreApplication::translate("CQVRSystemReportWindow", key.constData()));
    }
    return sText;
}

} // namespace

// Builds the widgets first, then the worker and its connections, then starts the thread and sends
// the first request. The order matters: OnShowProgressUI needs the pages, and the signals need
// their connections before the first one is emitted.
CQVRSystemReportWindow::CQVRSystemReportWindow(QWidget* pParent, Qt::WindowFlags flags,
                                               const QString& sContent, bool bAutoGenerate)
    : QDialog(pParent, flags), m_bAutoGenerate(bAutoGenerate) {
    setObjectName(QStringLiteral("SystemReportWindow"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (m_bAutoGenerate) {
        // A person waits for it; only its creator ends it.
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowFlag(Qt::CustomizeWindowHint, true);
    }
    setWindowTitle(tr("System Report"));
    BuildPages();
    OnShowProgressUI();
    if (m_bAutoGenerate) {
        setFixedSize(k_autoGenerationSize);
    } else {
        // The default size stands when no geometry is stored, since restoreGeometry rejects an
        // empty array and changes nothing.
        resize(k_normalSize);
        QSettings settings;
        // Stays true in the settings for as long as the window is open; closeEvent sets it back to
        // false.
        settings.setValue(k_pchVisibleKey, true);
        restoreGeometry(settings.value(k_pchGeometryKey).toByteArray());
    }

    m_pWorker = std::make_unique<CQSystemReportWorker>();
    // From here on the worker's slots run in the worker thread when reached through signals, and
    // its own signals arrive queued on the GUI thread. Direct calls such as ResetData, SetInputs
    // and Data still run in the caller's thread, so they belong in moments without a running
    // request.
    m_pWorker->moveToThread(&m_workerThread);
    connect(this, &CQVRSystemReportWindow::SIG_ParseString, m_pWorker.get(),
            &CQSystemReportWorker::DoParseString);
    connect(this, &CQVRSystemReportWindow::SIG_AcquireData, m_pWorker.get(),
            &CQSystemReportWorker::DoAcquireData);
    connect(m_pWorker.get(), &CQSystemReportWorker::SIG_ParsingDone, this,
            &CQVRSystemReportWindow::OnParsingDone);
    connect(m_pWorker.get(), &CQSystemReportWorker::SIG_AcquiringDone, this,
            &CQVRSystemReportWindow::OnAcquiringDone);
    connect(m_pWorker.get(), &CQSystemReportWorker::SIG_UpdateProgressLabel, this,
            &CQVRSystemReportWindow::OnUpdateProgressLabel);

    if (m_bAutoGenerate) {
        show();
        raise();
        activateWindow();
        setModal(true);
    }
    m_workerThread.setObjectName(QStringLiteral("SystemReportWorker"));
    m_workerThread.start(QThread::InheritPriority);
    // The thread has not run any request yet, so the record is free.
    m_pWorker->ResetData();
    // Text handed in needs only parsing. Without it the report is gathered first, and
    // OnAcquiringDone starts the parse.
    if (!sContent.isEmpty()) {
        // Kept here because SIG_ParsingDone brings no text back, while the raw page, the clipboard
        // and the saved file all need it.
        m_sRawText = sContent;
        emit SIG_ParseString(sContent);
    } else {
        ClearAll();
        RequestReport();
    }
}

// Hands the worker a fresh snapshot and then starts it. The snapshot is taken here because the app
// state belongs to the GUI thread, and it is set before the signal because the worker may begin as
// soon as the request is queued.
void CQVRSystemReportWindow::RequestReport() {
    m_pWorker->SetInputs(CaptureSystemReportInputs());
    emit SIG_AcquireData();
}

// The body runs before the members are destroyed, so the thread has ended by the time the worker
// and the thread object go. quit() takes effect once the worker returns to its event loop; wait()
// has no time limit, so closing down during a request blocks until that request is finished.
CQVRSystemReportWindow::~CQVRSystemReportWindow() {
    m_workerThread.quit();
    m_workerThread.wait();
}

// Creates a text view and enters it in m_browsers, the list that OnZoomHappened walks to keep the
// font sizes equal. A view created in another way would not follow the zoom. The parent widget
// owns the view.
CQVRSystemReportTextBrowser* CQVRSystemReportWindow::AddBrowser(QWidget* pParent) {
    auto* pBrowser = new CQVRSystemReportTextBrowser(pParent);
    pBrowser->setFrameShape(QFrame::NoFrame);
    // Follows the constructor, which may have restored a stored font size; the tab width depends
    // on that font.
    CQVRSystemReportTextBrowser::SetTabStops(*pBrowser);
    m_browsers.push_back(pBrowser);
    connect(pBrowser, &CQVRSystemReportTextBrowser::SIG_ZoomHappened, this,
            &CQVRSystemReportWindow::OnZoomHappened);
    return pBrowser;
}

// Stacks the progress page, the tabs and the drop area in one layout. OnShowProgressUI and
// OnShowDataUI then switch between them by visibility alone, so the widgets last as long as the
// window and are emptied rather than rebuilt.
void CQVRSystemReportWindow::BuildPages() {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);

    m_pProgressPage = new QWidget(this);
    auto* pProgressLayout = new QVBoxLayout(m_pProgressPage);
    pProgressLayout->setContentsMargins(0, 0, 0, 0);
    auto* pBusy = new QProgressBar(m_pProgressPage);
    // An empty range makes the bar a busy indicator, as the work reports texts but no percentage.
    pBusy->setRange(0, 0);
    pBusy->setFixedWidth(k_nBusyBarWidth);
    m_pStatusLabel = new QLabel(m_pProgressPage);
    m_pStatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    m_pStatusLabel->setAlignment(Qt::AlignCenter);
    pProgressLayout->addStretch();
    pProgressLayout->addWidget(pBusy, 0, Qt::AlignHCenter);
    pProgressLayout->addWidget(m_pStatusLabel, 0, Qt::AlignHCenter);
    pProgressLayout->addStretch();
    pLayout->addWidget(m_pProgressPage);

    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("SystemReportTabs"));
    m_pTabs->setDocumentMode(true);
    pLayout->addWidget(m_pTabs);

    m_pMainView = AddBrowser(m_pTabs);
    m_pTabs->addTab(m_pMainView, tr("SystemReport_Main"));
    // The issues page exists only with this program argument, so code that touches m_pIssuesView
    // has to test it for null. It also shifts the later tabs by one, which is why FillTab compares
    // page pointers and not tab numbers.
    if (QCoreApplication::arguments().contains(QStringLiteral("showIssues"))) {
        m_pIssuesView = AddBrowser(m_pTabs);
        m_pTabs->addTab(m_pIssuesView, tr("SystemReport_Issues"));
    }
    m_pDevicesView = AddBrowser(m_pTabs);
    m_pTabs->addTab(m_pDevicesView, tr("SystemReport_Devices"));
    m_pUsbView = AddBrowser(m_pTabs);
    m_pUsbView->setReadOnly(true);
    m_pUsbView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pTabs->addTab(m_pUsbView, tr("SystemReport_USB"));

    BuildConfigurationPage();
    BuildLogsPage();
    BuildRawPage();
    // Connected after the tabs are added, because adding the first one already changes the current
    // index.
    connect(m_pTabs, &QTabWidget::currentChanged, this,
            &CQVRSystemReportWindow::OnCurrentTabIndexChanged);

    BuildDropArea();
    pLayout->addWidget(m_pDropArea);
}

// Lays out a row list and a summary view above a content view. Choosing a row makes
// OnCurrentConfigRowChanged rewrite the content view.
void CQVRSystemReportWindow::BuildConfigurationPage() {
    m_pConfigurationPage = new QWidget(m_pTabs);
    auto* pConfigLayout = new QVBoxLayout(m_pConfigurationPage);
    pConfigLayout->setContentsMargins(0, 0, 0, 0);
    auto* pConfigTop = new QHBoxLayout;
    m_pConfigRowList = new QListWidget(m_pConfigurationPage);
    m_pConfigRowList->setMaximumSize(k_nConfigListWidth, k_nListHeight);
    m_pConfigRowList->setFrameShape(QFrame::NoFrame);
    m_pConfigRowList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pConfigSummaryView = AddBrowser(m_pConfigurationPage);
    m_pConfigSummaryView->setMaximumHeight(k_nListHeight);
    pConfigTop->addWidget(m_pConfigRowList);
    pConfigTop->addWidget(m_pConfigSummaryView);
    m_pConfigContentView = AddBrowser(m_pConfigurationPage);
    pConfigLayout->addLayout(pConfigTop);
    pConfigLayout->addWidget(m_pConfigContentView);
    connect(m_pConfigRowList, &QListWidget::currentRowChanged, this,
            &CQVRSystemReportWindow::OnCurrentConfigRowChanged);
    m_pTabs->addTab(m_pConfigurationPage, tr("SystemReport_Configuration"));
}

// Lays out two lists above the entry view. They work as a chain: a row change in the file list
// refills the entry list, and a row change there rewrites the entry view.
void CQVRSystemReportWindow::BuildLogsPage() {
    m_pLogsPage = new QWidget(m_pTabs);
    auto* pLogsLayout = new QVBoxLayout(m_pLogsPage);
    pLogsLayout->setContentsMargins(0, 0, 0, 0);
    auto* pLogsTop = new QHBoxLayout;
    m_pLogFileList = new QListWidget(m_pLogsPage);
    m_pLogFileList->setObjectName(QStringLiteral("LogFileList"));
    m_pLogEntryList = new QListWidget(m_pLogsPage);
    m_pLogEntryList->setObjectName(QStringLiteral("LogEntryList"));
    for (QListWidget* pList : {m_pLogFileList, m_pLogEntryList}) {
        pList->setFixedWidth(k_nLogListWidth);
        pList->setFrameShape(QFrame::NoFrame);
        pList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pList->setMaximumHeight(k_nListHeight);
        pLogsTop->addWidget(pList);
    }
    auto* pLogsSide = AddBrowser(m_pLogsPage);
    pLogsSide->setMaximumHeight(k_nListHeight);
    pLogsTop->addWidget(pLogsSide);
    m_pLogEntryView = AddBrowser(m_pLogsPage);
    pLogsLayout->addLayout(pLogsTop);
    pLogsLayout->addWidget(m_pLogEntryView);
    connect(m_pLogFileList, &QListWidget::currentRowChanged, this,
            &CQVRSystemReportWindow::OnCurrentLogFileRowChanged);
    connect(m_pLogEntryList, &QListWidget::currentRowChanged, this,
            &CQVRSystemReportWindow::OnCurrentLogFileEntryRowChanged);
    m_pTabs->addTab(m_pLogsPage, tr("SystemReport_Logs"));
}

// Builds the page with the unparsed report and a search line below it. Enter in the line searches
// forward; the other search keys come through eventFilter.
void CQVRSystemReportWindow::BuildRawPage() {
    m_pRawPage = new QWidget(m_pTabs);
    auto* pRawLayout = new QVBoxLayout(m_pRawPage);
    pRawLayout->setContentsMargins(0, 0, 0, 0);
    m_pRawView = new QPlainTextEdit(m_pRawPage);
    m_pRawView->setObjectName(QStringLiteral("RawView"));
    m_pRawView->setReadOnly(true);
    // Set after setReadOnly, which chooses interaction flags of its own; in the other order
    // selection by keyboard would be lost.
    m_pRawView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_pRawView->setLineWrapMode(QPlainTextEdit::NoWrap);
    // SetTabStops takes a QTextEdit, which a QPlainTextEdit is not, so the distance is worked out
    // here. For the same reason this view is not in m_browsers and keeps its font size when the
    // others zoom.
    m_pRawView->setTabStopDistance(k_nTabStopSpaces *
                                   QFontMetricsF(m_pRawView->font()).horizontalAdvance(u' '));
    m_pSearchLine = new QLineEdit(m_pRawPage);
    m_pSearchLine->setObjectName(QStringLiteral("SearchLine"));
    pRawLayout->addWidget(m_pRawView);
    pRawLayout->addWidget(m_pSearchLine);
    connect(m_pSearchLine, &QLineEdit::returnPressed, this,
            &CQVRSystemReportWindow::OnRawTextSearchForward);
    // Lets the window see key presses of both widgets before they handle them, so the search keys
    // work wherever the focus is on this page.
    m_pRawView->installEventFilter(this);
    m_pSearchLine->installEventFilter(this);
    m_pTabs->addTab(m_pRawPage, tr("SystemReport_Raw"));
}

void CQVRSystemReportWindow::BuildDropArea() {
    m_pDropArea = new CQSupportToolDropArea(this);
    auto* pLayout = new QHBoxLayout(m_pDropArea);
    struct Button_t {
        const char* pchText;
        const char* pchName;
        void (CQVRSystemReportWindow::*pSlot)();
    };
    // QT_TR_NOOP only marks the texts for translation; tr() in the loop below looks them up.
    const Button_t buttons[] = {
        {QT_TR_NOOP("SystemReport_Refresh"), "RefreshButton", &CQVRSystemReportWindow::OnRefresh},
        {QT_TR_NOOP("SystemReport_CopyToClipboard"), "CopyButton",
         &CQVRSystemReportWindow::OnCopyToClipboard},
        {QT_TR_NOOP("SystemReport_SaveToFile"), "SaveButton",
         &CQVRSystemReportWindow::OnSaveToFile},
    };
    for (const Button_t& button : buttons) {
        auto* pButton = new QPushButton(tr(button.pchText), m_pDropArea);
        // Push buttons in a dialog are auto-default, so without this Enter in the search line
        // would also click one of them.
        pButton->setAutoDefault(false);
        pButton->setObjectName(QString::fromLatin1(button.pchName));
        connect(pButton, &QPushButton::clicked, this, button.pSlot);
        pLayout->addWidget(pButton);
        // Refresh on the left, the other two on the right.
        if (button.pSlot == &CQVRSystemReportWindow::OnRefresh)
            pLayout->addStretch();
    }
    connect(m_pDropArea, &CQSupportToolDropArea::SIG_ContentIsAvailable, this,
            &CQVRSystemReportWindow::OnContentIsAvailable);
    connect(m_pDropArea, &CQSupportToolDropArea::SIG_LoadFileRequested, this,
            &CQVRSystemReportWindow::OnLoadFile);
}

// Gives the file names in the order of the parsed record. The list is emptied first, so a caller
// gets an empty one, not old names, while a report is being gathered or parsed.
void CQVRSystemReportWindow::GetLogFileNames(QStringList& names) const {
    names.clear();
    if (!m_bDataReady || m_sRawText.isEmpty())
        return;
    for (const auto& pLog : m_pWorker->Data().logFiles)
        names.push_back(pLog->sFileName);
}

void CQVRSystemReportWindow::OnShowProgressUI() {
    m_pProgressPage->setVisible(true);
    m_pTabs->setVisible(false);
    m_pDropArea->setVisible(false);
}

// Shows the tabs and returns to the tab that OnRefresh remembered. A negative index, meaning no
// tab, becomes 0, the main page.
void CQVRSystemReportWindow::OnShowDataUI() {
    m_pProgressPage->setVisible(false);
    m_pTabs->setVisible(true);
    m_pDropArea->setVisible(true);
    m_pTabs->setCurrentIndex(std::max(m_nRememberedTab, 0));
    // Called directly because setCurrentIndex emits nothing when the index stays the same. If it
    // did change, the second call does little, as filled pages are skipped.
    OnCurrentTabIndexChanged(m_pTabs->currentIndex());
}

// Empties the pages and resets their filled flags. Both must happen together: a page that is
// cleared but still flagged would stay blank, since its Fill method returns at once. m_sRawText is
// not touched here; the callers or the next answer replace it.
void CQVRSystemReportWindow::ClearAll() {
    for (CQVRSystemReportTextBrowser* pView :
         {m_pIssuesView, m_pMainView, m_pDevicesView, m_pUsbView}) {
        // The issues view is null without its program argument.
        if (!pView)
            continue;
        pView->clear();
        SetFilled(*pView, false);
    }
    // Clearing a list that has a current row reports row -1 to its handler, so the row handlers
    // have to accept negative numbers.
    m_pLogFileList->clear();
    m_pLogEntryList->clear();
    m_pLogEntryView->clear();
    SetFilled(*m_pLogsPage, false);
    SetFilled(*m_pConfigurationPage, false);
    m_pConfigRowList->clear();
    m_pConfigSummaryView->clear();
    m_pConfigContentView->clear();
    m_pRawView->clear();
    SetFilled(*m_pRawView, false);
}

void CQVRSystemReportWindow::OnContentIsAvailable(const QString& sContent) {
    qDebug() << "CQVRSystemReportWindow::OnContentIsAvailable";
    ParseNewContent(sContent);
}

// Common path for dropped and loaded reports. The progress page goes up first, which hides the
// drop area and its buttons, so no further request can start from there until OnShowDataUI brings
// them back.
void CQVRSystemReportWindow::ParseNewContent(const QString& sContent) {
    OnShowProgressUI();
    ClearAll();
    // No parse runs while the drop area is hidden, so the worker's record is free.
    m_pWorker->ResetData();
    m_bDataReady = false;
    m_sRawText = sContent;
    m_pStatusLabel->setText(tr("SystemReport_Progress_ParseReport"));
    emit SIG_ParseString(sContent);
}

void CQVRSystemReportWindow::OnRefresh() {
    // Read before the pages change, so that the user lands on the same tab when the new report is
    // ready.
    m_nRememberedTab = m_pTabs->currentIndex();
    OnShowProgressUI();
    ClearAll();
    m_bDataReady = false;
    RequestReport();
}

// Receives the gathered report as text and sends it back to the worker for parsing. Fresh, loaded
// and dropped reports thus take the same parse step and fill the pages in the same way.
void CQVRSystemReportWindow::OnAcquiringDone(const QString& sContent) {
    m_sRawText = sContent;
    m_pStatusLabel->setText(tr("SystemReport_Progress_ParseReport"));
    emit SIG_ParseString(sContent);
}

void CQVRSystemReportWindow::OnUpdateProgressLabel(const QString& sText) {
    m_pStatusLabel->setText(sText);
}

// Ends a run. From here the GUI thread may read the worker's record, until the next request.
void CQVRSystemReportWindow::OnParsingDone() {
    m_bDataReady = true;
    m_pStatusLabel->clear();
    if (m_bAutoGenerate) {
        // Leads to closeEvent, which emits SIG_AutoGenerationCompleted. The pages are never filled
        // in this mode.
        close();
        return;
    }
    FillMain();
    FillIssues();
    FillDevices();
    FillUsb();
    FillLogs();
    FillConfiguration();
    FillRaw();
    OnShowDataUI();
}

void CQVRSystemReportWindow::OnCurrentTabIndexChanged(int) {
    // Tabs can change before a report is there; the worker's record must not be read then.
    if (!m_bDataReady)
        return;
    FillTab(m_pTabs->currentWidget());
}

// Fills the given page if it is still empty. OnParsingDone has normally filled the pages already,
// so a tab change mainly selects the first log file again or puts the focus in the search line.
void CQVRSystemReportWindow::FillTab(QWidget* pPage) {
    if (pPage == m_pIssuesView)
        FillIssues();
    else if (pPage == m_pMainView)
        FillMain();
    else if (pPage == m_pDevicesView)
        FillDevices();
    else if (pPage == m_pUsbView)
        FillUsb();
    else if (pPage == m_pLogsPage)
        FillLogs();
    else if (pPage == m_pConfigurationPage)
        FillConfiguration();
    else if (pPage == m_pRawPage) {
        FillRaw();
        m_pSearchLine->setFocus();
    }
}

// Writes the main page from the parsed record. Lines with headings go in as HTML and the rest as
// plain text, whose tabs line up with the view's tab stops.
void CQVRSystemReportWindow::FillMain() {
    if (IsFilled(*m_pMainView))
        return;
    SetFilled(*m_pMainView, true);
    const SystemReportData_t& data = m_pWorker->Data();
    QTextEdit& view = *m_pMainView;
    AppendHtml(view,
               QStringLiteral("<B>Lumetra Version %1</B><BR>").arg(Escaped(data.sRuntimeVersion)));
    // The multi-argument arg() fills the places in a single pass, so a value that itself contains
    // "%2" is left as it is. An empty branch is shown as "Public".
    AppendText(view, QStringLiteral("Quarn:\t%1 (%2)")
                         .arg(data.sStoreClientVersion, data.sStoreClientBranch.isEmpty()
                                                            ? QStringLiteral("Public")
                                                            : data.sStoreClientBranch));
    AppendText(view, data.sStoreAppId == QLatin1String(k_pchMainInstallStoreAppId)
                         ? QStringLiteral(" running out of [Main] Lumetra\n")
                         : QStringLiteral("\n"));
    AppendText(view, QStringLiteral("Tracking:\t%1\n").arg(data.sTracking));
    AppendText(view, QStringLiteral("OS:\t%1 (%2)\n")
                         .arg(data.sOperatingSystemName, data.sOperatingSystemVersion));
    AppendText(view, QStringLiteral("Direct Mode Graphics:\t%1\n").arg(data.sGraphics));
    AppendHtml(view, QStringLiteral("<BR><B>System</B><BR>"));
    AppendText(view, QStringLiteral("Admin:\t%1\n").arg(data.sAdministrator));
    AppendText(view, QStringLiteral("Async Reprojection:\t%1\n").arg(data.sAsyncReprojection));
    // The ready-made summary wins. Without it the line is built from the separate counters: 5, 2,
    // 0 and 1 drops with 12 dropped of 9000 frames read "5/1 2/2 0/3 1/4 12/9000".
    if (!data.sPerformanceDrops.isEmpty()) {
        AppendText(view, QStringLiteral("Performance drops:\t%1\n").arg(data.sPerformanceDrops));
    } else {
        AppendText(view, QStringLiteral("Performance drops:\t%1/1 %2/2 %3/3 %4/4 %5/%6\n")
                             .arg(data.sLegacySingleFrameDrops, data.sLegacyTwoFrameDrops,
                                  data.sLegacyThreeFrameDrops, data.sLegacyFourOrMoreFrameDrops,
                                  data.sLegacyDroppedFrames, data.sLegacyTotalFrames));
    }
    AppendText(view, QStringLiteral("User IPD (m):\t%1\n").arg(data.sUserIpd));
    AppendHtml(view, QStringLiteral("<BR><B>Displays</B> - %1<BR>")
                         .arg(data.bDirectMode ? QStringLiteral("Direct Mode")
                                               : QStringLiteral("Extended Display")));
    // A report with a displays section gets the detailed layout. Displays count from 0 through the
    // report, and monitors start at 0 again for each display: with two monitors on the first and
    // one on the second, the lines are Display 0, Monitor 0, Monitor 1, Display 1, Monitor 0.
    if (!data.sDisplaysSection.isEmpty()) {
        int nDisplay = 0;
        for (const auto& pDisplay : data.displays) {
            AppendText(view,
                       QStringLiteral("Display %1: %2 %3 %4 %5 %6\n")
                           .arg(QString::number(nDisplay++), pDisplay->sDeviceName, pDisplay->sRect,
                                pDisplay->sDeviceString,
                                pDisplay->bPrimary ? QStringLiteral("Primary") : QString(),
                                pDisplay->bDirect ? QStringLiteral("Direct Mode") : QString()));
            int nMonitor = 0;
            for (const auto& pMonitor : pDisplay->monitors)
                AppendText(view, QStringLiteral("Monitor %1: %2 %3\n")
                                     .arg(QString::number(nMonitor++), pMonitor->sDeviceName,
                                          pMonitor->sDeviceString));
            AppendText(view, QStringLiteral("\n"));
        }
        // Keeps the same displays from being listed again in the older layout below.
        return;
    }
    // Without that section the record's legacy fields are shown, one line per display.
    for (const auto& pDisplay : data.displays)
        AppendText(view, QStringLiteral("%1:\t%2 %3 %4\n")
                             .arg(pDisplay->bLegacyIsHeadset ? QStringLiteral("HMD")
                                                             : QStringLiteral("Monitor"),
                                  pDisplay->sLegacyDisplay, pDisplay->sLegacyGeometry,
                                  pDisplay->sLegacyRefreshRate));
}

// Writes a fixed notice and takes nothing from the report. Its texts are tokens that ReplaceTokens
// translates before they are inserted.
void CQVRSystemReportWindow::FillIssues() {
    if (!m_pIssuesView || IsFilled(*m_pIssuesView))
        return;
    SetFilled(*m_pIssuesView, true);
    AppendHtml(*m_pIssuesView, ReplaceTokens(QStringLiteral(
                                   "<BR><B>${Header_NotCheckingIssuesAtThisTime}</B><BR>")));
    AppendText(*m_pIssuesView,
               ReplaceTokens(QStringLiteral("\n${Text_ThereMightBeIssuesDisclaimer}\n")));
}

// Writes a bold heading for each device, followed by its values as lines of key and value.
void CQVRSystemReportWindow::FillDevices() {
    if (IsFilled(*m_pDevicesView))
        return;
    SetFilled(*m_pDevicesView, true);
    QTextEdit& view = *m_pDevicesView;
    for (const auto& pDevice : m_pWorker->Data().devices) {
        AppendHtml(view, QStringLiteral("<B>Device %1 - %2 %3</B><BR>")
                             .arg(Escaped(pDevice->sDeviceNumber), Escaped(pDevice->sName),
                                  Escaped(pDevice->sSerial)));
        // The worker's key list sets the order of the lines, so devices can be compared line by
        // line. A key with several values gives one line for each, and a key the device lacks
        // gives none.
        for (const QString& sKey : m_pWorker->DeviceKeys()) {
            for (const QString& sValue : pDevice->values.values(sKey))
                AppendText(view, QStringLiteral("%1\t%2\n").arg(sKey, sValue));
        }
        AppendText(view, QStringLiteral("\n\n"));
    }
}

void CQVRSystemReportWindow::FillUsb() {
    if (IsFilled(*m_pUsbView))
        return;
    SetFilled(*m_pUsbView, true);
    QTextEdit& view = *m_pUsbView;
    // sLine is a copy, so remove() below does not alter the record. A line "[HostController]Name"
    // becomes a bold "Name", a manufacturer line becomes bold italic, and the others stay plain.
    for (QString sLine : m_pWorker->Data().sUsb.split(u'\n')) {
        if (sLine.contains(u"[HostController]"))
            AppendHtml(view, QStringLiteral("<B>%1</B><BR>")
                                 .arg(Escaped(sLine.remove(QStringLiteral("[HostController]")))));
        else if (sLine.contains(u"Manufacturer:"))
            AppendHtml(view, QStringLiteral("<B><I>%1</I></B><BR>").arg(Escaped(sLine)));
        else
            AppendText(view, sLine + u'\n');
    }
    // Appending leaves the cursor at the end; this brings the top of the list back into view.
    view.moveCursor(QTextCursor::Start);
    view.ensureCursorVisible();
}

void CQVRSystemReportWindow::FillLogs() {
    if (!IsFilled(*m_pLogsPage)) {
        SetFilled(*m_pLogsPage, true);
        for (const auto& pLog : m_pWorker->Data().logFiles)
            m_pLogFileList->addItem(pLog->sFileName);
    }
    // Outside the check on purpose of effect: each visit to the tab goes back to the first file.
    // On the first fill this row change starts the chain that fills the entry list and the entry
    // view. With no log files there is no row 0 and nothing is selected.
    m_pLogFileList->setCurrentRow(0);
}

// Refills the entry list for the chosen file. List rows serve directly as indexes into the record,
// so the lists must keep the record's order; sorting them would show the wrong entries.
void CQVRSystemReportWindow::OnCurrentLogFileRowChanged(int nCurrentRow) {
    m_pLogEntryList->clear();
    const auto& logFiles = m_pWorker->Data().logFiles;
    if (nCurrentRow < 0 || static_cast<size_t>(nCurrentRow) >= logFiles.size())
        return;
    for (const auto& pEntry : logFiles[static_cast<size_t>(nCurrentRow)]->entries)
        m_pLogEntryList->addItem(pEntry->sDate);
    // Selects the last entry, which makes the next handler show it: three entries select row 2. A
    // file without entries gives -1, which selects nothing.
    m_pLogEntryList->setCurrentRow(m_pLogEntryList->count() - 1);
}

// Shows one log entry, found through the current rows of both lists. Either row may be -1 or out
// of range while the lists are being refilled, so both are checked before they are used as
// indexes.
void CQVRSystemReportWindow::OnCurrentLogFileEntryRowChanged(int nCurrentRow) {
    if (nCurrentRow < 0) {
        m_pLogEntryView->clear();
        return;
    }
    const auto& logFiles = m_pWorker->Data().logFiles;
    const int nFile = m_pLogFileList->currentRow();
    if (nFile < 0 || static_cast<size_t>(nFile) >= logFiles.size())
        return;
    const auto& entries = logFiles[static_cast<size_t>(nFile)]->entries;
    const int nEntry = m_pLogEntryList->currentRow();
    if (nEntry < 0 || static_cast<size_t>(nEntry) >= entries.size())
        return;
    const SystemReportLogEntry_t& entry = *entries[static_cast<size_t>(nEntry)];
    m_pLogEntryView->clear();
    AppendHtml(
        *m_pLogEntryView,
        QStringLiteral("<B>%1 %2</B><BR><BR>").arg(Escaped(entry.sFileName), Escaped(entry.sDate)));
    AppendText(*m_pLogEntryView, entry.sText + u'\n');
}

// Adds the row labels in the order of EConfigRow. Selecting the first row at the end triggers
// OnCurrentConfigRowChanged, which writes the content; no text is written here.
void CQVRSystemReportWindow::FillConfiguration() {
    if (IsFilled(*m_pConfigurationPage))
        return;
    SetFilled(*m_pConfigurationPage, true);
    for (const char* pchRow :
         {QT_TR_NOOP("SystemReport_System"), QT_TR_NOOP("SystemReport_Chaperone"),
          QT_TR_NOOP("SystemReport_FarspireDB"), QT_TR_NOOP("SystemReport_Other")})
        m_pConfigRowList->addItem(tr(pchRow));
    m_pConfigRowList->setCurrentRow(ConfigRow_System);
}

void CQVRSystemReportWindow::OnCurrentConfigRowChanged(int nCurrentRow) {
    m_pConfigContentView->clear();
    const SystemReportData_t& data = m_pWorker->Data();
    QTextEdit& view = *m_pConfigContentView;
    // Shows a file's text literally, or a notice in its place when the report has none. The notice
    // is markup, so it goes through AppendHtml, while the file's text must not be parsed as such.
    const auto textOrPlaceholder = [&](const QString& sText, const char* pchMissing) {
        if (sText.isEmpty())
            AppendHtml(view, QString::fromUtf8(pchMissing));
        else
            AppendText(view, sText);
    };
    switch (nCurrentRow) {
    case ConfigRow_System:
        AppendText(view, QStringLiteral("Runtime:\t%1\n").arg(data.sRuntimeDirectory));
        AppendText(view, QStringLiteral("Log:\t%1\n").arg(data.sLogDirectory));
        AppendText(view, QStringLiteral("Config:\t%1\n").arg(data.sConfigDirectory));
        if (!data.drivers.isEmpty()) {
            AppendText(view, QStringLiteral("Drivers:\n"));
            for (const QString& sDriver : data.drivers)
                AppendText(view, QStringLiteral("\t%1\n").arg(sDriver));
        }
        AppendText(view, QStringLiteral("\n") + data.sConfigFile);
        break;
    case ConfigRow_Chaperone:
        AppendText(view,
                   QStringLiteral("Current Universe ID:\t%1\n\n").arg(data.sCurrentUniverseId));
        AppendText(view, QStringLiteral("Play Area Size:\t%1\n\n").arg(data.sPlayAreaSize));
        AppendText(view, QStringLiteral("Contents of chaperone_info.vrchap\n\n"));
        textOrPlaceholder(data.sPlayAreaFile, "<BR><B>No chaperone file available.</B></BR>");
        break;
    case ConfigRow_TrackingDatabase:
        textOrPlaceholder(data.sTrackingDatabase, "<BR><B>No farspire db file available.</B></BR>");
        break;
    case ConfigRow_Other:
        textOrPlaceholder(data.sDriverSpecificFile,
                          "<BR><B>No driver specific file available.</B></BR>");
        break;
    // Row -1, reported when the list is cleared, ends here and leaves the view empty.
    default:
        break;
    }
}

void CQVRSystemReportWindow::FillRaw() {
    if (IsFilled(*m_pRawView))
        return;
    SetFilled(*m_pRawView, true);
    m_pRawView->clear();
    m_pRawView->insertPlainText(m_sRawText);
    // Insertion leaves the cursor at the end. Searches start at the cursor, so without this the
    // first forward search would find nothing.
    m_pRawView->moveCursor(QTextCursor::Start);
    m_pRawView->ensureCursorVisible();
}

// find() selects the match and moves the cursor to it, so repeating the call goes on to the next
// match. It does not wrap around: after the last match the cursor stays where it is.
void CQVRSystemReportWindow::OnRawTextSearchForward() {
    m_pRawView->find(m_pSearchLine->text());
}

void CQVRSystemReportWindow::OnRawTextSearchBackward() {
    m_pRawView->find(m_pSearchLine->text(), QTextDocument::FindBackward);
}

// Catches the platform's find keys for the raw view and the search line. Returning true ends the
// event there, so neither widget acts on it too; other events go on to the base class.
bool CQVRSystemReportWindow::eventFilter(QObject* pObject, QEvent* pEvent) {
    if ((pObject == m_pRawView || pObject == m_pSearchLine) && pEvent->type() == QEvent::KeyPress) {
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->matches(QKeySequence::Find) || pKey->matches(QKeySequence::FindNext)) {
            OnRawTextSearchForward();
            return true;
        }
        if (pKey->matches(QKeySequence::FindPrevious)) {
            OnRawTextSearchBackward();
            return true;
        }
    }
    return QDialog::eventFilter(pObject, pEvent);
}

// Gives the other views the point size of the zoomed one and keeps the rest of their font. setFont
// does not emit SIG_ZoomHappened, only the wheel handler does, so the views do not set each other
// off in a loop.
void CQVRSystemReportWindow::OnZoomHappened(QTextEdit* pBrowser) {
    for (QTextEdit* pOther : m_browsers) {
        if (pOther == pBrowser)
            continue;
        QFont font = pOther->font();
        font.setPointSize(pBrowser->font().pointSize());
        pOther->setFont(font);
        CQVRSystemReportTextBrowser::SetTabStops(*pOther);
    }
}

void CQVRSystemReportWindow::OnCopyToClipboard() {
    auto* pMime = new QMimeData;
    pMime->setText(m_sRawText);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(pMime);
}

void CQVRSystemReportWindow::OnSaveToFile() {
    char name[128];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A local time of 14:07:09 ends the name in "PM_02_07_09.txt" in the C locale. The time parts
    // are joined by underscores, as colons are not allowed in file names everywhere.
    std::strftime(name, sizeof(name), "Lumetra-%Y-%m-%d-%p_%I_%M_%S.txt", &local);
    QSettings settings;
    // A first save goes to the user's documents, not to the folder that the app happened to be
    // started in, which may be the runtime's own.
    QString sDirectory = settings.value(k_pchLastDirectoryKey).toString();
    if (sDirectory.isEmpty())
        sDirectory = QString::fromStdString(GetUserDocumentsPath());
    const QString sProposed = QDir(sDirectory).filePath(QString::fromUtf8(name));
    const QString sChosen =
        QFileDialog::getSaveFileName(this, tr("SystemReport_SaveSystemReport"), sProposed,
                                     QStringLiteral("Lumetra System Report (*.txt)"));
    if (sChosen.isEmpty())
        return;
    // Stored before the file is opened, so the next save starts in this folder even when opening
    // fails.
    settings.setValue(k_pchLastDirectoryKey, QDir::cleanPath(QFileInfo(sChosen).absolutePath()));
    QFile file(sChosen);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        CQVRMessageBox::Show(nullptr, tr("SystemReport_UnableToOpenFile"),
                             QStringLiteral("icons:messagebox_information.png"), file.errorString(),
                             QCoreApplication::translate("CQVRWindow", "MessageBox_Continue"), true,
                             QString());
        return;
    }
    // Written as UTF-8, the encoding in which OnLoadFile reads a report back.
    file.write(m_sRawText.toUtf8());
}

void CQVRSystemReportWindow::OnLoadFile() {
    QSettings settings;
    const QString sChosen = QFileDialog::getOpenFileName(
        this, tr("Select System Report"), settings.value(k_pchLastFileKey).toString());
    if (sChosen.isEmpty())
        return;
    settings.setValue(k_pchLastFileKey, sChosen);
    settings.sync();
    // A report holds the logs too; what is no regular file is refused with a line.
    const std::optional<std::string> sReport =
        ReadFileLimited(sChosen.toStdString(), k_ulMaxDataFileBytes);
    // A failed or refused read leaves the report on show as it was, since nothing has been cleared
    // yet.
    if (!sReport)
        return;
    // The length is passed along, so a zero byte does not cut the text short. Line ends become
    // "\n" because the report is split at that character, as in FillUsb, and a "\r" would stay at
    // the end of each line.
    ParseNewContent(QString::fromUtf8(sReport->data(), std::ssize(*sReport))
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Also reached from OnParsingDone through close(). An auto-generating window tells its creator
// that it is done and leaves the settings alone, so its small fixed size never replaces the
// geometry stored for the normal window.
void CQVRSystemReportWindow::closeEvent(QCloseEvent* pEvent) {
    if (m_bAutoGenerate) {
        emit SIG_AutoGenerationCompleted();
    } else {
        QSettings settings;
        settings.setValue(k_pchVisibleKey, false);
        settings.setValue(k_pchGeometryKey, saveGeometry());
    }
    QDialog::closeEvent(pEvent);
}
