#pragma once

#include "statuspanel/kit/vrwindow.h"
#include "statuspanel/window/lumetrasystemstate.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CBugReportDrop;
class CQVRComboBox;
class CQVRSystemReportWindow;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/// A file that a bug report attaches.
struct BugReportFile_t {
    QString sPath;
    QString sName;
    int64_t nSize = 0;
    int64_t nCreated = 0; ///< Unix seconds.
    int64_t nModified = 0;
};

/// Lets the user send a bug report, feature request or feedback with a fresh system report, the
/// recent logs and crash dumps, into the bug report drop. One per process, hidden between uses;
/// every opening builds a new system report, during which the window is disabled. GUI thread.
class CQVRBugReporter : public CQVRWindow {
    Q_OBJECT
public:
    /// The status app's core connects its system state changes to OnLumetraSystemStateChanged.
    static CQVRBugReporter* Instance();

    /// Opens the window, or tells why the drop cannot take reports.
    void ShowBugReporter();

    /// The header of the report, CR LF after its first rule as a person sees it in the preview.
    QString BuildReportText() const;
    /// Packs the header and the attachments; false when nothing could be packed.
    bool BuildZip();

    /// Whether the system report has been built and parsed.
    bool IsSystemReportReady() const;
    CBugReportDrop& GetDrop() { return *m_pDrop; }

    QSize sizeHint() const override;

    /// Log files of the folder as the report takes them: *.txt below 4 MiB, and of the clients'
    /// logs only those of the last day.
    static std::vector<BugReportFile_t> CollectLogFiles(const QString& sFolder, int64_t nNow);
    /// The newest dump of each of the system's programs from the last three days.
    static std::vector<BugReportFile_t> CollectCrashDumps(const QString& sFolder, int64_t nNow);

public slots:
    void OnLumetraSystemStateChanged(LumetraSystemState_t eOldState,
                                     LumetraSystemState_t eNewState);
    void OnPreviewReport();
    void OnCancel();
    void OnSubmit();
    void OnSubjectChanged();
    void OnDescriptionChanged();
    void OnSystemReportReady();

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private:
    explicit CQVRBugReporter(QWidget* pParent = nullptr);
    ~CQVRBugReporter() override;

    void BuildForm();
    void ResetForm();
    void UpdateSubmitButton();
    int32_t SubmitToDrop();
    void ShowResult(const QString& sIcon, const QString& sText);

    std::unique_ptr<CBugReportDrop> m_pDrop;
    QPointer<CQVRSystemReportWindow> m_pSystemReportWindow;
    QCheckBox* m_pIncludeReportCheckBox = nullptr;
    QCheckBox* m_pIncludeDumpsCheckBox = nullptr;
    CQVRComboBox* m_pOwnerComboBox = nullptr;
    CQVRComboBox* m_pReportTypeComboBox = nullptr;
    CQVRComboBox* m_pPriorityComboBox = nullptr;
    QLineEdit* m_pSubjectEdit = nullptr;
    QPlainTextEdit* m_pDescriptionEdit = nullptr;
    QPushButton* m_pPreviewButton = nullptr;
    QPushButton* m_pSubmitButton = nullptr;
    QPushButton* m_pCancelButton = nullptr;
    QString m_sProductLabel;
    uint32_t m_unBuildNumber = 0;
    std::vector<BugReportFile_t> m_logFiles;
    std::vector<BugReportFile_t> m_crashDumps;
    QByteArray m_zipBytes;
    QByteArray m_systemReportBytes;
    QString m_sSystemReportFileName;
};

/// Shows the report's header and system report as they would be sent.
class CQPreviewReport : public QDialog {
public:
    CQPreviewReport(QWidget* pParent, const QString& sText);

private:
    QPlainTextEdit* m_pTextEdit;
};
