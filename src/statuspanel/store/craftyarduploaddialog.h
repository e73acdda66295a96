#pragma once

#include "outside/quarnusercontent.h"
#include "statuspanel/kit/vrwindow.h"

#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QProgressDialog;
class QTextEdit;

/// Publishes an environment background to the store's Craftyard, or updates one of the user's
/// published items. One at a time; it deletes itself when closed. The store's answers arrive on
/// the GUI thread while the store's callbacks run.
class CQVRCraftyardUploadDialog : public CQVRWindow {
    Q_OBJECT

public:
    /// The dialog, made hidden when there is none.
    static CQVRCraftyardUploadDialog* Instance();
    ~CQVRCraftyardUploadDialog() override;

    /// In edit mode the user picks one of their items, which the store is asked for, page by page.
    void SetEditMode(bool bEdit);

    /// The six tags, with their translation keys.
    struct Tag_t {
        const char* pchName;
        const char* pchKey;
    };
    static const std::array<Tag_t, 6> k_tags;

public slots:
    void ShowFileBrowserThumbnail();
    void ShowFileBrowserMainFile();
    void OnSelectedExistingItem(int nIndex);
    void OnSelectedContentType(int nIndex);
    void OnCancelClicked();
    void OnUploadClicked();

protected:
    void timerEvent(QTimerEvent* pEvent) override;

private:
    enum class EUpdateState { Idle, ItemKnown, Submitted };

    struct Item_t {
        QuarnItemId_t ulItem = 0;
        QString sTitle;
        QString sDescription;
        int nVisibility = 0;
        QString sTags;
    };

    class CCallResult;

    CQVRCraftyardUploadDialog();
    void BuildForm();
    void ShowRow(QWidget* pField, const char* pchLabelKey, bool bShow);
    void ShowFileBrowser(QLineEdit* pEdit, const QString& sKind);
    void ShowError(const QString& sKey);
    /// False, with the error shown, when the file cannot be uploaded.
    bool CheckFile(const QString& sPath, qint64 nSizeLimit, const char* pchName);
    void CloseProgressDialog();

    void QueryPage(int nPage);
    void OnQueryCompleted(const QuarnUGCQueryCompleted_t& completed);
    void OnItemCreated(const CreateItemResult_t& created);
    void SubmitUpdate();
    void ShowProgress();
    void OnUpdateSubmitted(const QuarnCallResult_t& submitted);

    static QPointer<CQVRCraftyardUploadDialog> s_pInstance;

    std::unique_ptr<CCallResult> m_pQueryCompleted;
    std::unique_ptr<CCallResult> m_pItemCreated;
    std::unique_ptr<CCallResult> m_pUpdateSubmitted;
    QuarnItemId_t m_ulSelectedItem = 0;
    bool m_bEditMode = false;
    EUpdateState m_eUpdateState = EUpdateState::Idle;
    QuarnItemId_t m_ulUpdateItem = 0;
    QuarnUpdate_t m_ulUpdate = 0;

    QFormLayout* m_pForm = nullptr;
    QComboBox* m_pExistingItems = nullptr;
    QComboBox* m_pContentType = nullptr;
    QComboBox* m_pVisibility = nullptr;
    QLineEdit* m_pTitle = nullptr;
    QTextEdit* m_pDescription = nullptr;
    QLineEdit* m_pThumbnail = nullptr;
    QLineEdit* m_pMainFile = nullptr;
    std::array<QCheckBox*, 6> m_tagBoxes{};
    QPointer<QProgressDialog> m_pProgress;

    /// Private to this user and fresh for each upload, so that nothing beside the image is touched.
    std::unique_ptr<QTemporaryDir> m_pUploadFolder;
    int m_nQueryPage = 1;
    int m_nResultsReceived = 0;
    std::vector<Item_t> m_items;
    int m_nUploadTimer = 0;
};
