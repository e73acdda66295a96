// The Craftyard upload dialog against the store client's library, whose items live on disk.

#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/store/craftyarduploaddialog.h"
#include "statuspanel/store/quarninitworker.h"
#include "statuspanel/store/vrstatsfile.h"
#include "vrcore/json.h"
#include "vrcore/version.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace support;

class Craftyard : public StatusPanelSystem {
protected:
    Craftyard() {
        SetVariable("QUARN_STORE_DIR", TempPath("store"));
        m_client = MakeCollectingStoreClient();
        WriteClient();
    }

    void SetUp() override {
        Application();
        SetRuntimeAppIdEnvironment();
        const QuarnApi_t* pApi = GetQuarnApi();
        ASSERT_TRUE(pApi);
        ASSERT_EQ(
            pApi->QuarnInternal_QuarnAPI_Init(GetStatusPanelQuarnInterfaces().c_str(), nullptr), 0);
        AnswerBoxes();
    }

    void TearDown() override {
        delete m_pDialog.data();
        GetQuarnApi()->QuarnAPI_Shutdown();
    }

    void WriteClient() { ASSERT_TRUE(Json_WriteFile(TempPath("store/client.json"), m_client)); }

    /// The store's answers arrive while its callbacks run, as the controller's timer runs them.
    [[nodiscard]] bool WaitWithStore(const std::function<bool()>& condition) {
        return WaitWithEvents([&] {
            GetQuarnApi()->QuarnAPI_RunCallbacks();
            return condition();
        });
    }

    CQVRCraftyardUploadDialog& OpenDialog(bool bEdit) {
        m_pDialog = CQVRCraftyardUploadDialog::Instance();
        m_pDialog->show();
        m_pDialog->SetEditMode(bEdit);
        return *m_pDialog;
    }

    template <typename T>
    T* Find(const char* pchName = nullptr) const {
        const QList<T*> found = m_pDialog->findChildren<T*>(pchName ? QString(pchName) : QString());
        return found.isEmpty() ? nullptr : found.front();
    }

    /// The edits in the order of the form: title, thumbnail, image.
    QLineEdit* Edit(int nIndex) const { return m_pDialog->findChildren<QLineEdit*>()[nIndex]; }

    void FillForm(const std::string& sThumbnail, const std::string& sImage) {
        Edit(0)->setText(QString::fromUtf8("Fjäll bei Nacht"));
        Find<QTextEdit>()->setPlainText(QString::fromUtf8("Sterne über dem Gipfel"));
        Edit(1)->setText(QString::fromStdString(sThumbnail));
        Edit(2)->setText(QString::fromStdString(sImage));
    }

    /// Every box that the dialog shows is answered at once; its message is kept.
    void AnswerBoxes() {
        QObject::connect(&m_boxWatcher, &QTimer::timeout, [this] {
            QWidget* pModal = QApplication::activeModalWidget();
            if (!pModal || pModal == m_pDialog || qobject_cast<QProgressDialog*>(pModal))
                return;
            for (const QLabel* pLabel : pModal->findChildren<QLabel*>()) {
                if (pLabel->text().startsWith("CraftyardUpload_Error_"))
                    m_sMessage = pLabel->text();
            }
            pModal->close();
        });
        m_boxWatcher.start(10);
    }

    /// Clicks Upload and returns the message that a box told meanwhile; empty when none did.
    QString ClickUpload() {
        m_sMessage.clear();
        m_pDialog->OnUploadClicked();
        return m_sMessage;
    }

    std::string MakeFile(const std::string& sName, size_t unSize) {
        const std::string sPath = TempPath("images/" + sName);
        WriteFile(sPath, std::string(unSize, 'x'));
        return sPath;
    }

    Json::Value ReadItem(int nItem) {
        Json::Value item;
        Json_ReadFile(TempPath("store/items/" + std::to_string(nItem) + ".json"), item);
        return item;
    }

    Json::Value m_client;
    QPointer<CQVRCraftyardUploadDialog> m_pDialog;
    QTimer m_boxWatcher;
    QString m_sMessage;
};

TEST_F(Craftyard, TheFileChecksTakeAThumbnailOfOneMegabyteAndPngOrJpgAlone) {
    const std::string sImage = MakeFile("sky.png", 10);
    const struct {
        const char* pchThumbnail;
        size_t unSize;
        const char* pchMessage; ///< Empty when the upload goes ahead.
    } k_cases[] = {
        {"thumb.png", 1'048'577, "CraftyardUpload_Error_TooLarge_Thumbnail"},
        {"thumb.PNG", 10, "CraftyardUpload_Error_InvalidType_Thumbnail_Background"},
        {"thumb.jpeg", 10, "CraftyardUpload_Error_InvalidType_Thumbnail_Background"},
        {"thumb.b.png", 10, "CraftyardUpload_Error_InvalidType_Thumbnail_Background"},
        {"thumb.jpg", 1'048'576, ""},
    };
    for (const auto& test : k_cases) {
        SCOPED_TRACE(test.pchThumbnail);
        OpenDialog(false);
        FillForm(MakeFile(test.pchThumbnail, test.unSize), sImage);
        EXPECT_EQ(ClickUpload().toStdString(), test.pchMessage);
        EXPECT_EQ(Find<QProgressDialog>() != nullptr, *test.pchMessage == '\0');
        delete m_pDialog.data();
    }
}

TEST_F(Craftyard, ANewItemGoesUpWithItsTextsTagsAndImageAndLeavesTheUsersFolderAlone) {
    const std::string sImage = MakeFile("sky.png", 300);
    WriteFile(TempPath("images/uploadtmp/keep.txt"), "the user's own");
    OpenDialog(false);
    FillForm(MakeFile("thumb.jpg", 20), sImage);
    Find<QCheckBox>("Nature")->setChecked(true);
    EXPECT_EQ(ClickUpload(), QString());
    ASSERT_TRUE(WaitWithStore([&] { return ReadItem(1).isObject(); })) << "the item was created";

    // The store takes its time with the upload; the dialog follows what it says.
    m_client["holdNotices"] = true;
    m_client["uploadProgress"] = Json::Value(Json::objectValue);
    m_client["uploadProgress"]["status"] = 3;
    m_client["uploadProgress"]["processed"] = 40;
    m_client["uploadProgress"]["total"] = 100;
    WriteClient();
    QPointer<QProgressDialog> pProgress = Find<QProgressDialog>();
    ASSERT_TRUE(pProgress);
    ASSERT_TRUE(WaitWithStore([&] { return pProgress && pProgress->value() == 40; }));
    EXPECT_EQ(pProgress->labelText(), "CraftyardUpload_Progress_UploadingContent");

    m_client["holdNotices"] = false;
    WriteClient();
    ASSERT_TRUE(WaitWithStore([&] { return !m_pDialog; })) << "the dialog closes once uploaded";
    const Json::Value item = ReadItem(1);
    EXPECT_EQ(JsonGetString(item, "title"), "Fjäll bei Nacht");
    EXPECT_EQ(JsonGetString(item, "description"), "Sterne über dem Gipfel");
    EXPECT_EQ(JsonGetString(item, "tags"), "Background,Nature");
    EXPECT_EQ(JsonGetString(item, "preview"), "thumb.jpg");
    EXPECT_EQ(JsonGetString(JsonGetObject(item, "folderFiles"), "sky.png"), std::string(300, 'x'));
    EXPECT_EQ(ReadFile(TempPath("images/uploadtmp/keep.txt")), "the user's own");
}

TEST_F(Craftyard, AnEditedItemOverTheStoresLimitSaysSo) {
    Json::Value item;
    item["id"] = "4";
    item["owner"] = "7";
    item["title"] = "Alt";
    item["description"] = std::string(300, 'd');
    item["tags"] = "Background,Game";
    item["visibility"] = 1;
    ASSERT_TRUE(Json_WriteFile(TempPath("store/items/4.json"), item));
    m_client["submitResult"] = 25;
    WriteClient();

    OpenDialog(true);
    ASSERT_TRUE(WaitWithStore([&] { return Edit(0)->text() == "Alt"; }))
        << "the user's item fills the form";
    EXPECT_EQ(Find<QTextEdit>()->toPlainText().size(), 300) << "with its whole description";
    EXPECT_TRUE(Find<QCheckBox>("Game")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("Nature")->isChecked());

    EXPECT_EQ(ClickUpload(), QString()) << "texts alone need no files when editing";
    ASSERT_TRUE(WaitWithStore([&] { return !m_pDialog; }));
    EXPECT_EQ(m_sMessage, "CraftyardUpload_Error_LimitExceeded");
}

} // namespace
