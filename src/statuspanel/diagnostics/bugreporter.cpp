/*
 * Shows the bug report form, gathers logs, crash dumps and a system report for it, and hands the
 * result to CBugReportDrop. Opening the form resets it and starts a hidden system report window;
 * the form stays disabled until that window signals completion, when the log and dump lists are
 * collected. Submitting builds a zip in memory, passes it to the drop and closes the form on
 * success, or enables it again for another attempt. Preview and zip header share one text builder,
 * and closing discards the zip and the report window so that the next opening starts afresh.
 */
#include "bugreporter.h"

#include "bugreportdrop.h"
#include "diagnosticsexplanationlabel.h"
#include "diagnosticshorizontaldivider.h"
#include "systemreportwindow.h"
#include "zipwriter.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrcombobox.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <array>
#include <ctime>

namespace {

constexpr int k_nSpacing = 10;
constexpr int k_nDescriptionHeight = 180;
constexpr QSize k_sizeHint{650, 550};
constexpr QSize k_previewSize{750, 900};
constexpr int k_nPreviewMinimum = 200;
constexpr int k_nRuleLength = 98;
// Files of this size or more are never attached; the whole zip fits into as much.
constexpr int64_t k_nMaxAttachmentBytes = 4 * 1024 * 1024;
constexpr int64_t k_nClientLogMaxAgeSeconds = 86400;
constexpr int64_t k_nCrashDumpMaxAgeSeconds = 3 * 86400;
// Without this setting the drop location is empty, and ShowBugReporter reports
// Status_ConfigMissing instead of opening the form.
constexpr const char* k_pchDropLocationKey = "bugreporter/dropLocation";
constexpr const char* k_pchWarningIcon = "icons:messagebox_warning.png";
constexpr const char* k_pchInformationIcon = "icons:messagebox_information.png";

// The programs whose crash dumps a report carries, each its newest.
constexpr std::array<const char*, 6> k_dumpPrograms{"trackhub.exe",    "scenemixer.exe",
                                                    "menushell.exe",   "webshell.exe",
                                                    "statuspanel.exe", "launchgate.exe"};

// The token is translated for the combo box, while the header goes into the report as it stands,
// so reports read the same whatever language the user has. The position in k_reportTypes is also
// the combo box index that BuildReportText reads back.
struct ReportType_t {
    const char* pchToken;
    const char* pchHeader;
};
constexpr std::array<ReportType_t, 3> k_reportTypes{{
    {QT_TRANSLATE_NOOP("CQVRBugReporter", "BugReporter_ReportType_Bug"), "Bug Report"},
    {QT_TRANSLATE_NOOP("CQVRBugReporter", "BugReporter_ReportType_FeatureRequest"),
     "Feature Request"},
    {QT_TRANSLATE_NOOP("CQVRBugReporter", "BugReporter_ReportType_Feedback"), "Feedback"},
}};

QString LocalTimeText(time_t nTime, const char* pchFormat) {
    std::tm local{};
    if (!localtime_r(&nTime, &local))
        return {};
    char text[128] = {};
    // strftime returns 0 when the text does not fit, and its buffer is then unspecified, so an
    // empty string is returned instead. BuildZip relies on that to choose its fallback name.
    if (std::strftime(text, sizeof(text), pchFormat, &local) == 0)
        return {};
    return QString::fromUtf8(text);
}

// Size and times are a snapshot from the moment of collection. The content is read only in
// BuildZip, by which time the file may have grown or gone.
BugReportFile_t FileOf(const QString& sFolder, const CDirIterator& entry) {
    const QString sName = QString::fromStdString(entry.GetName());
    return {QString::fromStdString(JoinPath(sFolder.toStdString(), entry.GetName())), sName,
            static_cast<int64_t>(entry.GetSize()), entry.GetCreationTime(),
            entry.GetLastWriteTime()};
}

// Empty files are left out, and the upper limit is exclusive: 4194303 bytes pass, 4194304 do not.
bool IsAttachableSize(const CDirIterator& entry) {
    return !entry.IsDirectory() && entry.GetSize() > 0 &&
           static_cast<int64_t>(entry.GetSize()) < k_nMaxAttachmentBytes;
}

// Either time is enough, since a copied file can have a recent creation time and an old write
// time. The bound itself counts as changed.
bool ChangedSince(const CDirIterator& entry, int64_t nSince) {
    return entry.GetCreationTime() >= nSince || entry.GetLastWriteTime() >= nSince;
}

QString ZipErrorText(int32_t nResult) {
    char text[256] = {};
    ZipFormatMessage(nResult, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Turns CRLF into LF and encodes as UTF-8; a carriage return standing alone is kept.
QByteArray WithBareLineFeeds(const QString& sText) {
    QString sCopy = sText;
    return sCopy.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
}

/// A read-only text view with tab stops of four average characters, wrapped at its width.
void SetUpTextEdit(QPlainTextEdit& edit) {
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Measured with the font the edit has now; a later font change does not move the tab stops.
    edit.setTabStopDistance(4 * QFontMetricsF(edit.font()).averageCharWidth());
}

} // namespace

CQVRBugReporter* CQVRBugReporter::Instance() {
    // Created at the first call, which must come after the QApplication exists, as for any widget.
    static CQVRBugReporter* s_pReporter = new CQVRBugReporter();
    return s_pReporter;
}

// The drop location is read from the settings once, here, so a change to it has no effect on this
// object. The drop's configuration itself is not read until ShowBugReporter.
CQVRBugReporter::CQVRBugReporter(QWidget* pParent)
    : CQVRWindow(pParent), m_pDrop(std::make_unique<CBugReportDrop>(
                               QSettings().value(k_pchDropLocationKey).toString().toStdString())) {
    setObjectName(QStringLiteral("CQVRBugReporter"));
    SetTitle(tr("BugReporter_Title"));
    BuildForm();
}

// Defined where bugreportdrop.h is included, because the unique_ptr needs the complete
// CBugReportDrop to delete it.
CQVRBugReporter::~CQVRBugReporter() = default;

// Runs once, from the constructor. The owner and priority boxes stay empty here, because their
// entries come from the drop's configuration, which ShowBugReporter loads. Widgets created without
// a parent get one when their layout is installed.
void CQVRBugReporter::BuildForm() {
    auto* pLayout = new QVBoxLayout(ContentWidget());
    auto* pExplanation = new CQDiagnosticsExplanationLabel(ContentWidget());
    pExplanation->setObjectName(QStringLiteral("BugReporterExplanation"));
    pExplanation->setWordWrap(true);
    pExplanation->setText(tr("BugReporter_Explanation"));
    pLayout->addWidget(pExplanation);
    pLayout->addSpacing(k_nSpacing);
    pLayout->addWidget(new CQDiagnosticsHorizontalDivider(ContentWidget()));
    pLayout->addSpacing(k_nSpacing);

    auto* pIncludeRow = new QHBoxLayout;
    auto* pIncludeColumn = new QVBoxLayout;
    m_pIncludeReportCheckBox = new QCheckBox(tr("BugReporter_IncludeReportAndLogs"));
    m_pIncludeReportCheckBox->setObjectName(QStringLiteral("IncludeReportCheckBox"));
    m_pIncludeDumpsCheckBox = new QCheckBox(tr("BugReporter_IncludeCrashDumps"));
    m_pIncludeDumpsCheckBox->setObjectName(QStringLiteral("IncludeDumpsCheckBox"));
    pIncludeColumn->addWidget(m_pIncludeReportCheckBox);
    pIncludeColumn->addWidget(m_pIncludeDumpsCheckBox);
    pIncludeRow->addLayout(pIncludeColumn);
    pIncludeRow->addStretch();
    pLayout->addLayout(pIncludeRow);
    pLayout->addSpacing(k_nSpacing);

    auto* pChoiceRow = new QHBoxLayout;
    // Appends a label and its combo box to the choice row, so the order of the calls is the order
    // on screen. The label arrives as an untranslated key: QT_TR_NOOP at the call marks it for the
    // translation tools, and tr looks it up here.
    const auto addCombo = [&](const char* pchLabel, const char* pchName) {
        auto* pLabel = new QLabel(tr(pchLabel));
        pLabel->setObjectName(QStringLiteral("BugReporterFieldLabel"));
        auto* pCombo = new CQVRComboBox;
        pCombo->setObjectName(QString::fromLatin1(pchName));
        pCombo->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        pChoiceRow->addWidget(pLabel);
        pChoiceRow->addWidget(pCombo);
        return pCombo;
    };
    m_pOwnerComboBox = addCombo(QT_TR_NOOP("BugReporter_Owner"), "OwnerComboBox");
    pChoiceRow->addSpacing(k_nSpacing);
    m_pReportTypeComboBox = addCombo(QT_TR_NOOP("BugReporter_ReportType"), "ReportTypeComboBox");
    // Entries are added in array order, which keeps the index of each equal to its index in
    // k_reportTypes.
    for (int nType = 0; nType < static_cast<int>(k_reportTypes.size()); ++nType)
        m_pReportTypeComboBox->addItem(tr(k_reportTypes[static_cast<size_t>(nType)].pchToken),
                                       nType);
    pChoiceRow->addSpacing(k_nSpacing);
    m_pPriorityComboBox = addCombo(QT_TR_NOOP("BugReporter_Priority"), "PriorityComboBox");
    pChoiceRow->addStretch();
    pLayout->addLayout(pChoiceRow);
    pLayout->addSpacing(k_nSpacing);

    auto* pSubjectLabel = new QLabel(tr("BugReporter_Subject"));
    pSubjectLabel->setObjectName(QStringLiteral("BugReporterFieldLabel"));
    pLayout->addWidget(pSubjectLabel);
    m_pSubjectEdit = new QLineEdit;
    m_pSubjectEdit->setObjectName(QStringLiteral("SubjectEdit"));
    m_pSubjectEdit->setPlaceholderText(tr("BugReporter_SubjectRequired"));
    // The handlers of both edits use m_pSubmitButton, which is created further down, so no text
    // may be set in either edit before then.
    connect(m_pSubjectEdit, &QLineEdit::textChanged, this, &CQVRBugReporter::OnSubjectChanged);
    pLayout->addWidget(m_pSubjectEdit);

    auto* pDescriptionLabel = new QLabel(tr("BugReporter_Description"));
    pDescriptionLabel->setObjectName(QStringLiteral("BugReporterFieldLabel"));
    pLayout->addWidget(pDescriptionLabel);
    m_pDescriptionEdit = new QPlainTextEdit;
    m_pDescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    m_pDescriptionEdit->setFixedHeight(k_nDescriptionHeight);
    m_pDescriptionEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    SetUpTextEdit(*m_pDescriptionEdit);
    m_pDescriptionEdit->setPlaceholderText(tr("BugReporter_DescriptionRequired"));
    connect(m_pDescriptionEdit, &QPlainTextEdit::textChanged, this,
            &CQVRBugReporter::OnDescriptionChanged);
    pLayout->addWidget(m_pDescriptionEdit);

    pLayout->addStretch();
    pLayout->addWidget(new CQDiagnosticsHorizontalDivider(ContentWidget()));
    auto* pButtonFrame = new QFrame;
    pButtonFrame->setObjectName(QStringLiteral("BugReporterButtonFrame"));
    auto* pButtons = new QHBoxLayout(pButtonFrame);
    m_pPreviewButton = new QPushButton(tr("BugReporter_PreviewReport"));
    m_pPreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    // The button texts belong to the translation context "CQVRWindow"; tr would look them up under
    // this class instead.
    m_pSubmitButton =
        new QPushButton(QCoreApplication::translate("CQVRWindow", "MessageBox_Submit"));
    m_pSubmitButton->setObjectName(QStringLiteral("SubmitButton"));
    m_pCancelButton =
        new QPushButton(QCoreApplication::translate("CQVRWindow", "MessageBox_Cancel"));
    m_pCancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_pCancelButton->setDefault(true);
    connect(m_pPreviewButton, &QPushButton::clicked, this, &CQVRBugReporter::OnPreviewReport);
    connect(m_pSubmitButton, &QPushButton::clicked, this, &CQVRBugReporter::OnSubmit);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CQVRBugReporter::OnCancel);
    pButtons->addWidget(m_pPreviewButton);
    pButtons->addStretch();
    pButtons->addWidget(m_pSubmitButton);
    pButtons->addWidget(m_pCancelButton);
    pLayout->addWidget(pButtonFrame);
}

QSize CQVRBugReporter::sizeHint() const {
    return {ScaledPixels(k_sizeHint.width()), ScaledPixels(k_sizeHint.height())};
}

// Everything the form needs is prepared before show(), whose showEvent resets the fields. If the
// window is already visible, show() sends no event, and the call merely brings it forward with the
// typed text intact.
void CQVRBugReporter::ShowBugReporter() {
    // Initialize gives its first result again, so after a failed read each call ends in this
    // message, with the status code in its text.
    if (const int32_t nCode = m_pDrop->Initialize(); nCode != CBugReportDrop::Status_Ready) {
        CQVRMessageBox::Show(
            nullptr, tr("BugReporter_Title"), QString::fromLatin1(k_pchWarningIcon),
            tr("BugReporter_InitializationFailure").arg(nCode),
            QCoreApplication::translate("CQVRWindow", "MessageBox_OK"), true, QString());
        return;
    }
    // Zero means not fetched yet; the number is then kept for the life of the window.
    if (m_unBuildNumber == 0) {
        std::string sVersion;
        int32_t nBuild = 0;
        GetRuntimeVersionWithBuild(sVersion, &nBuild);
        m_unBuildNumber = static_cast<uint32_t>(nBuild);
    }
    if (m_sProductLabel.isEmpty())
        m_sProductLabel = CQVRController::Instance()->BuildStatusMenuButtonText();
    // Fills a box only while it is empty, so opening the form again neither duplicates entries nor
    // changes the user's selection. The entries are the map's keys, in sorted order; the mapped
    // values stay with the drop.
    const auto fill = [](CQVRComboBox& combo, const std::map<std::string, std::string>& names,
                         const char* pchPreferred) {
        if (combo.count() > 0)
            return;
        for (const auto& [sName, sValue] : names)
            combo.addItem(QString::fromStdString(sName));
        // The match is exact and respects case. When the configuration lacks the preferred name,
        // findText returns -1 and the selection is left alone.
        if (const int nPreferred = combo.findText(QString::fromLatin1(pchPreferred),
                                                  Qt::MatchExactly | Qt::MatchCaseSensitive);
            nPreferred >= 0)
            combo.setCurrentIndex(nPreferred);
    };
    fill(*m_pOwnerComboBox, m_pDrop->GetOwnerNames(), CBugReportDrop::k_pchDefaultOwner);
    fill(*m_pPriorityComboBox, m_pDrop->GetPriorities(), CBugReportDrop::k_pchDefaultPriority);
    show();
    raise();
    activateWindow();
}

// Owner and priority are not touched, so they carry over from one report to the next while
// everything else starts from its default.
void CQVRBugReporter::ResetForm() {
    m_pSubjectEdit->clear();
    m_pDescriptionEdit->clear();
    m_pReportTypeComboBox->setCurrentIndex(0);
    m_pIncludeReportCheckBox->setChecked(true);
    m_pIncludeDumpsCheckBox->setChecked(true);
    m_logFiles.clear();
    m_crashDumps.clear();
    m_zipBytes.clear();
    m_systemReportBytes.clear();
    m_sSystemReportFileName.clear();
    // Clearing a field that is already empty emits no textChanged, so the button state is set
    // explicitly.
    UpdateSubmitButton();
}

// Starts a report from a blank form. The form is locked while the system report is being made,
// since the attachments are not known until OnSystemReportReady has run.
void CQVRBugReporter::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    ResetForm();
    if (m_pSystemReportWindow)
        return;
    setEnabled(false);
    // Override cursors form a stack: OnSystemReportReady takes off the one pushed here.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_pSystemReportWindow = new CQVRSystemReportWindow(this, {}, QString(), true);
    // The connection is made after construction, so the window must not emit completion from
    // inside its constructor; the form would then stay disabled.
    connect(m_pSystemReportWindow, &CQVRSystemReportWindow::SIG_AutoGenerationCompleted, this,
            &CQVRBugReporter::OnSystemReportReady);
}

// Releases the zip and lets go of the report window, so that the next showEvent generates a new
// report instead of reusing an old one.
void CQVRBugReporter::closeEvent(QCloseEvent* pEvent) {
    m_zipBytes.clear();
    // Only a hidden report window is deleted; one that the user can see stays open and is merely
    // forgotten here.
    if (m_pSystemReportWindow && !m_pSystemReportWindow->isVisible())
        delete m_pSystemReportWindow;
    m_pSystemReportWindow = nullptr;
    pEvent->accept();
}

void CQVRBugReporter::OnSystemReportReady() {
    std::string sLogFolder;
    // One moment serves both collections, so their age limits are measured from the same time.
    const int64_t nNow = std::time(nullptr);
    if (PathRegistry_GetPaths(nullptr, nullptr, &sLogFolder)) {
        const QString sLogs = QString::fromStdString(sLogFolder);
        m_logFiles = CollectLogFiles(sLogs, nNow);
        // The crash handler writes its dumps beside the logs.
        m_crashDumps = CollectCrashDumps(sLogs + QStringLiteral("/dumps"), nNow);
    }
    // Reached even when the log folder is unknown: the lists then stay empty and the report can
    // still be sent without them.
    QApplication::restoreOverrideCursor();
    setEnabled(true);
}

// Takes each .txt file of an attachable size, whatever its age, except those whose names start
// with "appcore_", which must have changed within the last day.
std::vector<BugReportFile_t> CQVRBugReporter::CollectLogFiles(const QString& sFolder,
                                                              int64_t nNow) {
    std::vector<BugReportFile_t> files;
    const std::string sPath = sFolder.toStdString();
    for (CDirIterator entry(sPath, "*.txt"); entry.Next();) {
        if (!IsAttachableSize(entry))
            continue;
        const bool bClientLog =
            QString::fromStdString(entry.GetName()).startsWith(u"appcore_", Qt::CaseInsensitive);
        if (bClientLog && !ChangedSince(entry, nNow - k_nClientLogMaxAgeSeconds))
            continue;
        files.push_back(FileOf(sFolder, entry));
    }
    return files;
}

// Yields at most one dump per program, in the order of k_dumpPrograms; a program without a recent
// dump adds nothing.
std::vector<BugReportFile_t> CQVRBugReporter::CollectCrashDumps(const QString& sFolder,
                                                                int64_t nNow) {
    std::vector<BugReportFile_t> dumps;
    const std::string sPath = sFolder.toStdString();
    for (const char* pchProgram : k_dumpPrograms) {
        std::vector<BugReportFile_t> candidates;
        // The pattern for the first program is "crash_trackhub.exe*.dmp". Three days are 259200
        // seconds, so with nNow at 1000000 a dump needs a time of 740800 or later.
        for (CDirIterator entry(sPath, std::string("crash_") + pchProgram + "*.dmp");
             entry.Next();) {
            if (IsAttachableSize(entry) && ChangedSince(entry, nNow - k_nCrashDumpMaxAgeSeconds))
                candidates.push_back(FileOf(sFolder, entry));
        }
        // Age is judged by either time, but the newest is picked by modification time alone; on a
        // tie the one listed first wins. Without candidates the result is end(), which must not be
        // dereferenced.
        const auto newest = std::ranges::max_element(candidates, {}, &BugReportFile_t::nModified);
        if (newest != candidates.end())
            dumps.push_back(*newest);
    }
    return dumps;
}

// False before the first opening and after a close, when there is no report window, and also when
// generation finished with no text. Callers must ask this before they use m_pSystemReportWindow.
bool CQVRBugReporter::IsSystemReportReady() const {
    return m_pSystemReportWindow && m_pSystemReportWindow->IsDataReady() &&
           !m_pSystemReportWindow->RawText().isEmpty();
}

// Describes the report as the form stands now, for both the preview and the zip's header.txt. The
// attachment sections list what was collected, subject to the check boxes; the files themselves
// are not opened here.
QString CQVRBugReporter::BuildReportText() const {
    // Values go in by concatenation: text that the user typed keeps any "%1" it holds.
    const int nType = m_pReportTypeComboBox->currentIndex();
    const bool bIncludeReport = m_pIncludeReportCheckBox->isChecked();
    // This CRLF and any in the typed text reach header.txt as plain line feeds through
    // WithBareLineFeeds.
    QString sText = QString(k_nRuleLength, u'=') + QStringLiteral("\r\n");
    // currentIndex is -1 when nothing is selected, so both ends are checked before the array is
    // indexed.
    sText += nType >= 0 && nType < static_cast<int>(k_reportTypes.size())
                 ? QString::fromLatin1(k_reportTypes[static_cast<size_t>(nType)].pchHeader)
                 : QStringLiteral("Unknown Report Type");
    sText += u'\n';
    sText +=
        QStringLiteral("\nCreated: ") + QString::fromStdString(GetTimestampString(false)) + u'\n';
    sText +=
        u'\n' + m_sProductLabel + QStringLiteral(": v") + QString::number(m_unBuildNumber) + u'\n';
    sText += QStringLiteral("\nSubject:\n--------\n") + m_pSubjectEdit->text() + u'\n';
    sText += QStringLiteral("\nDescription:\n------------\n") + m_pDescriptionEdit->toPlainText() +
             u'\n';

    sText += QStringLiteral("\nSystem Report Attachments:\n--------------------------\n");
    QStringList reportLogs;
    if (bIncludeReport && IsSystemReportReady())
        m_pSystemReportWindow->GetLogFileNames(reportLogs);
    // A ready report without log names leaves this section blank; the "none attached" line is for
    // a report that is switched off or not ready.
    if (bIncludeReport && IsSystemReportReady()) {
        for (const QString& sName : reportLogs)
            sText += sName + u'\n';
    } else {
        sText += QStringLiteral("No System Report or Logs Attached!\n");
    }

    sText += QStringLiteral("\nAdditional Log Attachments:\n---------------------------\n");
    if (bIncludeReport && !m_logFiles.empty()) {
        for (const BugReportFile_t& file : m_logFiles)
            sText += file.sName + u'\n';
    } else {
        sText += QStringLiteral("No Additional Logs Attached!\n");
    }

    sText += QStringLiteral("\nCrash Dump Attachments:\n-----------------------\n");
    if (m_pIncludeDumpsCheckBox->isChecked() && !m_crashDumps.empty()) {
        for (const BugReportFile_t& dump : m_crashDumps)
            sText += dump.sName + QStringLiteral(" (") +
                     LocalTimeText(static_cast<time_t>(dump.nCreated), "%Y-%m-%d %I:%M:%S %p") +
                     QStringLiteral(", ") + QString::number(dump.nSize) +
                     QStringLiteral(" bytes)\n");
    } else {
        sText += QStringLiteral("No Crash Dumps Attached!\n");
    }
    sText += u'\n' + QString(k_nRuleLength, u'=') + QStringLiteral("\n\n");
    return sText;
}

// Leaves the finished archive in m_zipBytes and returns whether there is one. An entry that cannot
// be added is logged and passed over, so a single bad file does not stop the report.
bool CQVRBugReporter::BuildZip() {
    m_zipBytes.clear();
    // Each build decides afresh whether the system report goes with it.
    m_systemReportBytes.clear();
    m_sSystemReportFileName.clear();
    // All entries share one memory buffer of this size. The header and the system report go in
    // first, so they take their room before the logs, and the dumps come last.
    ZipWriterHandle_t* pZip =
        ZipCreate(nullptr, static_cast<uint32_t>(k_nMaxAttachmentBytes), ZipMode_Memory);
    if (!pZip) {
        LogInfo("[BugReporter] Failed to create zip (%s)\n",
                qUtf8Printable(ZipErrorText(ZipResult_Recent)));
        return false;
    }
    const auto add = [&](const QString& sName, const QByteArray& bytes) {
        return ZipAddBuffer(pZip, sName.toUtf8().constData(), bytes.constData(),
                            static_cast<uint32_t>(bytes.size()), ZipMode_Memory);
    };
    if (const int32_t nResult =
            add(QStringLiteral("header.txt"), WithBareLineFeeds(BuildReportText()));
        nResult != ZipResult_Ok)
        LogInfo("[BugReporter] Failed to add report header buffer to zip (%s)\n",
                qUtf8Printable(ZipErrorText(nResult)));

    const bool bIncludeReport = m_pIncludeReportCheckBox->isChecked();
    if (bIncludeReport && IsSystemReportReady()) {
        // Kept in a member because SubmitToDrop also attaches the report as a file of its own,
        // beside the zip that contains it.
        m_systemReportBytes = WithBareLineFeeds(m_pSystemReportWindow->RawText());
        // The hour is on the 12-hour clock with the AM or PM mark in front: 14:07:09 ends in
        // "PM_02_07_09" in an English locale.
        m_sSystemReportFileName =
            LocalTimeText(std::time(nullptr), "Lumetra-Jira-%Y-%m-%d-%p_%I_%M_%S.txt");
        if (m_sSystemReportFileName.isEmpty())
            m_sSystemReportFileName = QStringLiteral("Lumetra-Jira-system-report.txt");
        if (const int32_t nResult = add(m_sSystemReportFileName, m_systemReportBytes);
            nResult != ZipResult_Ok)
            LogInfo("[BugReporter] Failed to add system report buffer to zip (%s)\n",
                    qUtf8Printable(ZipErrorText(nResult)));
    }

    struct Group_t {
        bool bIncluded;
        const std::vector<BugReportFile_t>& files;
        // These are printf formats used through a pointer, so their arguments must be kept in step
        // by hand: the open failure takes the file name, the add failure the name, the byte count
        // and the zip error.
        const char* pchOpenFailure;
        const char* pchAddFailure;
    };
    const Group_t groups[] = {
        {bIncludeReport, m_logFiles, "[BugReporter] Failed to open log file (%s)\n",
         "[BugReporter] Failed to add log file (%s) (%d bytes) to zip (%s)\n"},
        {m_pIncludeDumpsCheckBox->isChecked(), m_crashDumps,
         "[BugReporter] Failed to open crash dump file (%s)\n",
         "[BugReporter] Failed to add crash dump (%s) (%d bytes) to zip (%s)\n"},
    };
    for (const Group_t& group : groups) {
        // The conditional yields a temporary, either a copy of the list or an empty vector, and
        // the range-for keeps it alive for the whole loop. Only paths and metadata are copied, not
        // file contents.
        for (const BugReportFile_t& file :
             group.bIncluded ? group.files : std::vector<BugReportFile_t>{}) {
            const std::optional<std::string> sContent =
                ReadFileLimited(file.sPath.toStdString(), k_ulMaxDataFileBytes);
            // A file can disappear or become unreadable between collection and submission; it is
            // then skipped.
            if (!sContent) {
                LogInfo(group.pchOpenFailure, qUtf8Printable(file.sName));
                continue;
            }
            const QByteArray content = QByteArray::fromStdString(*sContent);
            if (content.isEmpty())
                continue;
            if (const int32_t nResult = add(file.sName, content); nResult != ZipResult_Ok)
                LogInfo(group.pchAddFailure, qUtf8Printable(file.sName),
                        static_cast<int>(content.size()), qUtf8Printable(ZipErrorText(nResult)));
        }
    }

    void* pBuffer = nullptr;
    int32_t nLength = 0;
    if (const int32_t nResult = ZipGetMemory(pZip, &pBuffer, &nLength); nResult != ZipResult_Ok)
        LogInfo("[BugReporter] Failed to get final zip buffer (%s)\n",
                qUtf8Printable(ZipErrorText(nResult)));
    else if (pBuffer && nLength > 0)
        m_zipBytes = QByteArray(static_cast<const char*>(pBuffer), nLength);
    // QByteArray has made its own copy of the buffer above, so m_zipBytes does not depend on the
    // handle. Nothing after ZipCreate succeeds returns early, so each handle gets closed here.
    ZipClose(pZip);
    return !m_zipBytes.isEmpty();
}

// Copies the form and the attachments built by BuildZip into the drop, so BuildZip has to run
// first. Returns a CBugReportDrop status.
int32_t CQVRBugReporter::SubmitToDrop() {
    CBugReportDrop& drop = *m_pDrop;
    if (drop.GetStatus() != CBugReportDrop::Status_Ready)
        return drop.GetStatus();
    // With a label the version reads like "Label v42"; without one it is just "v42", with no
    // leading space.
    QString sVersion = m_sProductLabel;
    if (!sVersion.isEmpty())
        sVersion += u' ';
    sVersion += u'v' + QString::number(m_unBuildNumber);
    // Drops the attachments of an earlier attempt, which a retry would otherwise send a second
    // time.
    drop.Reset();
    drop.m_sOwner = m_pOwnerComboBox->currentText().toStdString();
    drop.m_sPriority = m_pPriorityComboBox->currentText().toStdString();
    drop.m_sVersion = sVersion.toStdString();
    drop.m_sSubject = m_pSubjectEdit->text().toStdString();
    drop.m_sDescription = m_pDescriptionEdit->toPlainText().toStdString();
    // The raw flag does not change how the bytes are written; it selects the status that Submit
    // returns if writing fails.
    drop.AddAttachment(m_zipBytes.toStdString(), "bugreport.zip", true);
    if (!m_systemReportBytes.isEmpty())
        drop.AddAttachment(m_systemReportBytes.toStdString(), m_sSystemReportFileName.toStdString(),
                           true);
    return drop.Submit();
}

// The form is disabled throughout, including while a result message is showing, so a second click
// cannot submit the report twice. After a failure it is enabled again with its text kept for
// another try.
void CQVRBugReporter::OnSubmit() {
    setEnabled(false);
    const bool bZipped = BuildZip();
    // Status_Ready is only a filler when there is no zip; bZipped has to be tested before nResult,
    // or a failed zip would be announced as a success.
    const int32_t nResult = bZipped ? SubmitToDrop() : CBugReportDrop::Status_Ready;
    if (!bZipped) {
        LogInfo("[BugReporter] Failed to submit. Zip failure.\n");
        ShowResult(QString::fromLatin1(k_pchWarningIcon), tr("BugReporter_FailedToCreateZip"));
        setEnabled(true);
    } else if (nResult == CBugReportDrop::Status_Ready) {
        LogInfo("[BugReporter] Submission Success! (%d bytes)\n",
                static_cast<int>(m_zipBytes.size()));
        ShowResult(QString::fromLatin1(k_pchInformationIcon), tr("BugReporter_SubmissionSuccess"));
        // The form is left disabled: closeEvent forgets the report window, so the next showEvent
        // makes a new one, and OnSystemReportReady enables the form. The size is logged before
        // this call because closeEvent empties m_zipBytes.
        close();
    } else {
        LogInfo("[BugReporter] Failed to submit. Reporter error (%d)\n", nResult);
        ShowResult(QString::fromLatin1(k_pchWarningIcon),
                   tr("BugReporter_SubmissionFailure").arg(nResult));
        setEnabled(true);
    }
}

void CQVRBugReporter::ShowResult(const QString& sIcon, const QString& sText) {
    CQVRMessageBox::Show(this, tr("BugReporter_Title"), sIcon, sText,
                         QCoreApplication::translate("CQVRWindow", "MessageBox_OK"), true,
                         QString());
}

// Shows the header text followed by the system report in one view, whereas the zip holds them as
// two entries. Logs and dumps appear by name only. exec blocks until the dialog is closed, so it
// can live on the stack.
void CQVRBugReporter::OnPreviewReport() {
    QString sText = BuildReportText();
    if (m_pIncludeReportCheckBox->isChecked() && IsSystemReportReady())
        sText += m_pSystemReportWindow->RawText();
    CQPreviewReport preview(this, sText);
    preview.exec();
}

void CQVRBugReporter::OnCancel() {
    close();
}

void CQVRBugReporter::OnSubjectChanged() {
    UpdateSubmitButton();
}

void CQVRBugReporter::OnDescriptionChanged() {
    UpdateSubmitButton();
}

// Mirrors the checks for an empty subject and description in CBugReportDrop::Submit. Blanks count
// as text, since nothing is trimmed.
void CQVRBugReporter::UpdateSubmitButton() {
    m_pSubmitButton->setEnabled(!m_pSubjectEdit->text().isEmpty() &&
                                !m_pDescriptionEdit->toPlainText().isEmpty());
}

// Closes the form when the system pauses or shuts down; in other states it stays open. Typed text
// is lost this way, because the next showEvent resets the form.
void CQVRBugReporter::OnLumetraSystemStateChanged(LumetraSystemState_t,
                                                  LumetraSystemState_t eNewState) {
    switch (eNewState) {
    case LumetraSystemState_Shutdown:
    case LumetraSystemState_ShutdownRequested:
    case LumetraSystemState_PauseRequested:
    case LumetraSystemState_Paused:
    case LumetraSystemState_Paused_FirmwareUpdate:
        if (isVisible())
            close();
        break;
    default:
        break;
    }
}

// A read-only view of text that is complete when the dialog is built; later changes in the form do
// not reach it.
CQPreviewReport::CQPreviewReport(QWidget* pParent, const QString& sText)
    : QDialog(pParent), m_pTextEdit(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("CQPreviewReport"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(
        QCoreApplication::translate("CQVRBugReporter", "BugReporter_PreviewReportTitle"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_pTextEdit->setReadOnly(true);
    m_pTextEdit->setMinimumSize(k_nPreviewMinimum, k_nPreviewMinimum);
    m_pTextEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    SetUpTextEdit(*m_pTextEdit);
    // Set as plain text, so markup that the user typed is shown literally instead of being
    // rendered.
    m_pTextEdit->setPlainText(sText);
    m_pTextEdit->moveCursor(QTextCursor::Start);
    pLayout->addWidget(m_pTextEdit);
    resize(k_previewSize);
}
