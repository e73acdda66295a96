/*
 * Runs the dialog that publishes a background image to the store, as a new item or as an update of
 * an existing one. In edit mode, SetEditMode starts a chain of page queries whose results fill
 * m_items and the box of items; picking one copies it to the form. An upload goes from
 * OnUploadClicked through OnItemCreated to a timer, whose ticks call SubmitUpdate and then
 * ShowProgress, until OnUpdateSubmitted cleans up. The store's answers arrive through CCallResult
 * objects, and m_eUpdateState tells the timer which step is due.
 */
#include "statuspanel/store/craftyarduploaddialog.h"

#include "statuspanel/kit/vrmessagebox.h"
#include "vrcore/log.h"
#include "vrcore/version.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QTimerEvent>
#include <QUrl>

namespace {

constexpr int k_nWidth = 500;
constexpr int k_nMinimumHeight = 350;
constexpr int k_nTitleLength = 129;
constexpr int k_nPathLength = 2048;
constexpr qsizetype k_nDescriptionLimit = 8000;
constexpr qint64 k_nThumbnailLimit = 1'048'576;
constexpr int k_nUploadTimerMs = 500;
constexpr int32_t k_nListPublished = 0;
constexpr int32_t k_nMatchAll = 2;
constexpr int32_t k_nSortByCreation = 0;
constexpr int32_t k_nFileTypeCommunity = 0;
// Both the content type's data and a tag on the item: SubmitUpdate sends it as the first tag, and
// OnQueryCompleted lists only items that carry it. With another value, items uploaded before would
// no longer be listed for editing.
constexpr const char* k_pchBackground = "Background";

/// The progress label of each update status from 1.
constexpr std::array<const char*, 5> k_progressKeys = {
    "CraftyardUpload_Progress_PreparingConfig", "CraftyardUpload_Progress_PreparingContent",
    "CraftyardUpload_Progress_UploadingContent", "CraftyardUpload_Progress_UploadingPreview",
    "CraftyardUpload_Progress_CommittingChanges"};

/// The visibility choices, in their order in the box.
constexpr std::array<std::pair<const char*, int>, 3> k_visibilities = {
    std::pair{"CraftyardUpload_Visibility_Public", 0},
    std::pair{"CraftyardUpload_Visibility_FriendsOnly", 1},
    std::pair{"CraftyardUpload_Visibility_Private", 2}};

QString Translate(const char* pchKey) {
    return QCoreApplication::translate("CQVRCraftyardUploadDialog", pchKey);
}

QString Translate(const QString& sKey) {
    return Translate(sKey.toUtf8().constData());
}

} // namespace

// The first string is the tag as the store keeps it, sent and compared as it stands; the second is
// only the key of the translated label.
const std::array<CQVRCraftyardUploadDialog::Tag_t, 6> CQVRCraftyardUploadDialog::k_tags = {{
    {"Nature", "CraftyardUpload_Tag_Nature"},
    {"Tech", "CraftyardUpload_Tag_Tech"},
    {"City", "CraftyardUpload_Tag_City"},
    {"Space", "CraftyardUpload_Tag_Space"},
    {"Game", "CraftyardUpload_Tag_Game"},
    {"Abstract", "CraftyardUpload_Tag_Abstract"},
}};

/// One kind of answer to the store's calls, handed to a function while it is registered.
class CQVRCraftyardUploadDialog::CCallResult final : private CCallbackBase {
public:
    explicit CCallResult(std::function<void(const void*)> fnHandler)
        : m_fnHandler(std::move(fnHandler)) {}
    ~CCallResult() { Unregister(); }

    // Waits for one call at a time: a new call replaces the one awaited before. With a call of 0
    // nothing is registered, and the handler does not run.
    void Await(QuarnCall_t ulCall) {
        Unregister();
        const QuarnApi_t* pApi = GetQuarnApi();
        if (!pApi || ulCall == 0)
            return;
        pApi->QuarnAPI_RegisterCallResult(this, ulCall);
        m_bRegistered = true;
    }

private:
    void Unregister() {
        // The flag is cleared only when the API is there to take the unregistration, and clearing
        // it makes a repeated call do nothing.
        if (const QuarnApi_t* pApi = GetQuarnApi(); pApi && std::exchange(m_bRegistered, false))
            pApi->QuarnAPI_UnregisterCallResult(this);
    }
    void Run(const void* pPayload) override {
        // Must come before the handler, which may await the next call on this same object, as
        // OnQueryCompleted does through QueryPage. Unregistering afterwards would drop that new
        // call.
        Unregister();
        m_fnHandler(pPayload);
    }

    const std::function<void(const void*)> m_fnHandler;
    bool m_bRegistered = false;
};

// Turns null by itself when the closed dialog is destroyed, so the next Instance() builds a fresh
// one with empty fields.
QPointer<CQVRCraftyardUploadDialog> CQVRCraftyardUploadDialog::s_pInstance;

CQVRCraftyardUploadDialog* CQVRCraftyardUploadDialog::Instance() {
    if (!s_pInstance)
        s_pInstance = new CQVRCraftyardUploadDialog();
    return s_pInstance;
}

CQVRCraftyardUploadDialog::CQVRCraftyardUploadDialog()
    : m_pQueryCompleted(std::make_unique<CCallResult>([this](const void* pPayload) {
          // The payload arrives untyped, so each of these objects may await only the kind of call
          // whose result it casts to.
          OnQueryCompleted(*static_cast<const QuarnUGCQueryCompleted_t*>(pPayload));
      })),
      m_pItemCreated(std::make_unique<CCallResult>([this](const void* pPayload) {
          OnItemCreated(*static_cast<const CreateItemResult_t*>(pPayload));
      })),
      m_pUpdateSubmitted(std::make_unique<CCallResult>([this](const void* pPayload) {
          OnUpdateSubmitted(*static_cast<const QuarnCallResult_t*>(pPayload));
      })) {
    setAttribute(Qt::WA_DeleteOnClose);
    ensurePolished();
    hide();
    BuildForm();
    setFixedWidth(k_nWidth);
    setMinimumHeight(k_nMinimumHeight);
}

CQVRCraftyardUploadDialog::~CQVRCraftyardUploadDialog() {
    CloseProgressDialog();
}

void CQVRCraftyardUploadDialog::BuildForm() {
    SetTitle(Translate("CraftyardUpload_DialogTitle"));
    m_pForm = new QFormLayout(ContentWidget());

    m_pExistingItems = new QComboBox(this);
    connect(m_pExistingItems, &QComboBox::currentIndexChanged, this,
            &CQVRCraftyardUploadDialog::OnSelectedExistingItem);
    m_pContentType = new QComboBox(this);
    m_pContentType->addItem(Translate("CraftyardUpload_SelectContentType_Background"),
                            QString::fromLatin1(k_pchBackground));
    m_pContentType->setCurrentIndex(0);
    connect(m_pContentType, &QComboBox::currentIndexChanged, this,
            &CQVRCraftyardUploadDialog::OnSelectedContentType);
    // Both rows are put in here; SetEditMode later takes out the one that its mode does not use.
    m_pForm->addRow(Translate("CraftyardUpload_SelectExisting"), m_pExistingItems);
    m_pForm->addRow(Translate("CraftyardUpload_SelectContentType"), m_pContentType);

    m_pTitle = new QLineEdit(this);
    m_pTitle->setMaxLength(k_nTitleLength);
    m_pForm->addRow(Translate("CraftyardUpload_Title"), m_pTitle);
    m_pDescription = new QTextEdit(this);
    m_pForm->addRow(Translate("CraftyardUpload_Desc"), m_pDescription);

    const auto addFileRow = [this](const char* pchLabelKey, QLineEdit*& pEdit,
                                   void (CQVRCraftyardUploadDialog::*pfnBrowse)()) {
        auto* pRow = new QHBoxLayout();
        pEdit = new QLineEdit(this);
        pEdit->setMaxLength(k_nPathLength);
        auto* pBrowse = new QPushButton(QStringLiteral("..."), this);
        connect(pBrowse, &QPushButton::clicked, this, pfnBrowse);
        pRow->addWidget(pEdit);
        pRow->addWidget(pBrowse);
        m_pForm->addRow(Translate(pchLabelKey), pRow);
    };
    addFileRow("CraftyardUpload_Thumbnail", m_pThumbnail,
               &CQVRCraftyardUploadDialog::ShowFileBrowserThumbnail);
    addFileRow("CraftyardUpload_MainFile", m_pMainFile,
               &CQVRCraftyardUploadDialog::ShowFileBrowserMainFile);

    m_pVisibility = new QComboBox(this);
    for (const auto& [pchKey, nValue] : k_visibilities)
        m_pVisibility->addItem(Translate(pchKey), nValue);
    m_pVisibility->setCurrentIndex(0);
    m_pForm->addRow(Translate("CraftyardUpload_Visibility"), m_pVisibility);

    auto* pTags = new QGridLayout();
    // Three boxes to a row: tag 4, "Game", lands in row 4 / 3 = 1 and column 4 % 3 = 1.
    for (size_t unTag = 0; unTag < k_tags.size(); ++unTag) {
        m_tagBoxes[unTag] = new QCheckBox(Translate(k_tags[unTag].pchKey), this);
        m_tagBoxes[unTag]->setObjectName(QString::fromLatin1(k_tags[unTag].pchName));
        pTags->addWidget(m_tagBoxes[unTag], int(unTag / 3), int(unTag % 3));
    }
    m_pForm->addRow(Translate("CraftyardUpload_Tags"), pTags);

    auto* pButtons = new QDialogButtonBox(this);
    connect(pButtons->addButton(Translate("CraftyardUpload_Cancel"), QDialogButtonBox::RejectRole),
            &QPushButton::clicked, this, &CQVRCraftyardUploadDialog::OnCancelClicked);
    connect(pButtons->addButton(Translate("CraftyardUpload_Upload"), QDialogButtonBox::AcceptRole),
            &QPushButton::clicked, this, &CQVRCraftyardUploadDialog::OnUploadClicked);
    m_pForm->addRow(pButtons);
}

void CQVRCraftyardUploadDialog::ShowRow(QWidget* pField, const char* pchLabelKey, bool bShow) {
    const bool bShown = m_pForm->indexOf(pField) >= 0;
    if (bShow && !bShown) {
        m_pForm->insertRow(0, Translate(pchLabelKey), pField);
        pField->show();
    } else if (!bShow && bShown) {
        // takeRow leaves the field widget alive, where removeRow would delete it, so the row can
        // be inserted again later. The label was made by the layout from its text and is deleted
        // by hand, before the item through which it is reached. The field stays a child of the
        // dialog and has to be hidden.
        const QFormLayout::TakeRowResult row = m_pForm->takeRow(pField);
        if (row.labelItem)
            delete row.labelItem->widget();
        delete row.labelItem;
        delete row.fieldItem;
        pField->hide();
    }
}

void CQVRCraftyardUploadDialog::SetEditMode(bool bEdit) {
    m_bEditMode = bEdit;
    ShowRow(m_pExistingItems, "CraftyardUpload_SelectExisting", bEdit);
    ShowRow(m_pContentType, "CraftyardUpload_SelectContentType", !bEdit);
    if (bEdit)
        QueryPage(1);
    m_pForm->invalidate();
}

void CQVRCraftyardUploadDialog::ShowFileBrowserThumbnail() {
    ShowFileBrowser(m_pThumbnail, QStringLiteral("thumbnail"));
}

void CQVRCraftyardUploadDialog::ShowFileBrowserMainFile() {
    ShowFileBrowser(m_pMainFile, m_pContentType->currentData().toString());
}

void CQVRCraftyardUploadDialog::ShowFileBrowser(QLineEdit* pEdit, const QString& sKind) {
    QSettings settings;
    // Each kind of file remembers its own last path, for example under
    // "craftyard_thumbnail/lastFile" or "craftyard_Background/lastFile". Cancelling the file
    // dialog changes neither the setting nor the field.
    const QString sKey = QStringLiteral("craftyard_%1/lastFile").arg(sKind);
    const QString sPath = QFileDialog::getOpenFileName(
        this, Translate("CraftyardUpload_SelectImage"), settings.value(sKey).toString(),
        Translate("CraftyardUpload_ImagesFilter"));
    if (sPath.isEmpty())
        return;
    settings.setValue(sKey, sPath);
    settings.sync();
    pEdit->setText(sPath);
}

// The index is a position in m_items, and -1 when the box is empty. The selected id makes the next
// upload an update instead of a new item. The file fields are not filled: left empty, they keep
// the item's present files.
void CQVRCraftyardUploadDialog::OnSelectedExistingItem(int nIndex) {
    if (nIndex < 0 || size_t(nIndex) >= m_items.size())
        return;
    const Item_t& item = m_items[size_t(nIndex)];
    m_ulSelectedItem = item.ulItem;
    m_pTitle->setText(item.sTitle);
    m_pDescription->setPlainText(item.sDescription);
    // A visibility that the box does not offer leaves the current choice as it is.
    if (item.nVisibility >= 0 && item.nVisibility < int(k_visibilities.size()))
        m_pVisibility->setCurrentIndex(m_pVisibility->findData(item.nVisibility));
    m_pContentType->setCurrentIndex(m_pContentType->findData(QString::fromLatin1(k_pchBackground)));
    for (size_t unTag = 0; unTag < k_tags.size(); ++unTag)
        m_tagBoxes[unTag]->setChecked(
            item.sTags.contains(QString::fromLatin1(k_tags[unTag].pchName)));
}

void CQVRCraftyardUploadDialog::OnSelectedContentType(int) {}

void CQVRCraftyardUploadDialog::OnCancelClicked() {
    close();
}

void CQVRCraftyardUploadDialog::ShowError(const QString& sKey) {
    CQVRMessageBox::Show(this, Translate("CraftyardUpload_Error"), {}, Translate(sKey), {}, false,
                         QCoreApplication::translate("CQVRMessageBox", "OK"));
}

// An empty path passes only when an existing item is being updated. A size limit of 0 means no
// limit. pchName becomes part of the message key, as in
// "CraftyardUpload_Error_TooLarge_Thumbnail", so each name used here needs its own translations.
bool CQVRCraftyardUploadDialog::CheckFile(const QString& sPath, qint64 nSizeLimit,
                                          const char* pchName) {
    if (m_ulSelectedItem != 0 && sPath.isEmpty())
        return true;
    const QFileInfo file(sPath);
    const QString sName = QString::fromLatin1(pchName);
    QString sError;
    if (sPath.isEmpty() || !file.isFile())
        sError = QStringLiteral("CraftyardUpload_Error_NoFile_%1").arg(sName);
    else if (nSizeLimit != 0 && file.size() > nSizeLimit)
        sError = QStringLiteral("CraftyardUpload_Error_TooLarge_%1").arg(sName);
    else if (const QString sSuffix = file.completeSuffix(); sSuffix != "png" && sSuffix != "jpg")
        sError = QStringLiteral("CraftyardUpload_Error_InvalidType_%1_%2")
                     .arg(sName, m_pContentType->currentData().toString());
    if (sError.isEmpty())
        return true;
    ShowError(sError);
    return false;
}

void CQVRCraftyardUploadDialog::OnUploadClicked() {
    IQuarnUserContent* pContent = QuarnUserContent();
    if (!pContent) {
        close();
        return;
    }
    if (m_pTitle->text().trimmed().isEmpty())
        return ShowError(QStringLiteral("CraftyardUpload_Error_NoTitle"));
    const QString sDescription = m_pDescription->toPlainText().trimmed();
    if (sDescription.isEmpty())
        return ShowError(QStringLiteral("CraftyardUpload_Error_NoDesc"));
    // Counted in QString's UTF-16 units after trimming, not in bytes; 7999 is the longest that
    // passes.
    if (sDescription.size() >= k_nDescriptionLimit)
        return ShowError(QStringLiteral("CraftyardUpload_Error_DescTooLong"));
    if (!CheckFile(m_pThumbnail->text().trimmed(), k_nThumbnailLimit, "Thumbnail") ||
        !CheckFile(m_pMainFile->text().trimmed(), 0, "MainFile"))
        return;

    m_pProgress =
        new QProgressDialog(Translate("CraftyardUpload_Progress_Start"), {}, 0, 100, this);
    m_pProgress->setWindowTitle(Translate("CraftyardUpload_Progress_Title"));
    m_pProgress->setWindowModality(Qt::WindowModal);
    m_pProgress->setCancelButton(nullptr);
    m_pProgress->setWindowFlags(m_pProgress->windowFlags() & ~Qt::WindowCloseButtonHint &
                                ~Qt::WindowContextHelpButtonHint);
    // Without these two calls the box would reset and hide itself at 100 percent, although the
    // store's answer is still to come. OnUpdateSubmitted takes it down instead.
    m_pProgress->setAutoClose(false);
    m_pProgress->setAutoReset(false);
    m_pProgress->show();
    m_eUpdateState = EUpdateState::Idle;

    // An existing item needs no creation, so the flow goes straight on with a ready-made success
    // result that holds its id.
    if (m_ulSelectedItem != 0)
        return OnItemCreated({k_EResultOK, m_ulSelectedItem});
    m_pItemCreated->Await(pContent->CreateItemForApp(GetRuntimeStoreAppId(), k_nFileTypeCommunity));
}

// Can be called at any time: the pointer clears itself when the box is deleted, and a second call
// finds nothing to do.
void CQVRCraftyardUploadDialog::CloseProgressDialog() {
    if (m_pProgress) {
        m_pProgress->close();
        delete m_pProgress.data();
    }
}

void CQVRCraftyardUploadDialog::QueryPage(int nPage) {
    IQuarnUserContent* pContent = QuarnUserContent();
    IQuarnUser* pUser = QuarnUser();
    if (!pContent || !pUser)
        return;
    // Remembered so that OnQueryCompleted can ask for the page after it; pages count from 1.
    m_nQueryPage = nPage;
    const QuarnQuery_t ulQuery = pContent->CreateUserItemsPageQuery(
        static_cast<uint32_t>(pUser->GetUserId()), k_nListPublished, k_nMatchAll, k_nSortByCreation,
        0, GetRuntimeStoreAppId(), static_cast<uint32_t>(nPage));
    // The description that comes back fills the form and is sent again on upload, so a shortened
    // one would replace the item's full text.
    pContent->SetReturnLongDescription(ulQuery, true);
    m_pQueryCompleted->Await(pContent->SendItemQuery(ulQuery));
}

void CQVRCraftyardUploadDialog::OnQueryCompleted(const QuarnUGCQueryCompleted_t& completed) {
    IQuarnUserContent* pContent = QuarnUserContent();
    if (!pContent)
        return;
    if (completed.eResult != k_EResultOK) {
        // The query handle is released on the failure path as well as after the results have been
        // read.
        pContent->ReleaseItemQuery(completed.ulQuery);
        return;
    }
    for (uint32_t unIndex = 0; unIndex < completed.unResultCount; ++unIndex) {
        QuarnItemDetails_t details{};
        if (!pContent->GetItemQueryResult(completed.ulQuery, unIndex, &details) ||
            details.eResult != k_EResultOK)
            continue;
        const QString sTags = QString::fromUtf8(details.szTags);
        // Split first, so that only a whole tag matches: "Backgrounds" would not.
        if (!sTags.split(',').contains(QString::fromLatin1(k_pchBackground)))
            continue;
        // Must precede addItem, which makes the first entry current and so calls
        // OnSelectedExistingItem at once. The box and m_items grow together, and a row number is
        // therefore an index into m_items; the stored unIndex counts within the page, skipped
        // results included.
        m_items.push_back({details.ulItem, QString::fromUtf8(details.szTitle),
                           QString::fromUtf8(details.szDescription), int(details.eVisibility),
                           sTags});
        m_pExistingItems->addItem(m_items.back().sTitle, int(unIndex));
        if (m_items.size() == 1) {
            m_pExistingItems->setCurrentIndex(0);
            // Called directly, as setCurrentIndex emits no signal when the index is already 0.
            OnSelectedExistingItem(0);
        }
    }
    pContent->ReleaseItemQuery(completed.ulQuery);
    if (m_bEditMode && completed.unTotalMatchingResults == 0 && m_items.empty()) {
        ShowError(QStringLiteral("CraftyardUpload_Error_NoItemsToEdit"));
        close();
        return;
    }
    // Counts skipped results too, because the store's total does. With a total of 120 and pages of
    // 50, the count goes 50, 100, 120 and the third page is the last. An empty page also ends the
    // chain, which could otherwise go on without end.
    m_nResultsReceived += int(completed.unResultCount);
    if (completed.unResultCount > 0 && m_nResultsReceived < int(completed.unTotalMatchingResults))
        QueryPage(m_nQueryPage + 1);
}

// Reached for new and existing items alike. Nothing is sent yet: the first timer tick, about half
// a second later, submits the update.
void CQVRCraftyardUploadDialog::OnItemCreated(const CreateItemResult_t& created) {
    if (created.eResult != k_EResultOK) {
        ShowError(QStringLiteral("CraftyardUpload_Error_Generic"));
        CloseProgressDialog();
        return;
    }
    m_eUpdateState = EUpdateState::ItemKnown;
    m_ulUpdateItem = created.ulItem;
    m_nUploadTimer = startTimer(k_nUploadTimerMs, Qt::CoarseTimer);
}

void CQVRCraftyardUploadDialog::timerEvent(QTimerEvent* pEvent) {
    if (pEvent->timerId() != m_nUploadTimer)
        return CQVRWindow::timerEvent(pEvent);
    if (m_eUpdateState == EUpdateState::ItemKnown)
        SubmitUpdate();
    else if (m_eUpdateState == EUpdateState::Submitted)
        ShowProgress();
}

void CQVRCraftyardUploadDialog::SubmitUpdate() {
    IQuarnUserContent* pContent = QuarnUserContent();
    // The state stays ItemKnown here, so the next tick tries again.
    if (!pContent)
        return;
    m_ulUpdate = pContent->BeginItemUpdate(m_ulUpdateItem);
    pContent->SetUpdateTitle(m_ulUpdate, m_pTitle->text().trimmed().toUtf8().constData());
    pContent->SetUpdateDescription(m_ulUpdate,
                                   m_pDescription->toPlainText().trimmed().toUtf8().constData());
    pContent->SetUpdateVisibility(m_ulUpdate,
                                  EQuarnVisibility(m_pVisibility->currentData().toInt()));
    // The content type always leads the list; with Nature and Space ticked the store gets
    // "Background,Nature,Space".
    QStringList tags{m_pContentType->currentData().toString()};
    for (size_t unTag = 0; unTag < k_tags.size(); ++unTag) {
        if (m_tagBoxes[unTag]->isChecked())
            tags.push_back(QString::fromLatin1(k_tags[unTag].pchName));
    }
    pContent->SetUpdateTags(m_ulUpdate, tags.join(',').toUtf8().constData());
    if (const QString sThumbnail = m_pThumbnail->text().trimmed(); !sThumbnail.isEmpty())
        pContent->SetUpdatePreview(m_ulUpdate, QDir::cleanPath(sThumbnail).toUtf8().constData());

    if (const QString sMainFile = m_pMainFile->text().trimmed(); !sMainFile.isEmpty()) {
        // A folder of our own, never one that happens to lie beside the user's image.
        auto pFolder = std::make_unique<QTemporaryDir>();
        // An invalid temporary folder gives an empty path, which takes the same error branch as a
        // failed copy.
        const QString sCopy =
            pFolder->isValid() ? pFolder->filePath(QFileInfo(sMainFile).fileName()) : QString();
        // The sizes are compared as well, so that a copy cut short is not uploaded.
        if (sCopy.isEmpty() || !QFile::copy(sMainFile, sCopy) ||
            QFileInfo(sCopy).size() != QFileInfo(sMainFile).size()) {
            LogInfo("[Craftyard] Unable to copy %s for its upload\n", qPrintable(sMainFile));
            ShowError(QStringLiteral("CraftyardUpload_Error_CannotCreateUploadDir"));
            CloseProgressDialog();
            killTimer(std::exchange(m_nUploadTimer, 0));
            m_eUpdateState = EUpdateState::Idle;
            return;
        }
        // The copy takes over the permissions of its source. That of a read-only image would be
        // read-only too, and Windows refuses to delete such a file when the temporary folder is
        // removed.
        QFile::setPermissions(sCopy, QFile::permissions(sCopy) | QFileDevice::WriteOwner);
        // Kept in a member because the folder is deleted along with its QTemporaryDir, and the
        // store still reads from it after this method returns. OnUpdateSubmitted lets it go.
        m_pUploadFolder = std::move(pFolder);
        pContent->SetUpdateContentFolder(m_ulUpdate, m_pUploadFolder->path().toUtf8().constData());
    }
    m_pUpdateSubmitted->Await(pContent->SubmitItemUpdate(m_ulUpdate, ""));
    m_eUpdateState = EUpdateState::Submitted;
}

void CQVRCraftyardUploadDialog::ShowProgress() {
    IQuarnUserContent* pContent = QuarnUserContent();
    if (!pContent || !m_pProgress)
        return;
    uint64_t ulProcessed = 0;
    uint64_t ulTotal = 0;
    const auto eStatus = pContent->GetItemUpdateProgress(m_ulUpdate, &ulProcessed, &ulTotal);
    // 150 of 600 bytes give 25; a total of 0, with no amount known yet, gives 0 instead of a
    // division by zero.
    const int nPercent = ulTotal ? int(ulProcessed * 100 / ulTotal) : 0;
    // The bar only moves forward, even when a new stage starts counting from 0 again.
    if (nPercent > m_pProgress->value())
        m_pProgress->setValue(nPercent);
    // Status 3 reads index 2, the key for uploading content; a status outside 1 to 5 keeps the
    // last label.
    if (const int nStatus = int(eStatus); nStatus >= 1 && nStatus <= int(k_progressKeys.size()))
        m_pProgress->setLabelText(Translate(k_progressKeys[size_t(nStatus - 1)]));
}

void CQVRCraftyardUploadDialog::OnUpdateSubmitted(const QuarnCallResult_t& submitted) {
    m_pUploadFolder.reset();
    // Stopped before any message is shown, so that no further tick asks for the progress of a
    // finished update.
    killTimer(std::exchange(m_nUploadTimer, 0));
    m_eUpdateState = EUpdateState::Idle;
    // The progress box is modal: a failure must not leave it in the way of the message.
    CloseProgressDialog();
    // This failure alone leaves the dialog open with its fields filled, so the user can upload
    // again; the other outcomes end in close().
    if (submitted.eResult == k_EResultIOFailure) {
        ShowError(QStringLiteral("CraftyardUpload_Error_Generic"));
        return;
    }
    if (submitted.eResult == k_EResultOK) {
        // Shows the item's page, using the id from OnItemCreated, which is set for new and updated
        // items alike.
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("quarn://url/CommunityFilePage/%1").arg(m_ulUpdateItem)));
    } else if (submitted.eResult == k_EResultLimitExceeded) {
        ShowError(QStringLiteral("CraftyardUpload_Error_LimitExceeded"));
    } else {
        ShowError(QStringLiteral("CraftyardUpload_Error_Generic"));
    }
    close();
}
