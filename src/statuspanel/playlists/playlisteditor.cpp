/*
 * Builds the playlist editor dialog and carries edits between its widgets and the playlist held by
 * the controller. When the controller signals a change of playlist,
 * OnPlaylistDescriptionHasChanged refills the widgets; in the other direction, edits to names,
 * entries and general settings go straight into the playlist's fields, while the placecard's size
 * and position go through the controller. m_bUpdating is true while the code fills widgets, and
 * the editing slots then ignore the signals this causes. Each tree item stores its entry's index
 * in column 0 under Qt::UserRole, which is how a selected or ticked row finds its entry. After
 * entries are added or removed, the tree must be rebuilt so that these indices match again.
 */
#include "statuspanel/playlists/playlisteditor.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/playlists/entriestreewidget.h"
#include "statuspanel/playlists/labelwithdraganddrop.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlistdescription.h"
#include "statuspanel/playlists/playlistentryrow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

const QString k_sVisibleKey = QStringLiteral("playlisteditor/visible");
const QString k_sGeometryKey = QStringLiteral("playlisteditor/geometry");
// Read once, in the constructor, as the starting point for the file dialogs. Later choices are
// kept in m_sRememberedPath.
const QString k_sLastSavedPathKey = QStringLiteral("playlist/lastSavedPath");

constexpr int k_nDetailLabelWidth = 100;
constexpr int k_nGeneralLabelWidth = 120;
constexpr int k_nSpinBoxWidth = 60;

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRPlaylistEditor", pchToken);
}

// The cast drops the fraction: 75 pixels at a scale of 1.5 are 112.5 and become 112.
int Scaled(int nPixels) {
    return static_cast<int>(nPixels * GetDpiScale());
}

QLabel* FixedLabel(const char* pchToken, int nWidth, QWidget* pParent) {
    auto* pLabel = new QLabel(Translate(pchToken), pParent);
    pLabel->setFixedWidth(Scaled(nWidth));
    return pLabel;
}

/// A row of the detail panel or the general tab: its label, then the widgets.
QHBoxLayout* AddLabelledRow(QVBoxLayout& column, const char* pchToken, int nLabelWidth,
                            QWidget* pParent, std::initializer_list<QWidget*> widgets) {
    // The column takes ownership of the row in addLayout(). The row is returned so that a caller
    // can append a stretch, which keeps narrow widgets next to their label.
    auto* pRow = new QHBoxLayout();
    pRow->addWidget(FixedLabel(pchToken, nLabelWidth, pParent));
    for (QWidget* pWidget : widgets)
        pRow->addWidget(pWidget);
    column.addLayout(pRow);
    return pRow;
}

/// Spin boxes report a value once it is entered, not at every key.
QSpinBox* MakeSpinBox(int nMinimum, int nMaximum, QWidget* pParent) {
    auto* pSpinBox = new QSpinBox(pParent);
    // The range also limits values set by code: with 0 to 99, setValue(120) shows 99. The range is
    // set before the caller connects valueChanged, so building the widget reaches no slot.
    pSpinBox->setRange(nMinimum, nMaximum);
    pSpinBox->setFixedWidth(Scaled(k_nSpinBoxWidth));
    pSpinBox->setKeyboardTracking(false);
    return pSpinBox;
}

QDoubleSpinBox* MakeDecimalSpinBox(double flMinimum, double flMaximum, QWidget* pParent) {
    auto* pSpinBox = new QDoubleSpinBox(pParent);
    pSpinBox->setRange(flMinimum, flMaximum);
    pSpinBox->setSingleStep(0.1);
    pSpinBox->setFixedWidth(Scaled(k_nSpinBoxWidth));
    // Without this, typing 1.25 would move the placecard for each digit on the way; now
    // valueChanged comes once, when the value is entered.
    pSpinBox->setKeyboardTracking(false);
    return pSpinBox;
}

QPushButton* MakeButton(const char* pchToken, int nWidth, QWidget* pParent) {
    auto* pButton = new QPushButton(Translate(pchToken), pParent);
    // A width of 0 leaves the button at the size its text needs.
    if (nWidth > 0)
        pButton->setFixedWidth(Scaled(nWidth));
    return pButton;
}

} // namespace

CQVRPlaylistEditor::CQVRPlaylistEditor(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Translate("PlaylistEditor_WindowTitle"));
    setMinimumWidth(Scaled(300));

    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(BuildFileButtons());

    auto* pFileRow = new QHBoxLayout();
    pFileRow->addWidget(FixedLabel("PlaylistEditor_FileName_Label", 50, this));
    m_pFileNameField = new QLineEdit(this);
    // The path is for display only; it changes through loading and saving.
    m_pFileNameField->setEnabled(false);
    pFileRow->addWidget(m_pFileNameField);
    pLayout->addLayout(pFileRow);

    auto* pNameRow = new QHBoxLayout();
    pNameRow->addWidget(FixedLabel("PlaylistEditor_Name_Label", 50, this));
    m_pPlaylistNameField = new QLineEdit(this);
    // textEdited comes from the user's typing and not from setText(), so filling the field does
    // not write the name back.
    connect(m_pPlaylistNameField, &QLineEdit::textEdited, this,
            &CQVRPlaylistEditor::OnPlaylistNameEdited);
    pNameRow->addWidget(m_pPlaylistNameField);
    pLayout->addLayout(pNameRow);

    auto* pTabs = new QTabWidget(this);
    pTabs->setDocumentMode(true);
    pTabs->addTab(BuildEntriesTab(), Translate("PlaylistEditor_Entries_Tab"));
    pTabs->addTab(BuildPlacecardTab(), Translate("PlaylistEditor_Placecard_Tab"));
    pTabs->addTab(BuildGeneralTab(), Translate("PlaylistEditor_General_Tab"));
    pLayout->addWidget(pTabs, 1);

    // New and Load do not refresh the widgets themselves; they rely on this connection.
    connect(CQVRPlaylistController::Instance(),
            &CQVRPlaylistController::SIG_PlaylistDescriptionHasChanged, this,
            &CQVRPlaylistEditor::OnPlaylistDescriptionHasChanged);
    QSettings settings;
    // Marks the editor as open in the settings until done() sets the flag to false.
    settings.setValue(k_sVisibleKey, true);
    m_sRememberedPath = settings.value(k_sLastSavedPathKey).toString();
    // The geometry is restored after the widgets exist. With nothing stored, the byte array is
    // empty and restoreGeometry() leaves the dialog as it is.
    restoreGeometry(settings.value(k_sGeometryKey).toByteArray());
}

bool CQVRPlaylistEditor::IsHighDpi() const {
    return GetDpiScale() > 1.0;
}

QWidget* CQVRPlaylistEditor::BuildFileButtons() {
    // One row per button: its text token, the platform's standard shortcut and the slot. The
    // buttons appear in this order.
    const struct {
        const char* pchToken;
        QKeySequence::StandardKey eKey;
        void (CQVRPlaylistEditor::*pfnSlot)();
    } buttons[] = {
        {"PlaylistEditor_New", QKeySequence::New, &CQVRPlaylistEditor::OnNewPlaylistDescription},
        {"PlaylistEditor_Load", QKeySequence::Open, &CQVRPlaylistEditor::OnLoadPlaylistDescription},
        {"PlaylistEditor_Save", QKeySequence::Save, &CQVRPlaylistEditor::OnSavePlaylistDescription},
        {"PlaylistEditor_SaveAs", QKeySequence::SaveAs,
         &CQVRPlaylistEditor::OnSaveAsPlaylistDescription},
    };
    auto* pRow = new QWidget(this);
    auto* pLayout = new QHBoxLayout(pRow);
    pLayout->setContentsMargins(0, 0, 0, 0);
    for (const auto& button : buttons) {
        auto* pButton = new QPushButton(Translate(button.pchToken), pRow);
        pButton->setMinimumWidth(Scaled(75));
        // The shortcut is set after the text because setting a button's text replaces its
        // shortcut. Where the platform has no binding for a standard key, the sequence is empty
        // and the button simply has no shortcut.
        pButton->setShortcut(QKeySequence(button.eKey));
        // Push buttons in a QDialog are auto-default unless told otherwise, and pressing Enter in
        // a text field would then click one of them, for instance New. The other buttons of this
        // dialog switch it off for the same reason.
        pButton->setAutoDefault(false);
        connect(pButton, &QPushButton::clicked, this, button.pfnSlot);
        pLayout->addWidget(pButton);
    }
    pLayout->addStretch();
    return pRow;
}

// Builds the list of entries on the left, the details of the selected one on the right, and the
// row with add, remove, total and play below. The tree must be created before its connections, and
// BuildEntryDetails fills the member pointers that ShowEntryDetails later uses.
QWidget* CQVRPlaylistEditor::BuildEntriesTab() {
    auto* pTab = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pTab);

    m_pEntriesTree = new CQEntriesTreeWidget(pTab);
    m_pEntriesTree->setMinimumWidth(Scaled(150));
    // Column 0 holds the check box for "enabled" and the hidden entry index; the other three show
    // length, durations and name. OnEntriesItemChanged relies on the check box being in column 0.
    m_pEntriesTree->setColumnCount(4);
    m_pEntriesTree->setHeaderLabels({QString(), Translate("PlaylistEditor_Header_Length"),
                                     Translate("PlaylistEditor_Header_Durations"),
                                     Translate("PlaylistEditor_Header_Name")});
    m_pEntriesTree->setAlternatingRowColors(true);
    // The tree serves as a flat list, so nothing can be expanded and no space is kept for branch
    // arrows.
    m_pEntriesTree->setItemsExpandable(false);
    m_pEntriesTree->setRootIsDecorated(false);
    m_pEntriesTree->setAutoScroll(false);
    // SelectedRow and SelectedEntry look only at the first selected item, which is enough because
    // at most one can be selected.
    m_pEntriesTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pEntriesTree->setDragDropMode(QAbstractItemView::InternalMove);
    m_pEntriesTree->setDropIndicatorShown(true);
    m_pEntriesTree->setColumnWidth(0, Scaled(30));
    m_pEntriesTree->setColumnWidth(1, Scaled(45));
    m_pEntriesTree->header()->setStretchLastSection(true);
    connect(m_pEntriesTree, &QTreeWidget::itemChanged, this,
            &CQVRPlaylistEditor::OnEntriesItemChanged);
    connect(m_pEntriesTree, &QTreeWidget::itemSelectionChanged, this,
            &CQVRPlaylistEditor::OnTreeItemSelectionChanged);
    // A drag moves only the tree's rows. The playlist follows in OnRowsReordered, driven by this
    // signal.
    connect(m_pEntriesTree, &CQEntriesTreeWidget::SIG_RowsReordered, this,
            &CQVRPlaylistEditor::OnRowsReordered);

    auto* pDetails = new QScrollArea(pTab);
    pDetails->setFrameShape(QFrame::NoFrame);
    pDetails->setWidgetResizable(true);
    // The scroll area takes ownership of the panel, so the dialog is its parent only while it is
    // being built.
    pDetails->setWidget(BuildEntryDetails());

    auto* pSplitter = new QSplitter(pTab);
    pSplitter->addWidget(m_pEntriesTree);
    pSplitter->addWidget(pDetails);
    // Neither side can be dragged down to nothing. The stretch factors below give extra width to
    // the details and leave the list at its size.
    pSplitter->setCollapsible(0, false);
    pSplitter->setCollapsible(1, false);
    pSplitter->setStretchFactor(0, 0);
    pSplitter->setStretchFactor(1, 1);
    pLayout->addWidget(pSplitter, 1);

    auto* pBottom = new QHBoxLayout();
    auto* pPlus = MakeButton("PlaylistEditor_Plus_Button", 30, pTab);
    auto* pMinus = MakeButton("PlaylistEditor_Minus_Button", 30, pTab);
    connect(pPlus, &QPushButton::clicked, this, &CQVRPlaylistEditor::OnAddPlaylistEntry);
    connect(pMinus, &QPushButton::clicked, this, &CQVRPlaylistEditor::OnDeletePlaylistEntry);
    m_pTotalLabel = new QLabel(pTab);
    // The width is fixed, so a total growing from "0:59" to "1:00:00" does not move its
    // neighbours.
    m_pTotalLabel->setFixedWidth(Scaled(50));
    m_pTotalLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* pPlay = MakeButton("PlaylistEditor_Play_Button", 0, pTab);
    connect(pPlay, &QPushButton::clicked, this, &CQVRPlaylistEditor::OnPlay);
    for (QPushButton* pButton : {pPlus, pMinus, pPlay})
        pButton->setAutoDefault(false);
    pBottom->addWidget(pPlus);
    pBottom->addWidget(pMinus);
    pBottom->addWidget(new QLabel(Translate("PlaylistEditor_Duration_Label"), pTab));
    pBottom->addWidget(m_pTotalLabel);
    pBottom->addStretch();
    pBottom->addWidget(pPlay);
    pLayout->addLayout(pBottom);
    return pTab;
}

// Creates the widgets for one entry but fills in no entry's values; ShowEntryDetails does that at
// each change of selection. Most widgets share OnSomeEntryValueChanged, which tells them apart by
// sender. The name and the three times have slots of their own because a change to them must also
// redraw the row in the tree.
QWidget* CQVRPlaylistEditor::BuildEntryDetails() {
    auto* pPanel = new QWidget(this);
    auto* pColumn = new QVBoxLayout(pPanel);
    // The optional token gives the field an initial text. It is passed to the constructor, before
    // the connection, and lasts until ShowEntryDetails writes the first real value.
    const auto textField = [&](const char* pchInitialToken = nullptr) {
        auto* pField =
            new QLineEdit(pchInitialToken ? Translate(pchInitialToken) : QString(), pPanel);
        connect(pField, &QLineEdit::textEdited, this, &CQVRPlaylistEditor::OnSomeEntryValueChanged);
        return pField;
    };
    const auto checkBox = [&](const char* pchToken) {
        auto* pBox = new QCheckBox(pchToken ? Translate(pchToken) : QString(), pPanel);
        connect(pBox, &QCheckBox::toggled, this, &CQVRPlaylistEditor::OnSomeEntryValueChanged);
        return pBox;
    };
    // A browse button is not kept in a member, so it is not disabled when no entry is selected;
    // ChooseEntryPath returns early in that case.
    const auto browseButton = [&](void (CQVRPlaylistEditor::*pfnSlot)()) {
        auto* pButton = MakeButton("PlaylistEditor_Detail_DotDotDot_Label", 50, pPanel);
        pButton->setAutoDefault(false);
        connect(pButton, &QPushButton::clicked, this, pfnSlot);
        return pButton;
    };

    m_pEntryNameField = new QLineEdit(Translate("PlaylistEditor_Detail_Entry_Text"), pPanel);
    connect(m_pEntryNameField, &QLineEdit::textEdited, this,
            &CQVRPlaylistEditor::OnEntryNameEdited);
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_Name_Label", k_nDetailLabelWidth, pPanel,
                   {m_pEntryNameField});
    m_pExecutableField = textField();
    AddLabelledRow(
        *pColumn, "PlaylistEditor_Detail_Executable_Label", k_nDetailLabelWidth, pPanel,
        {m_pExecutableField, browseButton(&CQVRPlaylistEditor::OnSetEntryExecutablePath)});
    m_pArgumentsField = textField();
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_Arguments_Label", k_nDetailLabelWidth, pPanel,
                   {m_pArgumentsField});
    m_pEntryEnvironmentField = textField();
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_Environment_Label", k_nDetailLabelWidth, pPanel,
                   {m_pEntryEnvironmentField});
    m_pEntryWorkingDirectoryField = textField();
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_WorkingDirectory_Label", k_nDetailLabelWidth,
                   pPanel,
                   {m_pEntryWorkingDirectoryField,
                    browseButton(&CQVRPlaylistEditor::OnSetEntryWorkingDirectory)});

    auto* pCompositorRow = new QHBoxLayout();
    // An empty space as wide as the label column lines the check box up with the fields of the
    // other rows.
    pCompositorRow->addSpacing(Scaled(k_nDetailLabelWidth));
    m_pUseCompositorCheckbox = checkBox("PlaylistEditor_Detail_UseCompositor_Checkbox");
    pCompositorRow->addWidget(m_pUseCompositorCheckbox);
    pColumn->addLayout(pCompositorRow);

    // A stored value above the range is shown as the maximum, but the entry keeps its own number
    // until the user changes the box, since m_bUpdating stops the displayed value from being
    // written back.
    m_pDurationSpinBox = MakeSpinBox(0, 100000, pPanel);
    connect(m_pDurationSpinBox, &QSpinBox::valueChanged, this,
            &CQVRPlaylistEditor::OnEntryDurationEdited);
    m_pEntryWaitCheckbox = checkBox("PlaylistEditor_Detail_WaitForNext_Checkbox");
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_Total_Label", k_nDetailLabelWidth, pPanel,
                   {m_pDurationSpinBox, m_pEntryWaitCheckbox})
        ->addStretch();

    m_pPrerollPlacecardCheckbox = checkBox(nullptr);
    m_pPrerollPlacecardField = textField("PlaylistEditor_Detail_NothingSet_Text");
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_PrerollPlacecard_Label", k_nDetailLabelWidth,
                   pPanel,
                   {m_pPrerollPlacecardCheckbox, m_pPrerollPlacecardField,
                    browseButton(&CQVRPlaylistEditor::OnSetPlacecardPath)});

    m_pPrerollSpinBox = MakeSpinBox(0, 99, pPanel);
    connect(m_pPrerollSpinBox, &QSpinBox::valueChanged, this,
            &CQVRPlaylistEditor::OnEntryPrerollEdited);
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_PrerollDuration_Label", k_nDetailLabelWidth,
                   pPanel, {m_pPrerollSpinBox})
        ->addStretch();
    m_pPostrollSpinBox = MakeSpinBox(0, 99, pPanel);
    connect(m_pPostrollSpinBox, &QSpinBox::valueChanged, this,
            &CQVRPlaylistEditor::OnEntryPostrollEdited);
    AddLabelledRow(*pColumn, "PlaylistEditor_Detail_PostrollDuration_Label", k_nDetailLabelWidth,
                   pPanel, {m_pPostrollSpinBox})
        ->addStretch();

    m_pVolumeSpinBox = MakeSpinBox(0, 100, pPanel);
    connect(m_pVolumeSpinBox, &QSpinBox::valueChanged, this,
            &CQVRPlaylistEditor::OnSomeEntryValueChanged);
    m_pOverrideVolumeCheckbox = checkBox("PlaylistEditor_Detail_AudioVolumeOverride_Checkbox");
    AddLabelledRow(
        *pColumn, "PlaylistEditor_Detail_AudioVolume_Label", k_nDetailLabelWidth, pPanel,
        {m_pVolumeSpinBox,
         new QLabel(Translate("PlaylistEditor_Detail_AudioVolumeInPercent_Label"), pPanel),
         m_pOverrideVolumeCheckbox})
        ->addStretch();
    pColumn->addStretch();

    // The widgets that ShowEntryDetails enables or disables together. A new field for entries
    // belongs here, in ShowEntryDetails to be filled, and in OnSomeEntryValueChanged or a slot of
    // its own to be stored.
    m_entryDetailWidgets = {m_pEntryNameField,
                            m_pExecutableField,
                            m_pArgumentsField,
                            m_pEntryEnvironmentField,
                            m_pEntryWorkingDirectoryField,
                            m_pPrerollPlacecardField,
                            m_pUseCompositorCheckbox,
                            m_pEntryWaitCheckbox,
                            m_pPrerollPlacecardCheckbox,
                            m_pOverrideVolumeCheckbox,
                            m_pDurationSpinBox,
                            m_pPrerollSpinBox,
                            m_pPostrollSpinBox,
                            m_pVolumeSpinBox};
    return pPanel;
}

QWidget* CQVRPlaylistEditor::BuildPlacecardTab() {
    auto* pTab = new QWidget(this);
    auto* pLayout = new QVBoxLayout(pTab);

    auto* pButtons = new QHBoxLayout();
    // bAfterStretch puts a stretch in front of the button, which pushes Load to the right edge and
    // leaves Test and Clear on the left.
    const struct {
        const char* pchToken;
        void (CQVRPlaylistEditor::*pfnSlot)();
        bool bAfterStretch;
    } buttons[] = {
        {"PlaylistEditor_Placecard_Test_Button", &CQVRPlaylistEditor::OnTestPlacecard, false},
        {"PlaylistEditor_Placecard_Clear_Button", &CQVRPlaylistEditor::OnClearPlacecard, false},
        {"PlaylistEditor_Placecard_Load_Button", &CQVRPlaylistEditor::OnLoadPlacecard, true},
    };
    for (const auto& button : buttons) {
        if (button.bAfterStretch)
            pButtons->addStretch();
        auto* pButton = MakeButton(button.pchToken, 0, pTab);
        pButton->setAutoDefault(false);
        connect(pButton, &QPushButton::clicked, this, button.pfnSlot);
        pButtons->addWidget(pButton);
    }
    pLayout->addLayout(pButtons);

    auto* pBody = new QHBoxLayout();
    auto* pPlacement = new QWidget(pTab);
    pPlacement->setFixedWidth(Scaled(180));
    auto* pPlacementColumn = new QVBoxLayout(pPlacement);
    pPlacementColumn->setContentsMargins(0, 0, 0, 0);
    m_pWidthSpinBox = MakeDecimalSpinBox(0, 10, pPlacement);
    m_pOffsetXSpinBox = MakeDecimalSpinBox(-10, 10, pPlacement);
    m_pOffsetYSpinBox = MakeDecimalSpinBox(-10, 10, pPlacement);
    m_pOffsetZSpinBox = MakeDecimalSpinBox(-10, 10, pPlacement);
    const std::pair<const char*, QDoubleSpinBox*> placement[] = {
        {"PlaylistEditor_Placecard_WidthInMeters_Label", m_pWidthSpinBox},
        {"PlaylistEditor_Placecard_OffsetX_Label", m_pOffsetXSpinBox},
        {"PlaylistEditor_Placecard_OffsetY_Label", m_pOffsetYSpinBox},
        {"PlaylistEditor_Placecard_OffsetZ_Label", m_pOffsetZSpinBox},
    };
    // All four boxes lead to one slot, which tells the width from the offsets by sender(). The
    // ranges were set in MakeDecimalSpinBox, before this connection, so they cause no call.
    for (const auto& [pchToken, pSpinBox] : placement) {
        auto* pRow = new QHBoxLayout();
        pRow->addWidget(new QLabel(Translate(pchToken), pPlacement), 1);
        pRow->addWidget(pSpinBox);
        pPlacementColumn->addLayout(pRow);
        connect(pSpinBox, &QDoubleSpinBox::valueChanged, this,
                &CQVRPlaylistEditor::OnSomePlacecardValueChanged);
    }
    pPlacementColumn->addStretch();
    pBody->addWidget(pPlacement);

    auto* pPreviewArea = new QScrollArea(pTab);
    m_pPlacecardPreview = new CQLabelWithDragAndDrop(pPreviewArea);
    // The picture is drawn at its own size and the scroll area around it makes the rest reachable,
    // instead of the label stretching it.
    m_pPlacecardPreview->setScaledContents(false);
    m_pPlacecardPreview->ShowImage(QStringLiteral("icons:placecard.png"));
    pPreviewArea->setWidget(m_pPlacecardPreview);
    pBody->addWidget(pPreviewArea, 1);
    pLayout->addLayout(pBody, 1);
    return pTab;
}

QWidget* CQVRPlaylistEditor::BuildGeneralTab() {
    auto* pTab = new QWidget(this);
    auto* pColumn = new QVBoxLayout(pTab);
    // Connects a widget to the shared slot and returns it with its own type, so that creating,
    // connecting and storing fit in one statement. The signal is a parameter because a line edit,
    // a check box and a spin box each report edits through a different one.
    const auto watch = [this](auto* pWidget, auto pfnSignal) {
        connect(pWidget, pfnSignal, this, &CQVRPlaylistEditor::OnSomeGeneralValueChanged);
        return pWidget;
    };
    m_pGeneralEnvironmentField = watch(new QLineEdit(pTab), &QLineEdit::textEdited);
    AddLabelledRow(*pColumn, "PlaylistEditor_General_Environment_Label", k_nGeneralLabelWidth, pTab,
                   {m_pGeneralEnvironmentField});
    // This text is only an initial display. Setting it in the constructor emits no textEdited, so
    // it does not reach the playlist, and OnPlaylistDescriptionHasChanged replaces it with the
    // stored folder.
    m_pGeneralWorkingDirectoryField =
        watch(new QLineEdit(QStringLiteral("Nothing set."), pTab), &QLineEdit::textEdited);
    auto* pBrowse = MakeButton("PlaylistEditor_General_DotDotDot_Label", 0, pTab);
    pBrowse->setAutoDefault(false);
    connect(pBrowse, &QPushButton::clicked, this,
            &CQVRPlaylistEditor::OnSetGeneralWorkingDirectory);
    AddLabelledRow(*pColumn, "PlaylistEditor_General_WorkingDirectory_Label", k_nGeneralLabelWidth,
                   pTab, {m_pGeneralWorkingDirectoryField, pBrowse});
    m_pForceVolumeCheckbox = watch(new QCheckBox(pTab), &QCheckBox::toggled);
    AddLabelledRow(*pColumn, "PlaylistEditor_General_ForceAudioVolume_Label", k_nGeneralLabelWidth,
                   pTab, {m_pForceVolumeCheckbox})
        ->addStretch();
    m_pPlaySoundCheckbox = watch(new QCheckBox(pTab), &QCheckBox::toggled);
    m_pSoundSecondsSpinBox = watch(MakeSpinBox(0, 10, pTab), &QSpinBox::valueChanged);
    AddLabelledRow(*pColumn, "PlaylistEditor_General_PlaySoundBeforeEnd_Label",
                   k_nGeneralLabelWidth, pTab,
                   {m_pPlaySoundCheckbox, m_pSoundSecondsSpinBox,
                    new QLabel(Translate("PlaylistEditor_General_Seconds_Label"), pTab)})
        ->addStretch();
    m_pGeneralWaitCheckbox = watch(new QCheckBox(pTab), &QCheckBox::toggled);
    AddLabelledRow(*pColumn, "PlaylistEditor_General_WaitForNext_Label", k_nGeneralLabelWidth, pTab,
                   {m_pGeneralWaitCheckbox})
        ->addStretch();
    pColumn->addStretch();
    return pTab;
}

// The playlist is fetched from the controller at each use and not kept in a member: the controller
// owns it and may replace it on New or Load, which would leave a stored pointer dangling. Callers
// must allow for null.
CQVRPlaylistDescription* CQVRPlaylistEditor::Playlist() const {
    return CQVRPlaylistController::Instance()->GetPlaylist();
}

// The position in the tree, or -1 without a selection. It serves to choose the next row after a
// deletion; the entry itself is found through the stored index.
int CQVRPlaylistEditor::SelectedRow() const {
    const QList<QTreeWidgetItem*> selection = m_pEntriesTree->selectedItems();
    return selection.isEmpty() ? -1 : m_pEntriesTree->indexOfTopLevelItem(selection.first());
}

// Null when nothing is selected, when there is no playlist, or when the stored index lies outside
// the entries, because EntryAt checks the range. The slots depend on this null to do nothing.
CQVRPlaylistEntry* CQVRPlaylistEditor::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selection = m_pEntriesTree->selectedItems();
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (selection.isEmpty() || !pPlaylist)
        return nullptr;
    return pPlaylist->EntryAt(selection.first()->data(0, Qt::UserRole).toInt());
}

// Makes the tree anew from the playlist and numbers the items 0, 1, 2 and so on. The selection is
// lost, so the details are emptied; a caller that wants a row selected calls SelectRow afterwards.
void CQVRPlaylistEditor::RebuildEntryList() {
    {
        // Filling an item emits itemChanged, which would reach OnEntriesItemChanged while the row
        // is only half set up. The block covers just the tree widget's own signals and ends with
        // this scope, before the total and details are updated.
        const QSignalBlocker block(m_pEntriesTree);
        m_pEntriesTree->clear();
        if (const CQVRPlaylistDescription* pPlaylist = Playlist()) {
            for (int nIndex = 0; nIndex < pPlaylist->Entries().size(); ++nIndex) {
                auto* pItem = new QTreeWidgetItem(m_pEntriesTree);
                FillPlaylistEntryRow(*pItem, *pPlaylist->Entries()[nIndex]);
                pItem->setData(0, Qt::UserRole, nIndex);
                // Qt::ItemIsDropEnabled is missing on purpose of the flat list: a row can be
                // dropped between others but not onto one, where it would become a child and drop
                // out of the top-level rows.
                pItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                                Qt::ItemIsDragEnabled);
            }
        }
    }
    UpdateTotal();
    ShowEntryDetails(nullptr);
}

// A row that does not exist, such as -1 or any row of an empty list, empties the details.
void CQVRPlaylistEditor::SelectRow(int nRow) {
    QTreeWidgetItem* pItem = m_pEntriesTree->topLevelItem(nRow);
    if (!pItem) {
        ShowEntryDetails(nullptr);
        return;
    }
    m_pEntriesTree->setCurrentItem(pItem);
    pItem->setSelected(true);
    // The selection signal normally does this too, but it does not come when the row was already
    // selected, although the entry behind it may have changed.
    ShowEntryDetails(SelectedEntry());
}

// Redraws the one row after an edit and leaves the tree and its selection alone, so the user can
// go on typing in the details.
void CQVRPlaylistEditor::UpdateSelectedRow() {
    const QList<QTreeWidgetItem*> selection = m_pEntriesTree->selectedItems();
    const CQVRPlaylistEntry* pEntry = SelectedEntry();
    if (selection.isEmpty() || !pEntry)
        return;
    // Rewriting the row would otherwise emit itemChanged and be taken for a click on its check
    // box.
    const QSignalBlocker block(m_pEntriesTree);
    FillPlaylistEntryRow(*selection.first(), *pEntry);
}

// Counts enabled entries only, so it must be called after a change of times, of the check boxes or
// of the list itself. Without a playlist it shows "0:00".
void CQVRPlaylistEditor::UpdateTotal() {
    const CQVRPlaylistDescription* pPlaylist = Playlist();
    m_pTotalLabel->setText(FormatPlaylistTime(pPlaylist ? pPlaylist->GetTotalSeconds(false) : 0));
}

// Fills the detail panel from the entry; null disables the fields and shows empty texts, cleared
// boxes and zeros.
void CQVRPlaylistEditor::ShowEntryDetails(const CQVRPlaylistEntry* pEntry) {
    // setText() emits no textEdited, but setChecked() and setValue() do emit their signals.
    // Without this guard, switching from one entry to another would call the editing slots while
    // part of the panel still shows the previous entry. The rollback restores the earlier value,
    // so a call from within OnPlaylistDescriptionHasChanged leaves the flag true.
    const QScopedValueRollback updating(m_bUpdating, true);
    for (QWidget* pWidget : m_entryDetailWidgets)
        pWidget->setEnabled(pEntry != nullptr);
    const bool bShown = pEntry != nullptr;
    // These three helpers turn a member pointer into the value to show, or into its empty form
    // when there is no entry, and so keep the null check out of the lines below.
    const auto text = [&](const QString CQVRPlaylistEntry::*pMember) {
        return bShown ? pEntry->*pMember : QString();
    };
    const auto flag = [&](bool CQVRPlaylistEntry::*pMember) { return bShown && pEntry->*pMember; };
    const auto number = [&](int32_t CQVRPlaylistEntry::*pMember) {
        return bShown ? pEntry->*pMember : 0;
    };
    m_pEntryNameField->setText(text(&CQVRPlaylistEntry::m_sEntryName));
    m_pExecutableField->setText(text(&CQVRPlaylistEntry::m_sExecutablePath));
    m_pArgumentsField->setText(text(&CQVRPlaylistEntry::m_sArguments));
    m_pEntryEnvironmentField->setText(text(&CQVRPlaylistEntry::m_sEnvironment));
    m_pEntryWorkingDirectoryField->setText(text(&CQVRPlaylistEntry::m_sWorkingDirectory));
    m_pPrerollPlacecardField->setText(text(&CQVRPlaylistEntry::m_sPrerollPlacecardPath));
    m_pUseCompositorCheckbox->setChecked(flag(&CQVRPlaylistEntry::m_bIsUsingCompositor));
    m_pEntryWaitCheckbox->setChecked(flag(&CQVRPlaylistEntry::m_bWaitForNext));
    m_pPrerollPlacecardCheckbox->setChecked(flag(&CQVRPlaylistEntry::m_bPrerollPlacecardEnabled));
    m_pOverrideVolumeCheckbox->setChecked(flag(&CQVRPlaylistEntry::m_bOverrideVolume));
    m_pDurationSpinBox->setValue(number(&CQVRPlaylistEntry::m_nDurationInSeconds));
    m_pPrerollSpinBox->setValue(number(&CQVRPlaylistEntry::m_nPrerollInSeconds));
    m_pPostrollSpinBox->setValue(number(&CQVRPlaylistEntry::m_nPostrollInSeconds));
    m_pVolumeSpinBox->setValue(number(&CQVRPlaylistEntry::m_nVolumeInPercent));
}

void CQVRPlaylistEditor::OnPlaylistDescriptionHasChanged() {
    // The guard must last for the whole function. Setting offset X, for example, would otherwise
    // call OnSomePlacecardValueChanged and send the new X to the controller together with the Y
    // and Z still shown from the previous playlist.
    const QScopedValueRollback updating(m_bUpdating, true);
    const CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    m_pPlaylistNameField->setText(pPlaylist->m_sPlaylistName);
    m_pFileNameField->setText(pPlaylist->IsSaved() ? pPlaylist->GetFilePath()
                                                   : Translate("PlaylistEditor_NotSavedYet_Text"));
    RebuildEntryList();
    // The first entry is selected after a load. In a playlist without entries there is no row 0,
    // and SelectRow empties the details.
    SelectRow(0);

    m_pWidthSpinBox->setValue(pPlaylist->m_flWidthInMeters);
    m_pOffsetXSpinBox->setValue(pPlaylist->m_flOffsetX);
    m_pOffsetYSpinBox->setValue(pPlaylist->m_flOffsetY);
    m_pOffsetZSpinBox->setValue(pPlaylist->m_flOffsetZ);
    m_pGeneralEnvironmentField->setText(pPlaylist->m_sEnvironment);
    m_pGeneralWorkingDirectoryField->setText(pPlaylist->m_sWorkingDirectory);
    m_pForceVolumeCheckbox->setChecked(pPlaylist->m_bForceAudioVolume);
    m_pPlaySoundCheckbox->setChecked(pPlaylist->m_bPlaySoundBeforeEnd);
    m_pSoundSecondsSpinBox->setValue(pPlaylist->m_nPlaySoundBeforeEndSeconds);
    m_pGeneralWaitCheckbox->setChecked(pPlaylist->m_bWaitForNext);
}

void CQVRPlaylistEditor::OnTreeItemSelectionChanged() {
    ShowEntryDetails(SelectedEntry());
}

// Applies a drag in the tree to the playlist. previousIndices lists, for each new position, the
// index the entry had before: with entries A, B, C the list {2, 0, 1} gives C, A, B.
void CQVRPlaylistEditor::OnRowsReordered(const QList<int>& previousIndices) {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    QList<CQVRPlaylistEntry*>& entries = pPlaylist->Entries();
    // Sorted, a valid list must read 0, 1, 2 and so on, with as many numbers as there are entries.
    // {0, 0, 1} fails at position 1, and {0, 1} for three entries fails on its size. The copy is
    // sorted because the original order is needed below.
    QList<int> sorted = previousIndices;
    std::sort(sorted.begin(), sorted.end());
    for (int nIndex = 0; nIndex < sorted.size(); ++nIndex) {
        // Not every entry exactly once: the list no longer shows the playlist.
        if (sorted[nIndex] != nIndex || sorted.size() != entries.size()) {
            // The playlist wins: the tree is drawn again in the order the entries still have.
            RebuildEntryList();
            return;
        }
    }
    QList<CQVRPlaylistEntry*> reordered;
    for (const int nPrevious : previousIndices)
        reordered.append(entries[nPrevious]);
    // The pointers take a new order; the entries themselves are neither copied nor deleted.
    entries = reordered;
    ShowEntryDetails(SelectedEntry());
}

void CQVRPlaylistEditor::OnNewPlaylistDescription() {
    CQVRPlaylistController::Instance()->NewPlaylist();
}

void CQVRPlaylistEditor::OnLoadPlaylistDescription() {
    const QString sPath = QFileDialog::getOpenFileName(
        this, Translate("PlaylistEditor_LoadPlaylist_FileSelector"), m_sRememberedPath,
        QString::fromLatin1(k_pchPlaylistFileFilter));
    // An empty path means that the user cancelled. The path is remembered only if loading
    // succeeded, so the next dialog does not start from a file that could not be read.
    if (!sPath.isEmpty() && CQVRPlaylistController::Instance()->LoadPlaylist(sPath))
        m_sRememberedPath = sPath;
}

void CQVRPlaylistEditor::OnSavePlaylistDescription() {
    const CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    // A playlist with a file is written back to it without asking; one that has none yet takes the
    // Save As route.
    if (pPlaylist->IsSaved())
        SaveTo(pPlaylist->GetFilePath());
    else
        OnSaveAsPlaylistDescription();
}

void CQVRPlaylistEditor::OnSaveAsPlaylistDescription() {
    const CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    // The remembered path comes before the playlist's name, so the name is proposed only while no
    // path is known: a playlist called "Demo" then gives "Demo.vrpl".
    const QString sProposal = m_sRememberedPath.isEmpty()
                                  ? QStringLiteral("%1.vrpl").arg(pPlaylist->m_sPlaylistName)
                                  : m_sRememberedPath;
    const QString sPath =
        QFileDialog::getSaveFileName(this, Translate("PlaylistEditor_SavePlaylist_FileSelector"),
                                     sProposal, QString::fromLatin1(k_pchPlaylistFileFilter));
    if (!sPath.isEmpty())
        SaveTo(sPath);
}

// Shared end of Save and Save As. When saving fails, the remembered path and the displayed file
// name stay as they were.
bool CQVRPlaylistEditor::SaveTo(const QString& sPath) {
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    if (!pController->SavePlaylist(sPath))
        return false;
    m_sRememberedPath = sPath;
    // Shows the path as the playlist now holds it, which can differ from sPath in its separators.
    m_pFileNameField->setText(pController->GetPlaylist()->GetFilePath());
    return true;
}

void CQVRPlaylistEditor::OnAddPlaylistEntry() {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    auto pEntry = std::make_unique<CQVRPlaylistEntry>();
    // The number the new entry will have, counted from 1. With three entries it is 4, and row 3 is
    // selected below. Names can repeat: after deleting the first of three entries, the next one
    // added is number 3 again.
    const auto nCount = static_cast<int>(pPlaylist->Entries().size()) + 1;
    pEntry->m_sEntryName = Translate("PlaylistEditor_AddEntry_Default_Text").arg(nCount);
    pPlaylist->AppendEntry(std::move(pEntry));
    RebuildEntryList();
    SelectRow(nCount - 1);
}

void CQVRPlaylistEditor::OnDeletePlaylistEntry() {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    const int nRow = SelectedRow();
    if (!pPlaylist || nRow < 0)
        return;
    // The index is read from the item before the entry is deleted. The tree must be rebuilt right
    // after, since the indices of all later rows are then one too high.
    pPlaylist->RemoveEntry(m_pEntriesTree->topLevelItem(nRow)->data(0, Qt::UserRole).toInt());
    RebuildEntryList();
    // Keeps the selection at the same place. Of four rows, deleting row 1 selects the entry that
    // moved up to row 1, deleting row 3 selects row 2, and deleting the last remaining entry gives
    // -1, which empties the details.
    SelectRow(std::min(nRow, m_pEntriesTree->topLevelItemCount() - 1));
}

void CQVRPlaylistEditor::OnSetEntryExecutablePath() {
    ChooseEntryPath("PlaylistEditor_SelectExecutable_FileSelector",
                    &CQVRPlaylistEntry::m_sExecutablePath, *m_pExecutableField, false);
}

void CQVRPlaylistEditor::OnSetEntryWorkingDirectory() {
    ChooseEntryPath("PlaylistEditor_SelectWorkingDirectory_FileSelector",
                    &CQVRPlaylistEntry::m_sWorkingDirectory, *m_pEntryWorkingDirectoryField, true);
}

void CQVRPlaylistEditor::OnSetPlacecardPath() {
    ChooseEntryPath("PlaylistEditor_SelectPrerollPlacecard_FileSelector",
                    &CQVRPlaylistEntry::m_sPrerollPlacecardPath, *m_pPrerollPlacecardField, false);
}

// Common part of the three browse buttons: pPath says which text of the entry to set, and field is
// the widget showing it. The current path is where the dialog starts, and cancelling changes
// nothing.
void CQVRPlaylistEditor::ChooseEntryPath(const char* pchCaptionToken,
                                         QString CQVRPlaylistEntry::*pPath, QLineEdit& field,
                                         bool bFolder) {
    CQVRPlaylistEntry* pEntry = SelectedEntry();
    if (!pEntry)
        return;
    const QString sCaption = Translate(pchCaptionToken);
    const QString sPath = bFolder ? QFileDialog::getExistingDirectory(
                                        this, sCaption, pEntry->*pPath, QFileDialog::ShowDirsOnly)
                                  : QFileDialog::getOpenFileName(this, sCaption, pEntry->*pPath);
    if (sPath.isEmpty())
        return;
    // setText() does not emit textEdited, so OnSomeEntryValueChanged is not called and the entry
    // has to be set separately in the next line.
    field.setText(sPath);
    pEntry->*pPath = sPath;
}

void CQVRPlaylistEditor::OnSetGeneralWorkingDirectory() {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (!pPlaylist)
        return;
    const QString sPath = QFileDialog::getExistingDirectory(
        this, Translate("PlaylistEditor_SelectWorkingDirectory_FileSelector"),
        pPlaylist->m_sWorkingDirectory, QFileDialog::ShowDirsOnly);
    if (sPath.isEmpty())
        return;
    // As with the entries, the field's setText() does not trigger the slot, so the playlist is set
    // by hand.
    m_pGeneralWorkingDirectoryField->setText(sPath);
    pPlaylist->m_sWorkingDirectory = sPath;
}

void CQVRPlaylistEditor::OnPlay() {
    // Playback is requested through a URL and not by a direct call, so it depends on a handler for
    // the "statuspanel" scheme.
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://play")));
}

void CQVRPlaylistEditor::OnTestPlacecard() {
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    // The image is handed over before the placecard is shown, so that the test shows the picture
    // now in the preview.
    pController->SetPlacecardImage(m_pPlacecardPreview->pixmap());
    pController->ShowPlacecard();
}

void CQVRPlaylistEditor::OnClearPlacecard() {
    CQVRPlaylistController::Instance()->HidePlacecard();
}

void CQVRPlaylistEditor::OnLoadPlacecard() {
    const QString sPath = QFileDialog::getOpenFileName(
        this, Translate("PlaylistEditor_SelectImageForPlacecard_FileSelector"),
        m_pPlacecardPreview->GetImagePath());
    m_pPlacecardPreview->ShowImage(sPath);
}

// Reacts to the check box of a row. Changes to other columns are ignored, since only column 0
// carries the check state, and the total is renewed because it leaves out disabled entries.
void CQVRPlaylistEditor::OnEntriesItemChanged(QTreeWidgetItem* pItem, int nColumn) {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (m_bUpdating || nColumn != 0 || !pItem || !pPlaylist)
        return;
    if (CQVRPlaylistEntry* pEntry = pPlaylist->EntryAt(pItem->data(0, Qt::UserRole).toInt())) {
        pEntry->m_bEnabled = pItem->checkState(0) == Qt::Checked;
        UpdateTotal();
    }
}

void CQVRPlaylistEditor::OnPlaylistNameEdited(const QString& strValue) {
    if (CQVRPlaylistDescription* pPlaylist = Playlist(); pPlaylist && !m_bUpdating)
        pPlaylist->m_sPlaylistName = strValue;
}

void CQVRPlaylistEditor::OnEntryNameEdited(const QString& strValue) {
    // The entry is changed first and the row redrawn after, because UpdateSelectedRow reads the
    // name from the entry.
    if (CQVRPlaylistEntry* pEntry = SelectedEntry(); pEntry && !m_bUpdating) {
        pEntry->m_sEntryName = strValue;
        UpdateSelectedRow();
    }
}

void CQVRPlaylistEditor::OnEntryDurationEdited(int nValue) {
    SetEntryTime(&CQVRPlaylistEntry::m_nDurationInSeconds, nValue);
}

void CQVRPlaylistEditor::OnEntryPrerollEdited(int nValue) {
    SetEntryTime(&CQVRPlaylistEntry::m_nPrerollInSeconds, nValue);
}

void CQVRPlaylistEditor::OnEntryPostrollEdited(int nValue) {
    SetEntryTime(&CQVRPlaylistEntry::m_nPostrollInSeconds, nValue);
}

// Common part of the three time slots. A changed time affects both the row's length columns and
// the playlist's total, so both are renewed.
void CQVRPlaylistEditor::SetEntryTime(int32_t CQVRPlaylistEntry::*pSeconds, int nValue) {
    if (CQVRPlaylistEntry* pEntry = SelectedEntry(); pEntry && !m_bUpdating) {
        pEntry->*pSeconds = nValue;
        UpdateSelectedRow();
        UpdateTotal();
    }
}

// Stores the one value whose widget sent the signal. It works only as a slot: called directly,
// sender() is null, no widget matches and nothing is stored.
void CQVRPlaylistEditor::OnSomeEntryValueChanged() {
    CQVRPlaylistEntry* pEntry = SelectedEntry();
    if (m_bUpdating || !pEntry)
        return;
    const QObject* pSender = sender();
    // Each pair ties a widget to the member it edits. Only the sender's pair is applied, so the
    // other members keep what they hold even where a widget shows something different, such as a
    // number limited by its range.
    const std::pair<QLineEdit*, QString CQVRPlaylistEntry::*> texts[] = {
        {m_pExecutableField, &CQVRPlaylistEntry::m_sExecutablePath},
        {m_pArgumentsField, &CQVRPlaylistEntry::m_sArguments},
        {m_pEntryEnvironmentField, &CQVRPlaylistEntry::m_sEnvironment},
        {m_pEntryWorkingDirectoryField, &CQVRPlaylistEntry::m_sWorkingDirectory},
        {m_pPrerollPlacecardField, &CQVRPlaylistEntry::m_sPrerollPlacecardPath},
    };
    for (const auto& [pField, pMember] : texts) {
        if (pSender == pField)
            pEntry->*pMember = pField->text();
    }
    const std::pair<QCheckBox*, bool CQVRPlaylistEntry::*> flags[] = {
        {m_pUseCompositorCheckbox, &CQVRPlaylistEntry::m_bIsUsingCompositor},
        {m_pEntryWaitCheckbox, &CQVRPlaylistEntry::m_bWaitForNext},
        {m_pPrerollPlacecardCheckbox, &CQVRPlaylistEntry::m_bPrerollPlacecardEnabled},
        {m_pOverrideVolumeCheckbox, &CQVRPlaylistEntry::m_bOverrideVolume},
    };
    for (const auto& [pBox, pMember] : flags) {
        if (pSender == pBox)
            pEntry->*pMember = pBox->isChecked();
    }
    if (pSender == m_pVolumeSpinBox)
        pEntry->m_nVolumeInPercent = m_pVolumeSpinBox->value();
}

// The counterpart of OnSomeEntryValueChanged for the settings of the whole playlist. A new widget
// on the general tab needs a branch here and a line in OnPlaylistDescriptionHasChanged.
void CQVRPlaylistEditor::OnSomeGeneralValueChanged() {
    CQVRPlaylistDescription* pPlaylist = Playlist();
    if (m_bUpdating || !pPlaylist)
        return;
    const QObject* pSender = sender();
    if (pSender == m_pGeneralEnvironmentField)
        pPlaylist->m_sEnvironment = m_pGeneralEnvironmentField->text();
    else if (pSender == m_pGeneralWorkingDirectoryField)
        pPlaylist->m_sWorkingDirectory = m_pGeneralWorkingDirectoryField->text();
    else if (pSender == m_pForceVolumeCheckbox)
        pPlaylist->m_bForceAudioVolume = m_pForceVolumeCheckbox->isChecked();
    else if (pSender == m_pPlaySoundCheckbox)
        pPlaylist->m_bPlaySoundBeforeEnd = m_pPlaySoundCheckbox->isChecked();
    else if (pSender == m_pSoundSecondsSpinBox)
        pPlaylist->m_nPlaySoundBeforeEndSeconds = m_pSoundSecondsSpinBox->value();
    else if (pSender == m_pGeneralWaitCheckbox)
        pPlaylist->m_bWaitForNext = m_pGeneralWaitCheckbox->isChecked();
}

void CQVRPlaylistEditor::OnSomePlacecardValueChanged() {
    if (m_bUpdating || !Playlist())
        return;
    CQVRPlaylistController* pController = CQVRPlaylistController::Instance();
    // The width goes alone, while a change to any one offset sends all three, because the
    // controller takes the position as a whole.
    if (sender() == m_pWidthSpinBox) {
        pController->SetPlacecardWidth(static_cast<float>(m_pWidthSpinBox->value()));
        return;
    }
    pController->SetPlacecardOffset(static_cast<float>(m_pOffsetXSpinBox->value()),
                                    static_cast<float>(m_pOffsetYSpinBox->value()),
                                    static_cast<float>(m_pOffsetZSpinBox->value()));
}

// Accepting, rejecting and closing a QDialog all end here, which makes it the place to mark the
// editor as closed. If the dialog is destroyed without passing through, the flag stays true.
void CQVRPlaylistEditor::done(int nResult) {
    QSettings settings;
    settings.setValue(k_sVisibleKey, false);
    StoreGeometry();
    QDialog::done(nResult);
}

// The position is stored at each move. A change of size alone is stored with the next move or in
// done().
void CQVRPlaylistEditor::moveEvent(QMoveEvent* pEvent) {
    QDialog::moveEvent(pEvent);
    StoreGeometry();
}

void CQVRPlaylistEditor::StoreGeometry() const {
    QSettings().setValue(k_sGeometryKey, saveGeometry());
}
