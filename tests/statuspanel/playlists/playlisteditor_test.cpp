// The playlist editor edits the controller's playlist in place: entries added, removed, dragged
// into another order and changed field by field, then saved to the playlist's own file.

#include "kitapplication.h"
#include "statuspanel/playlists/entriestreewidget.h"
#include "statuspanel/playlists/labelwithdraganddrop.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlisteditor.h"
#include "support/privatefolders.h"
#include "vrcore/files.h"
#include "vrcore/json.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Before the first QSettings, so that the editor's settings stay in the test's own folders.
const support::CPrivateFolders g_folders;

// Buttons and labels are found by their visible text, so the token goes through the same
// translation context as the editor's. Where no translation is installed, Qt returns the token
// itself and the match still works.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRPlaylistEditor", pchToken);
}

/// Key presses as a keyboard gives them, one character each.
void Type(QWidget& widget, const QString& sText) {
    // The key code is 0 because a line edit inserts the event's text, not its code. sendEvent
    // delivers at once, so the edit has been handled when Type returns.
    for (const QChar character : sText) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(&widget, &press);
    }
}

/// The list's drop handler, which the widget toolkit calls.
auto DropOnto() {
    // dropEvent is protected, so its address can only be taken through a derived class. The
    // pointer still has the type of the class that declares the handler, which lets a test call it
    // on the real list without a cast.
    struct Dropper : CQEntriesTreeWidget {
        static auto Handler() { return &Dropper::dropEvent; }
    };
    return Dropper::Handler();
}

// Holds one editor at a time on the process-wide controller. The tree belongs to the editor, so
// m_pTree is good only until the next OpenWith. The folder is declared before the editor and
// therefore outlives it.
class PlaylistEditor : public support::KitApplication {
protected:
    /// A playlist of entries with these names, loaded from its own file, and the editor on it.
    void OpenWith(const std::vector<QString>& names) {
        auto pPlaylist = std::make_unique<CQVRPlaylistDescription>();
        for (const QString& sName : names) {
            auto pEntry = std::make_unique<CQVRPlaylistEntry>();
            pEntry->m_sEntryName = sName;
            pPlaylist->AppendEntry(std::move(pEntry));
        }
        // The playlist goes through a file instead of straight into the controller, so that the
        // controller knows a path of its own for it, which Save later relies on.
        m_sFile = m_folder.filePath(QStringLiteral("own.vrpl"));
        WriteStringToFile(m_sFile.toStdString(), Json_ToStyledString(pPlaylist->ToJson()));
        ASSERT_TRUE(Controller()->LoadPlaylist(m_sFile));
        // The new editor is built before the assignment destroys the former one, so both exist for
        // a moment when a test calls OpenWith in a loop. The tree is looked up again below for
        // that reason.
        m_pEditor = std::make_unique<CQVRPlaylistEditor>();
        m_pEditor->OnPlaylistDescriptionHasChanged();
        m_pEditor->show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return m_pEditor->isVisible(); }));
        m_pTree = m_pEditor->findChild<CQEntriesTreeWidget*>();
        ASSERT_TRUE(m_pTree);
    }

    static CQVRPlaylistController* Controller() { return CQVRPlaylistController::Instance(); }
    // Asks the controller on each call, so that a test sees the playlist of the latest load and
    // not one it held from before.
    static CQVRPlaylistDescription& Playlist() { return *Controller()->GetPlaylist(); }

    // Reads the playlist itself, while RowNames reads the widget. Tests compare both with the same
    // list, which shows up a change that reached only one of them.
    QStringList EntryNames() const {
        QStringList names;
        for (const CQVRPlaylistEntry* pEntry : Playlist().Entries())
            names.append(pEntry->m_sEntryName);
        return names;
    }
    QStringList RowNames() const {
        QStringList names;
        for (int nRow = 0; nRow < m_pTree->topLevelItemCount(); ++nRow)
            names.append(m_pTree->topLevelItem(nRow)->text(3));
        return names;
    }
    // Gives -1 when nothing is selected, which is what the tests expect of an empty list.
    int SelectedRow() const {
        const QList<QTreeWidgetItem*> selection = m_pTree->selectedItems();
        return selection.isEmpty() ? -1 : m_pTree->indexOfTopLevelItem(selection.first());
    }
    QPushButton* Button(const char* pchToken) const {
        for (QPushButton* pButton : m_pEditor->findChildren<QPushButton*>()) {
            if (pButton->text() == Translate(pchToken))
                return pButton;
        }
        ADD_FAILURE() << "no button " << pchToken;
        return nullptr;
    }
    /// The widget that follows the label with that text in its row.
    template <typename T>
    T* Field(const char* pchLabelToken) const {
        // A label does not tell which layout it sits in, so every layout below the editor is
        // asked. indexOf gives -1 where the label is absent, and the bound on nAt + 1 covers a
        // label that is the last item. The result is null if the next item is no widget or not a
        // T.
        for (QLabel* pLabel : m_pEditor->findChildren<QLabel*>()) {
            if (pLabel->text() != Translate(pchLabelToken))
                continue;
            for (QLayout* pLayout : m_pEditor->findChildren<QLayout*>()) {
                const int nAt = pLayout->indexOf(pLabel);
                if (nAt >= 0 && nAt + 1 < pLayout->count())
                    return qobject_cast<T*>(pLayout->itemAt(nAt + 1)->widget());
            }
        }
        ADD_FAILURE() << "no field after " << pchLabelToken;
        return nullptr;
    }
    QString Total() const { return Field<QLabel>("PlaylistEditor_Duration_Label")->text(); }

    QTemporaryDir m_folder;
    QString m_sFile;
    std::unique_ptr<CQVRPlaylistEditor> m_pEditor;
    CQEntriesTreeWidget* m_pTree = nullptr;
};

// Adding appends at the end whatever row is selected, and the new row becomes the selected one.
// Removing selects the row that moves up into the gap, or the new last row if there is none:
// taking row 1 of A, B, C leaves 1 (C), taking row 2 leaves 1 (B).
TEST_F(PlaylistEditor, AddingAndRemovingEntriesSelectsTheRowAUserExpects) {
    const struct {
        std::vector<QString> start;
        int nSelect;
        const char* pchButton;
        QStringList expected;
        int nSelectedAfter;
    } cases[] = {
        {{"A", "B"}, 0, "PlaylistEditor_Plus_Button", {"A", "B", "Entry 3"}, 2},
        {{"A", "B", "C"}, 2, "PlaylistEditor_Minus_Button", {"A", "B"}, 1},
        {{"A", "B", "C"}, 1, "PlaylistEditor_Minus_Button", {"A", "C"}, 1},
        {{"A"}, 0, "PlaylistEditor_Minus_Button", {}, -1},
    };
    for (const auto& test : cases) {
        OpenWith(test.start);
        // The buttons act on the current row, so it has to be set before the click.
        m_pTree->setCurrentItem(m_pTree->topLevelItem(test.nSelect));
        Button(test.pchButton)->click();
        EXPECT_EQ(EntryNames(), test.expected) << test.pchButton << " " << test.nSelect;
        EXPECT_EQ(RowNames(), test.expected);
        EXPECT_EQ(SelectedRow(), test.nSelectedAfter);
        auto* pName = Field<QLineEdit>("PlaylistEditor_Detail_Name_Label");
        // With no entry left, the details must be both disabled and empty, or they would still
        // show the removed entry.
        EXPECT_EQ(pName->isEnabled(), test.nSelectedAfter >= 0);
        EXPECT_EQ(pName->text(),
                  test.nSelectedAfter >= 0 ? test.expected[test.nSelectedAfter] : QString());
    }
}

TEST_F(PlaylistEditor, ARowDraggedBelowTheLastReordersThePlaylistAndSaveWritesItsOwnFile) {
    // The remembered path differs from the playlist's own file, so a save that went by the setting
    // would leave a file here. It has to be set before OpenWith creates the editor.
    const QString sRemembered = m_folder.filePath(QStringLiteral("remembered.vrpl"));
    QSettings().setValue(QStringLiteral("playlist/lastSavedPath"), sRemembered);
    OpenWith({"Zürich", "Αθήνα", "東京"});
    m_pTree->setCurrentItem(m_pTree->topLevelItem(0));

    // The drop point is one pixel above the bottom edge of the last row: still inside that row,
    // but in the part that means below it. Row 0 therefore ends up at index 2.
    const QRect last = m_pTree->visualItemRect(m_pTree->topLevelItem(2));
    // Qt hands a drop within the list only to a drag that the list started itself, which the
    // offscreen platform cannot run: the drop is given to the list as Qt would give it.
    std::unique_ptr<QMimeData> pData(m_pTree->model()->mimeData({m_pTree->model()->index(0, 0)}));
    // The event only points to the mime data, so pData has to live until the handler has returned.
    QDropEvent drop(QPointF(last.center().x(), last.bottom() - 1), Qt::MoveAction, pData.get(),
                    Qt::LeftButton, Qt::NoModifier);
    (m_pTree->*DropOnto())(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::IgnoreAction) << "a move would have the list delete the row";

    const QStringList reordered{"Αθήνα", "東京", "Zürich"};
    EXPECT_EQ(EntryNames(), reordered);
    EXPECT_EQ(RowNames(), reordered);
    EXPECT_EQ(SelectedRow(), 2) << "the moved row stays selected";
    // Column 0 keeps the entry's index under UserRole, and it must be numbered anew after a move.
    // Rows that carried their old numbers along would read 1, 2, 0 here.
    for (int nRow = 0; nRow < 3; ++nRow)
        EXPECT_EQ(m_pTree->topLevelItem(nRow)->data(0, Qt::UserRole).toInt(), nRow);
    // The details follow the selected entry's new place.
    EXPECT_EQ(Field<QLineEdit>("PlaylistEditor_Detail_Name_Label")->text(), "Zürich");

    Button("PlaylistEditor_Save")->click();
    EXPECT_FALSE(QFile::exists(sRemembered)) << "a loaded playlist is saved to its own file";
    // After this load EntryNames looks at what was read from disk, not at the playlist that was
    // edited in memory.
    ASSERT_TRUE(Controller()->LoadPlaylist(m_sFile));
    EXPECT_EQ(EntryNames(), reordered);
    EXPECT_EQ(RowNames(), reordered) << "the editor refills from the reloaded playlist";
}

TEST_F(PlaylistEditor, ChangedFieldsGoIntoTheSelectedEntryItsRowAndTheTotal) {
    OpenWith({"A", "B"});
    // Both entries 6 + 54 + 0.
    ASSERT_EQ(Playlist().GetTotalSeconds(false), 120);
    m_pTree->setCurrentItem(m_pTree->topLevelItem(1));

    auto* pPostroll = Field<QSpinBox>("PlaylistEditor_Detail_PostrollDuration_Label");
    pPostroll->setValue(30);
    // The reference stays bound to the same entry through all edits below, so the checks also show
    // that the editor changes the entry in place and does not swap it for a new one.
    const CQVRPlaylistEntry& changed = *Playlist().Entries()[1];
    EXPECT_EQ(changed.m_nPostrollInSeconds, 30);
    EXPECT_EQ(changed.m_nPrerollInSeconds, 6);
    EXPECT_EQ(changed.m_nDurationInSeconds, 54);
    EXPECT_EQ(Playlist().Entries()[0]->m_nPostrollInSeconds, 0);
    // Column 1 is the sum of the three times in column 2: 6 + 54 + 30 = 90 seconds, shown as 1:30.
    // Row 0 keeps its 60 seconds.
    EXPECT_EQ(m_pTree->topLevelItem(1)->text(1), "1:30");
    EXPECT_EQ(m_pTree->topLevelItem(1)->text(2), "0:06 / 0:54 / 0:30");
    EXPECT_EQ(m_pTree->topLevelItem(0)->text(1), "1:00");

    auto* pName = Field<QLineEdit>("PlaylistEditor_Detail_Name_Label");
    // The name starts as B and is emptied first, since typing adds to what is there. The arguments
    // start out empty.
    pName->clear();
    Type(*pName, QStringLiteral("Demo ü"));
    auto* pArguments = Field<QLineEdit>("PlaylistEditor_Detail_Arguments_Label");
    Type(*pArguments, QStringLiteral("-x 1"));
    EXPECT_EQ(changed.m_sEntryName, "Demo ü");
    EXPECT_EQ(m_pTree->topLevelItem(1)->text(3), "Demo ü");
    EXPECT_EQ(changed.m_sArguments, "-x 1");
    EXPECT_EQ(Playlist().Entries()[0]->m_sArguments, QString());

    // 60 + 90 = 150 seconds with both entries on. Once the second is unchecked only the first
    // one's 60 remain.
    EXPECT_EQ(Total(), "2:30");
    m_pTree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(changed.m_bEnabled);
    EXPECT_EQ(Total(), "1:00") << "an unchecked entry leaves the total at once";
}

TEST_F(PlaylistEditor, ThePlacecardPreviewTakesOnlyADroppedImageFile) {
    QTemporaryDir folder;
    const QString sImage = folder.filePath(QStringLiteral("card.png"));
    QImage(64, 32, QImage::Format_RGB32).save(sImage);
    const QString sText = folder.filePath(QStringLiteral("notes.txt"));
    WriteStringToFile(sText.toStdString(), "not a picture");

    CQLabelWithDragAndDrop label;
    ASSERT_TRUE(label.ShowImage(QStringLiteral("icons:placecard.png")))
        << "the built picture is missing";
    const QSize startSize = label.size();
    // One label serves all cases, so their order matters: the path must stay at the built picture
    // until the last case replaces it. The text file is let in on entering, and only the drop
    // finds that it cannot be shown.
    const struct {
        QString sText;
        bool bEntered;
        QString sPathAfter;
    } cases[] = {
        {QString(), false, QStringLiteral("icons:placecard.png")},
        {sImage, true, QStringLiteral("icons:placecard.png")}, // a path, not a URL
        {QUrl::fromLocalFile(sText).toString(), true, QStringLiteral("icons:placecard.png")},
        {QUrl::fromLocalFile(sImage).toString(), true, sImage},
    };
    for (const auto& test : cases) {
        QMimeData data;
        // Only plain text is set, with no URL list, so the label has to judge the drag by its
        // text.
        data.setText(test.sText);
        QDragEnterEvent enter(QPoint(1, 1), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&label, &enter);
        EXPECT_EQ(enter.isAccepted(), test.bEntered) << test.sText.toStdString();
        // Qt sends a drop only to a widget that accepted the drag, and the test keeps to that.
        if (enter.isAccepted()) {
            EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
            QDropEvent drop(QPointF(1, 1), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&label, &drop);
        }
        EXPECT_EQ(label.GetImagePath(), test.sPathAfter) << test.sText.toStdString();
    }
    // The label takes the size of the dropped picture, 64 by 32.
    EXPECT_EQ(label.size(), QSize(64, 32)) << "from " << startSize.width();
}

} // namespace
