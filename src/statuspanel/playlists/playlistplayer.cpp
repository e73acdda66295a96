/*
 * Plays a playlist entry by entry: it starts each entry's program, times its phases, and sets the
 * volume of the sound the program makes. A run begins in StartPlaylist, which picks the first
 * index; StartCurrentEntry then resets that entry's counters, and a one-second timer drives
 * TickEntry through preroll, running and postroll until Advance picks the next index or stops the
 * run. A program that ends by itself also leads to Advance. The methods share m_bRunning,
 * m_nCurrentIndex and m_pProcess, and Refresh redraws the window from them. Sound session
 * callbacks touch only the pending process id and volume, under a mutex.
 */
#include "statuspanel/playlists/playlistplayer.h"

#include "os/audio/soundsessions.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/playlists/playlistcontroller.h"
#include "statuspanel/playlists/playlistentryrow.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/tandril_api.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int k_nSecondsTimerMs = 1000;
constexpr char k_pchNextHighlight[] = "bIsRed";
/// From the program's folder, "bin/linux64" of the runtime, to the status app's content.
constexpr char k_pchEndSoundFolder[] = "../../content/statuspanel/sounds/";
constexpr char k_pchEndSoundFile[] = "demo_is_over.wav";

const QString k_sVisibleKey = QStringLiteral("playlistplayer/visible");
const QString k_sGeometryKey = QStringLiteral("playlistplayer/geometry");
const QString k_sTreeStateKey = QStringLiteral("playlistplayer/entriesTreeWidgetState");

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRPlaylistPlayer", pchToken);
}

// The fraction is cut off, not rounded: 30 pixels at a scale of 1.25 give 37.
int Scaled(int nPixels) {
    return static_cast<int>(nPixels * GetDpiScale());
}

QLabel* StyledLabel(const QString& sText, const char* pchStyle, QWidget* pParent) {
    auto* pLabel = new QLabel(sText, pParent);
    pLabel->setStyleSheet(QLatin1String(pchStyle));
    return pLabel;
}

// The switch has no default, so a compiler can warn about a state it does not handle; the return
// after it serves values outside the enum.
QString ProcessStateText(QProcess::ProcessState eState) {
    switch (eState) {
    case QProcess::NotRunning:
        return Translate("PlaylistPlayer_State_NotRunning");
    case QProcess::Starting:
        return Translate("PlaylistPlayer_State_Starting");
    case QProcess::Running:
        return Translate("PlaylistPlayer_State_Running");
    }
    return Translate("PlaylistPlayer_State_Unknown");
}

QString ProcessErrorText(QProcess::ProcessError eError) {
    switch (eError) {
    case QProcess::FailedToStart:
        return Translate("PlaylistPlayer_ProcessError_FailedToStart");
    case QProcess::Crashed:
        return Translate("PlaylistPlayer_ProcessError_Crashed");
    case QProcess::Timedout:
        return Translate("PlaylistPlayer_ProcessError_Timeout");
    case QProcess::ReadError:
        return Translate("PlaylistPlayer_ProcessError_ReadError");
    case QProcess::WriteError:
        return Translate("PlaylistPlayer_ProcessError_WriteError");
    // QProcess::error() returns UnknownError as long as nothing has gone wrong, so this text also
    // belongs to a healthy process.
    default:
        return Translate("PlaylistPlayer_ProcessError_Unknown");
    }
}

/// NAME=value pieces separated by ";": a piece that is not exactly one pair is left out.
void ApplyEnvironmentText(QProcessEnvironment& environment, const QString& sText) {
    for (const QString& sPiece : sText.split(QLatin1Char(';'))) {
        // From "A=1;B=x=y;C" only A is set, as B splits into three parts and C into one. "A="
        // gives two parts and sets A to an empty value. A name that occurs twice keeps its last
        // value, because insert replaces.
        const QStringList parts = sPiece.split(QLatin1Char('='));
        if (parts.size() == 2)
            environment.insert(parts[0], parts[1]);
    }
}

} // namespace

// The widgets come first, since the volume slider and Refresh at the end need them. The session
// watcher holds a callback into this object, so it must be gone before the object is.
CQVRPlaylistPlayer::CQVRPlaylistPlayer(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(Translate("PlaylistPlayer_WindowTitle"));
    setMinimumWidth(Scaled(300));
    BuildLayout();
    QSettings settings;
    // Only closeEvent sets this back to false, so an application that quits with the window open
    // leaves it stored as visible.
    settings.setValue(k_sVisibleKey, true);
    // Without a stored geometry the byte array is empty, restoreGeometry fails, and the window
    // keeps its default place.
    restoreGeometry(settings.value(k_sGeometryKey).toByteArray());

    m_secondsTimer.setInterval(k_nSecondsTimerMs);
    connect(&m_secondsTimer, &QTimer::timeout, this, &CQVRPlaylistPlayer::OnTimeoutSecondsTimer);
    const std::string sSound = MakeAbsolutePath(
        std::string(k_pchEndSoundFolder) + k_pchEndSoundFile, StripFilename(GetExecutablePath()));
    m_endSound.setSource(QUrl::fromLocalFile(QString::fromStdString(sSound)));

    // Every session that plays already is seen once at the start; those of no process (0) are
    // left alone.
    m_pSessionWatcher = os::CSoundSessionWatcher::Start(
        "statuspanel playlist player",
        [this](const os::SoundSession_t& session) { return OnSessionCreated(session); });
    // The app quits without destroying its windows: the demo ends and the master volume comes
    // back with it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        StopSessionWatcher();
        OnStopPlaylistAction();
    });

    m_pVolumeSlider->setValue(static_cast<int>(GetMasterVolume() * 100));
    Refresh();
}

// The child widgets are still alive here, as QObject deletes them after this body has run. The
// header state can therefore be read, and StopCurrentProcess can call Refresh.
CQVRPlaylistPlayer::~CQVRPlaylistPlayer() {
    // First, so that no sound-server callback reaches a player on its way out.
    StopSessionWatcher();
    m_secondsTimer.stop();
    QSettings().setValue(k_sTreeStateKey, m_pEntriesTree->header()->saveState());
    StopCurrentProcess();
}

// An empty pointer also tells SetVolumeOfProcess that there is no watcher left to ask. A second
// call does nothing, so quitting and then destroying the window is fine.
void CQVRPlaylistPlayer::StopSessionWatcher() {
    m_pSessionWatcher.reset();
}

bool CQVRPlaylistPlayer::IsHighDpi() const {
    return GetDpiScale() > 1.0;
}

// Builds the window from top to bottom: name, options, entry list, total, status panel, and the
// row of buttons with the volume slider. Signals are connected after the starting values are set,
// so that building the window does not run the handlers.
void CQVRPlaylistPlayer::BuildLayout() {
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(5, 5, 5, 5);
    m_pNameLabel = StyledLabel({}, "QLabel{ font: bold; }", this);
    pLayout->addWidget(m_pNameLabel);

    auto* pOptions = new QHBoxLayout();
    m_pAllCheckbox = new QCheckBox(Translate("PlaylistPlayer_All_Checkbox"), this);
    m_pAllCheckbox->setChecked(true);
    m_pForceVolumeCheckbox =
        new QCheckBox(Translate("PlaylistPlayer_ForceSoundVolume_Checkbox"), this);
    m_pForceVolumeCheckbox->setChecked(true);
    m_pPlaySoundCheckbox =
        new QCheckBox(Translate("PlaylistPlayer_PlaySoundBeforeEnd_Checkbox"), this);
    m_pPlaySoundCheckbox->setChecked(true);
    m_pSoundSecondsField = new QLineEdit(QStringLiteral("4.0"), this);
    m_pSoundSecondsField->setFixedWidth(Scaled(30));
    m_pManualCheckbox = new QCheckBox(Translate("PlaylistPlayer_ManualNext_Checkbox"), this);
    pOptions->addWidget(m_pAllCheckbox);
    pOptions->addStretch();
    // The list's type is spelled out because the pointers are of different widget classes, from
    // which a braced list cannot deduce a common type.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_pForceVolumeCheckbox, m_pPlaySoundCheckbox, m_pSoundSecondsField, m_pManualCheckbox})
        pOptions->addWidget(pWidget);
    pLayout->addLayout(pOptions);
    connect(m_pAllCheckbox, &QCheckBox::stateChanged, this,
            &CQVRPlaylistPlayer::OnAllCheckboxStateChanged);
    connect(m_pPlaySoundCheckbox, &QCheckBox::stateChanged, this,
            &CQVRPlaylistPlayer::OnPlaySoundBeforeSwitchingEntryCheckboxStateChanged);
    connect(m_pManualCheckbox, &QCheckBox::stateChanged, this,
            &CQVRPlaylistPlayer::OnManualSwitchCheckboxStateChanged);

    m_pEntriesTree = new QTreeWidget(this);
    m_pEntriesTree->setColumnCount(4);
    m_pEntriesTree->setHeaderLabels({QString(), Translate("PlaylistPlayer_Length_Header"),
                                     Translate("PlaylistPlayer_Durations_Header"),
                                     Translate("PlaylistPlayer_Name_Header")});
    m_pEntriesTree->setAlternatingRowColors(true);
    m_pEntriesTree->setItemsExpandable(false);
    m_pEntriesTree->setRootIsDecorated(false);
    m_pEntriesTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pEntriesTree->setAutoScroll(false);
    m_pEntriesTree->header()->setStretchLastSection(true);
    m_pEntriesTree->setColumnWidth(0, Scaled(30));
    m_pEntriesTree->setColumnWidth(1, Scaled(45));
    pLayout->addWidget(m_pEntriesTree);
    // Clicks are followed rather than itemChanged. ColourRows changes the items too, and the
    // handler ends in Refresh, which calls ColourRows; with itemChanged the two would call each
    // other without end.
    connect(m_pEntriesTree, &QTreeWidget::itemClicked, this,
            &CQVRPlaylistPlayer::OnTreeEntriesItemChanged);
    connect(m_pEntriesTree, &QTreeWidget::itemDoubleClicked, this,
            &CQVRPlaylistPlayer::OnEntryDoubleClicked);
    // Connected after the column widths are set above, so that those defaults are not written over
    // the state stored in the settings.
    connect(m_pEntriesTree->header(), &QHeaderView::sectionResized, this,
            &CQVRPlaylistPlayer::OnTreeHeaderResized);

    auto* pTotal = new QHBoxLayout();
    pTotal->addWidget(
        StyledLabel(Translate("PlaylistPlayer_Total_Label"), "QLabel{font: bold;}", this));
    m_pTotalLabel = StyledLabel({}, "QLabel{font: bold;}", this);
    pTotal->addWidget(m_pTotalLabel);
    pTotal->addStretch();
    pLayout->addLayout(pTotal);

    auto* pPanel = new QWidget(this);
    // At least 120 pixels, and as high as its rows need: squeezed to that height, the style
    // sheet's padded buttons would cut their texts off.
    pPanel->setMinimumHeight(Scaled(120));
    pPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* pPanelLayout = new QVBoxLayout(pPanel);
    pPanelLayout->setContentsMargins(0, 0, 0, 0);
    m_pStatusLine = new QLabel(pPanel);
    pPanelLayout->addWidget(m_pStatusLine);
    auto* pRunRow = new QHBoxLayout();
    m_pRunSelectedButton = new QPushButton(Translate("PlaylistPlayer_RunSelected_Button"), pPanel);
    m_pRunSingleButton = new QPushButton(Translate("PlaylistPlayer_RunSingle_Button"), pPanel);
    m_pRemoteControlCheckbox =
        new QCheckBox(Translate("PlaylistPlayer_RemoteControlInHeadset_Checkbox"), pPanel);
    pRunRow->addWidget(m_pRunSelectedButton);
    pRunRow->addWidget(m_pRunSingleButton);
    pRunRow->addWidget(m_pRemoteControlCheckbox);
    pPanelLayout->addLayout(pRunRow);
    connect(m_pRunSelectedButton, &QPushButton::clicked, this,
            &CQVRPlaylistPlayer::OnRunPlaylistFromSelectedAction);
    connect(m_pRunSingleButton, &QPushButton::clicked, this,
            &CQVRPlaylistPlayer::OnSingleShotAction);
    connect(m_pRemoteControlCheckbox, &QCheckBox::stateChanged, this,
            &CQVRPlaylistPlayer::OnRemoteControlCheckboxStateChanged);

    // Adds a row of a caption and an empty name label and returns the name label. The captions
    // have one fixed width, which makes the names of both rows start at the same place.
    const auto NameRow = [&](const char* pchToken, const char* pchLabelStyle,
                             const char* pchNameStyle) {
        auto* pRow = new QHBoxLayout();
        QLabel* pLabel = StyledLabel(Translate(pchToken), pchLabelStyle, pPanel);
        pLabel->setFixedWidth(Scaled(70));
        QLabel* pName = StyledLabel({}, pchNameStyle, pPanel);
        pRow->addWidget(pLabel);
        pRow->addWidget(pName, 1);
        pPanelLayout->addLayout(pRow);
        return pName;
    };
    m_pNextNameLabel = NameRow("PlaylistPlayer_Next_Label", "QLabel{font: normal; font-size:16pt;}",
                               "QLabel{font: normal; font-size:16pt;}");
    m_pCurrentNameLabel =
        NameRow("PlaylistPlayer_Current_Label", "QLabel{font: bold; font-size:16px;}",
                "QLabel{font: bold; font-size:16pt;}");

    auto* pTimeRow = new QHBoxLayout();
    const auto TimeLabel = [&](Qt::Alignment alignment) {
        QLabel* pLabel =
            StyledLabel(QStringLiteral("0:00"), "QLabel{font: bold; font-size:16pt;}", pPanel);
        pLabel->setMinimumWidth(Scaled(50));
        pLabel->setMaximumWidth(Scaled(100));
        pLabel->setAlignment(alignment | Qt::AlignVCenter);
        return pLabel;
    };
    const auto Small = [&](const QString& sText) {
        return StyledLabel(sText, "QLabel{font: bold; font-size:16px;}", pPanel);
    };
    m_pEntryElapsedLabel = TimeLabel(Qt::AlignLeft);
    m_pEntryLengthLabel = TimeLabel(Qt::AlignLeft);
    m_pOverallElapsedLabel = TimeLabel(Qt::AlignRight);
    m_pOverallTotalLabel = TimeLabel(Qt::AlignRight);
    auto* pPlaySound = new QPushButton(Translate("PlaylistPlayer_PlaySound_Button"), pPanel);
    // 90 pixels at least, and as wide as the style sheet's padding around its text needs.
    pPlaySound->setMinimumWidth(Scaled(90));
    connect(pPlaySound, &QPushButton::clicked, this, &CQVRPlaylistPlayer::OnPlaySoundAction);
    for (QWidget* pWidget : std::initializer_list<QWidget*>{
             m_pEntryElapsedLabel, Small(QStringLiteral("/")), m_pEntryLengthLabel,
             Small(Translate("PlaylistPlayer_Overall_Label")), m_pOverallElapsedLabel,
             Small(QStringLiteral("/")), m_pOverallTotalLabel})
        pTimeRow->addWidget(pWidget);
    pTimeRow->addStretch();
    pTimeRow->addWidget(pPlaySound);
    pPanelLayout->addLayout(pTimeRow);
    pLayout->addWidget(pPanel);

    auto* pButtons = new QHBoxLayout();
    m_pRunButton = new QPushButton(Translate("PlaylistPlayer_Run_Button"), this);
    m_pStopButton = new QPushButton(Translate("PlaylistPlayer_Stop_Button"), this);
    m_pPauseButton = new QPushButton(Translate("PlaylistPlayer_PauseTimer_Button"), this);
    m_pNextButton = new QPushButton(Translate("PlaylistPlayer_Next_Button"), this);
    m_pNextButton->setAutoFillBackground(true);
    // The untouched palette is kept because SetNextHighlight builds the red one from it and goes
    // back to it when the highlight ends.
    m_nextButtonPalette = m_pNextButton->palette();
    for (QPushButton* pButton : {m_pRunButton, m_pStopButton, m_pPauseButton, m_pNextButton})
        pButtons->addWidget(pButton);
    connect(m_pRunButton, &QPushButton::clicked, this, &CQVRPlaylistPlayer::OnRunPlaylistAction);
    connect(m_pStopButton, &QPushButton::clicked, this, &CQVRPlaylistPlayer::OnStopPlaylistAction);
    connect(m_pPauseButton, &QPushButton::clicked, this,
            &CQVRPlaylistPlayer::OnPausePlaylistAction);
    connect(m_pNextButton, &QPushButton::clicked, this, &CQVRPlaylistPlayer::OnNextAction);
    pButtons->addStretch();
    QLabel* pVolume =
        StyledLabel(Translate("PlaylistPlayer_MasterVolume_Label"), "QLabel {font: bold;}", this);
    pVolume->setFixedWidth(Scaled(90));
    m_pVolumeSlider = new QSlider(Qt::Horizontal, this);
    m_pVolumeSlider->setRange(0, 100);
    m_pVolumeSlider->setFixedWidth(Scaled(90));
    // sliderMoved comes only from the user's dragging. The setValue calls that show the current
    // volume therefore do not write it back to the audio device, rounded to a whole percent.
    connect(m_pVolumeSlider, &QSlider::sliderMoved, this, &CQVRPlaylistPlayer::OnVolumeSliderMoved);
    pButtons->addWidget(pVolume);
    pButtons->addWidget(m_pVolumeSlider);
    pLayout->addLayout(pButtons);
}

// The player keeps a clone, into which it writes phases, counters and the enabled flags while it
// plays. A null description empties the list and sets the total to that of 0 seconds.
void CQVRPlaylistPlayer::SetPlaylist(const CQVRPlaylistDescription* pDescription) {
    m_pPlaylist = pDescription ? pDescription->Clone() : nullptr;
    if (m_pPlaylist && !m_pPlaylist->m_sPlaylistName.isEmpty())
        setWindowTitle(
            Translate("PlaylistPlayer_WindowTitle_WithName").arg(m_pPlaylist->m_sPlaylistName));
    if (m_pPlaylist) {
        // The handlers of these two boxes write into the playlist. They are blocked here, where
        // the values flow the other way, from the playlist into the boxes.
        const QSignalBlocker blockSound(m_pPlaySoundCheckbox);
        const QSignalBlocker blockManual(m_pManualCheckbox);
        m_pNameLabel->setText(m_pPlaylist->m_sPlaylistName);
        m_pForceVolumeCheckbox->setChecked(m_pPlaylist->m_bForceAudioVolume);
        m_pPlaySoundCheckbox->setChecked(m_pPlaylist->m_bPlaySoundBeforeEnd);
        m_pManualCheckbox->setChecked(m_pPlaylist->m_bWaitForNext);
        m_pSoundSecondsField->setText(
            QStringLiteral("%1").arg(m_pPlaylist->m_nPlaySoundBeforeEndSeconds));
    }
    FillTree();
    const QSettings settings;
    // A stored header state wins over fitting the columns to their texts. Both happen after
    // FillTree, because the fitting measures the rows.
    if (settings.contains(k_sTreeStateKey)) {
        m_pEntriesTree->header()->restoreState(settings.value(k_sTreeStateKey).toByteArray());
    } else {
        for (int nColumn = 0; nColumn < m_pEntriesTree->columnCount(); ++nColumn)
            m_pEntriesTree->resizeColumnToContents(nColumn);
    }
    UpdateTotals();
    Refresh();
}

// Rows are added in the order of the entries, so a row's index is also its entry's index.
// StartPlaylist, ColourRows and the checkbox handlers depend on that.
void CQVRPlaylistPlayer::FillTree() {
    const QSignalBlocker block(m_pEntriesTree);
    m_pEntriesTree->clear();
    if (!m_pPlaylist)
        return;
    for (const CQVRPlaylistEntry* pEntry : m_pPlaylist->Entries())
        FillPlaylistEntryRow(*new QTreeWidgetItem(m_pEntriesTree), *pEntry);
}

// The sum stands both under the list and in the time row. It must be called again whenever the
// playlist or an enabled flag changes, since Refresh does not do it.
void CQVRPlaylistPlayer::UpdateTotals() {
    const QString sTotal =
        FormatPlaylistTime(m_pPlaylist ? m_pPlaylist->GetTotalSeconds(false) : 0);
    m_pTotalLabel->setText(sTotal);
    m_pOverallTotalLabel->setText(sTotal);
}

// Callers must test the result for null: there may be no playlist, and the index may have no
// entry.
CQVRPlaylistEntry* CQVRPlaylistPlayer::CurrentEntry() const {
    return m_pPlaylist ? m_pPlaylist->EntryAt(m_nCurrentIndex) : nullptr;
}

// Needs a playlist; callers ask only with an entry they took from it. Either flag is enough to
// stop the clock from ending the running phase.
bool CQVRPlaylistPlayer::IsManual(const CQVRPlaylistEntry& entry) const {
    return m_pPlaylist->m_bWaitForNext || entry.m_bWaitForNext;
}

// Returns the index of the first enabled entry of non-zero length after nAfter, or -1 if there is
// none. Passing -1 searches from the top: with entry 0 disabled and entry 1 of length 0, the
// result is 2. Entries of length 0 are passed over because TickEntry has no second to spend on
// them.
int CQVRPlaylistPlayer::FindNextPlayable(int nAfter) const {
    if (!m_pPlaylist)
        return -1;
    const QList<CQVRPlaylistEntry*>& entries = m_pPlaylist->Entries();
    for (int nIndex = std::max(nAfter + 1, 0); nIndex < entries.size(); ++nIndex) {
        if (entries[nIndex]->m_bEnabled && entries[nIndex]->GetLengthSeconds() != 0)
            return nIndex;
    }
    return -1;
}

void CQVRPlaylistPlayer::OnRunPlaylistAction() {
    StartPlaylist(false, false);
}

void CQVRPlaylistPlayer::OnRunPlaylistFromSelectedAction() {
    StartPlaylist(true, false);
}

void CQVRPlaylistPlayer::OnSingleShotAction() {
    StartPlaylist(true, true);
}

void CQVRPlaylistPlayer::OnEntryDoubleClicked(QTreeWidgetItem*, int) {
    OnSingleShotAction();
}

// The stop has to come first, since StartPlaylist does nothing while a run is on.
void CQVRPlaylistPlayer::OnGotoFirstAction() {
    OnStopPlaylistAction();
    StartPlaylist(false, false);
}

// Chooses the first entry and sets up the run. An enabled selected entry is taken as it is; for a
// disabled one the search goes on below it, so with row 1 disabled and selected, row 2 is next in
// line. Without a selection even a single shot takes the first playable entry of the list. If
// nothing is found, no state has been changed yet.
void CQVRPlaylistPlayer::StartPlaylist(bool bFromSelection, bool bSingleShot) {
    if (m_bRunning || !m_pPlaylist || m_pPlaylist->Entries().isEmpty())
        return;
    int nFirst = -1;
    QTreeWidgetItem* pSelected = m_pEntriesTree->currentItem();
    // A tree can have a current item that is not selected, so both are checked.
    const int nSelected =
        pSelected && pSelected->isSelected() ? m_pEntriesTree->indexOfTopLevelItem(pSelected) : -1;
    if (bFromSelection && nSelected >= 0) {
        const CQVRPlaylistEntry* pEntry = m_pPlaylist->EntryAt(nSelected);
        nFirst = pEntry && pEntry->m_bEnabled ? nSelected : FindNextPlayable(nSelected);
    } else {
        nFirst = FindNextPlayable(-1);
    }
    if (nFirst < 0)
        return;
    m_bRunning = true;
    m_nCurrentIndex = nFirst;
    m_bSingleShot = bSingleShot;
    // Tells StartCurrentEntry that this is the first entry of a run and not one reached through
    // Advance.
    m_bFreshStart = true;
    StartCurrentEntry();
}

// Begins the entry at m_nCurrentIndex, for a new run as well as for each step of Advance. The
// previous program is stopped first, so at most one is held in m_pProcess. The entry's counters
// are reset because the clone keeps them from an earlier run.
void CQVRPlaylistPlayer::StartCurrentEntry() {
    StopCurrentProcess();
    CQVRPlaylistEntry* pEntry = CurrentEntry();
    if (!m_pEntriesTree->topLevelItem(m_nCurrentIndex) || !pEntry) {
        SetNextHighlight(false);
        Refresh();
        return;
    }
    m_secondsTimer.start();
    // Once per run only: the overall time goes on across entries, and the saved volume must be the
    // one from before the run, as OnStopPlaylistAction restores it. A pause, too, outlasts the
    // change to another entry.
    if (std::exchange(m_bFreshStart, false)) {
        m_nOverallSeconds = 0;
        m_flSavedMasterVolume = GetMasterVolume();
        m_bPaused = false;
    }
    pEntry->m_ePhase = EPlaylistEntryPhase::NotStarted;
    pEntry->m_nSecondsInPhase = 0;
    pEntry->m_nElapsedSeconds = 0;
    pEntry->m_bSoundPlayed = false;
    m_pVolumeSlider->setValue(static_cast<int>(GetMasterVolume() * 100));
    SetNextHighlight(pEntry->m_bWaitForNext);
    // This first call does not wait for the timer: it leaves NotStarted at once and shows the
    // placecard or starts the program. Outside the manual and single-shot cases it counts no
    // elapsed second.
    TickEntry(*pEntry, IsManual(*pEntry));
    UpdateTimeLabels();
    Refresh();
}

// One tick per second. The end sound is checked before TickEntry, so it sees the entry's elapsed
// time without the second that has just passed. With nothing running the timer switches itself
// off.
void CQVRPlaylistPlayer::OnTimeoutSecondsTimer() {
    if (!m_bRunning || !m_pPlaylist) {
        m_secondsTimer.stop();
        UpdateTimeLabels();
        return;
    }
    CQVRPlaylistEntry* pEntry = CurrentEntry();
    if (!pEntry)
        return;
    const bool bManual = IsManual(*pEntry);
    // Waiting for the operator makes the Next button blink: each tick turns the button's stored
    // highlight over. In a single shot it stays off, as there is no next entry to go to.
    if (bManual)
        SetNextHighlight(!m_pNextButton->property(k_pchNextHighlight).toBool() && !m_bSingleShot);
    else
        MaybePlayEndSound(*pEntry);
    ++m_nOverallSeconds;
    TickEntry(*pEntry, bManual);
}

// Plays the sound at most once per entry, and only if the entry lasts longer than the sound's lead
// time. Take a duration of 10, a lead of 4 and no preroll: on the sixth tick 5 seconds are
// counted, 10 - 5 - 1 leaves 4, and the sound plays.
void CQVRPlaylistPlayer::MaybePlayEndSound(CQVRPlaylistEntry& entry) {
    const int32_t nSoundSeconds = m_pPlaylist->m_nPlaySoundBeforeEndSeconds;
    if (m_bSingleShot || !m_pPlaylist->m_bPlaySoundBeforeEnd || entry.m_bSoundPlayed ||
        entry.m_ePhase != EPlaylistEntryPhase::Running ||
        entry.m_nDurationInSeconds <= nSoundSeconds)
        return;
    // The extra 1 is the second of the present tick, which TickEntry has not added yet.
    const float flRemaining =
        static_cast<float>(entry.m_nDurationInSeconds - entry.m_nElapsedSeconds - 1);
    if (flRemaining > static_cast<float>(nSoundSeconds))
        return;
    m_endSound.setLoopCount(1);
    m_endSound.setVolume(m_flSavedMasterVolume);
    m_endSound.play();
    entry.m_bSoundPlayed = true;
}

// Moves the entry on by one second. The phases are tested one after another without else, so that
// a phase of 0 seconds is passed within the same call. With preroll 2, duration 3 and postroll 1,
// the program starts on tick 2 and is stopped on tick 5, and tick 6 ends the entry: 2 + 3 + 1
// seconds.
void CQVRPlaylistPlayer::TickEntry(CQVRPlaylistEntry& entry, bool bManual) {
    // A pause holds the phases but not the program, which runs on. An entry that is reached during
    // a pause stays in NotStarted and begins with the first tick after it.
    if (m_bPaused) {
        UpdateTimeLabels();
        UpdateStatusLine();
        return;
    }
    int32_t nCount = entry.m_nSecondsInPhase + 1;
    int32_t nStep = 1;
    if (entry.m_ePhase == EPlaylistEntryPhase::NotStarted) {
        // The entry's first second begins now and has not passed yet: it is number 1 in its phase,
        // but nothing is added to the elapsed time.
        nCount = 1;
        nStep = 0;
        // A single shot leaves out the preroll and its placecard and goes straight to the program.
        if (m_bSingleShot) {
            entry.m_ePhase = EPlaylistEntryPhase::Running;
            StartEntryProcess(entry);
        } else {
            entry.m_ePhase = EPlaylistEntryPhase::Preroll;
            if (entry.m_nPrerollInSeconds > 0)
                CQVRPlaylistController::Instance()->ShowPrerollPlacecard(&entry);
        }
    }
    if (entry.m_ePhase == EPlaylistEntryPhase::Preroll &&
        (nCount > entry.m_nPrerollInSeconds || entry.m_nPrerollInSeconds == 0)) {
        // The tick that ends one phase is the first second of the next, so the count starts again
        // at 1, not at 0. The change to postroll does the same.
        nCount = 1;
        if (entry.m_nPrerollInSeconds > 0)
            CQVRPlaylistController::Instance()->HidePlacecard();
        entry.m_ePhase = EPlaylistEntryPhase::Running;
        StartEntryProcess(entry);
    }
    if (entry.m_ePhase == EPlaylistEntryPhase::Running) {
        // Here only the elapsed time grows, and the duration is not looked at. The program runs
        // until it ends by itself or the operator acts.
        if (bManual || m_bSingleShot) {
            ++entry.m_nElapsedSeconds;
            UpdateTimeLabels();
            return;
        }
        if (nCount > entry.m_nDurationInSeconds || entry.m_nDurationInSeconds == 0) {
            nCount = 1;
            if (entry.m_nDurationInSeconds > 0)
                StopCurrentProcess();
            entry.m_ePhase = EPlaylistEntryPhase::Postroll;
        }
    }
    if (entry.m_ePhase == EPlaylistEntryPhase::Postroll &&
        (nCount > entry.m_nPostrollInSeconds || entry.m_nPostrollInSeconds == 0))
        entry.m_ePhase = EPlaylistEntryPhase::Done;
    // Leaves before the counters below are written: Advance may already have started another entry
    // or ended the run.
    if (entry.m_ePhase == EPlaylistEntryPhase::Done) {
        UpdateStatusLine();
        UpdateTimeLabels();
        Advance();
        return;
    }
    entry.m_nElapsedSeconds += nStep;
    entry.m_nSecondsInPhase = nCount;
    UpdateTimeLabels();
    UpdateStatusLine();
}

// Starts the entry's program and asks for its volume. An entry with a duration below 1 starts
// none, so only its preroll and postroll take time.
void CQVRPlaylistPlayer::StartEntryProcess(CQVRPlaylistEntry& entry) {
    if (entry.m_nDurationInSeconds < 1)
        return;
    // The folder and the environment come from the current playlist, which the editor changes.
    const CQVRPlaylistDescription* pCurrent = CQVRPlaylistController::Instance()->GetPlaylist();
    // The entry's own folder comes first, then the playlist's. If both are empty, no folder is set
    // and the program inherits that of this application.
    const QString sFolder = !entry.m_sWorkingDirectory.isEmpty() ? entry.m_sWorkingDirectory
                            : pCurrent                           ? pCurrent->m_sWorkingDirectory
                                                                 : QString();
    // From here on an end of the process counts as its own doing, until StopCurrentProcess sets
    // the flag again.
    m_bClosing = false;
    auto* pProcess = new QProcess(this);
    pProcess->setProperty("name", entry.m_sEntryName);
    if (!sFolder.isEmpty())
        pProcess->setWorkingDirectory(sFolder);
    connect(pProcess, &QProcess::errorOccurred, this, &CQVRPlaylistPlayer::OnCurrentProcessError);
    connect(pProcess, &QProcess::stateChanged, this,
            &CQVRPlaylistPlayer::OnCurrentProcessStateChanged);
    connect(pProcess, &QProcess::finished, this, &CQVRPlaylistPlayer::OnCurrentProcessFinished);

    // Three layers, of which the later wins: the system's environment, the playlist's, the
    // entry's. If the playlist sets MODE=a and the entry MODE=b, the program sees b.
    entry.m_processEnvironment = QProcessEnvironment::systemEnvironment();
    if (pCurrent)
        ApplyEnvironmentText(entry.m_processEnvironment, pCurrent->m_sEnvironment);
    ApplyEnvironmentText(entry.m_processEnvironment, entry.m_sEnvironment);
    pProcess->setProcessEnvironment(entry.m_processEnvironment);

    if (CQVRController::Instance()->GetCompositor()) {
        if (vr::ISceneMixer* pSceneMixer = vr::SceneMixer()) {
            if (!entry.m_bIsUsingCompositor)
                pSceneMixer->RequestGoToBack();
            else
                static_cast<void>(pSceneMixer->IsOutputExclusive());
        }
    }
    // Set before start(), because start() can emit state changes at once, and the handlers read
    // the status and the name from m_pProcess.
    m_pProcess = pProcess;
    pProcess->start(entry.m_sExecutablePath, entry.m_sArguments.split(QLatin1Char(' ')),
                    QIODevice::ReadWrite);
    // The id is 0 when no process is running. It is still passed on below, where 0 clears a
    // request left over from an earlier entry.
    const auto unProcessId = static_cast<uint32_t>(pProcess->processId());
    if (unProcessId != 0)
        LogInfo("[Playlist] Started '%s' as process %u\n", qUtf8Printable(entry.m_sEntryName),
                unProcessId);
    if (m_pForceVolumeCheckbox->isChecked())
        SetVolumeOfProcess(unProcessId, entry.m_nVolumeInPercent);
}

// Leaves a request that OnSessionCreated answers once a sound session of this process turns up.
// The volume is a fraction of at most 1: 50 gives 0.5 and 150 gives 1. A negative value stands for
// the master volume saved at the start of the run.
void CQVRPlaylistPlayer::SetVolumeOfProcess(uint32_t unProcessId, int32_t nVolumeInPercent) {
    const float flEntryVolume = std::min(nVolumeInPercent / 100.0f, 1.0f);
    {
        std::scoped_lock lock(m_pendingMutex);
        m_unPendingProcessId = unProcessId;
        m_flPendingVolume = flEntryVolume < 0 ? m_flSavedMasterVolume : flEntryVolume;
    }
    // The program runs already, and may have begun to play before its id was known here.
    if (m_pSessionWatcher && unProcessId != 0)
        m_pSessionWatcher->InspectAll();
}

// Ends the program without letting its end look like a finished entry. The pointer is cleared and
// the signals are disconnected before close(), which kills the process; otherwise its finished
// signal would call Advance a second time.
void CQVRPlaylistPlayer::StopCurrentProcess() {
    if (!m_pProcess)
        return;
    m_bClosing = true;
    QProcess* pProcess = m_pProcess;
    m_pProcess = nullptr;
    pProcess->disconnect(this);
    pProcess->close();
    // Not deleted directly, because this can run inside the process's own finished signal, by way
    // of Advance and StartCurrentEntry.
    pProcess->deleteLater();
    Refresh();
}

// Goes to the next playable entry, or ends the run if there is none. A single shot stays where it
// is until it is stopped.
void CQVRPlaylistPlayer::Advance() {
    if (!m_bRunning || m_pPlaylist->m_bWaitForNext || m_bSingleShot)
        return;
    const int nNext = FindNextPlayable(m_nCurrentIndex);
    if (nNext < 0) {
        OnStopPlaylistAction();
        return;
    }
    m_nCurrentIndex = nNext;
    StartCurrentEntry();
}

void CQVRPlaylistPlayer::OnNextAction() {
    SetNextHighlight(false);
    Advance();
}

// Ends a run, whether by the operator, after the last entry or when the application quits. It may
// also be called with nothing running; the placecard is then hidden all the same.
void CQVRPlaylistPlayer::OnStopPlaylistAction() {
    CQVRPlaylistController::Instance()->HidePlacecard();
    if (CQVRController::Instance()->GetCompositor()) {
        if (vr::ISceneMixer* pSceneMixer = vr::SceneMixer())
            static_cast<void>(pSceneMixer->IsOutputExclusive());
    }
    SetNextHighlight(false);
    StopCurrentProcess();
    // The saved volume is valid only during a run, so without one the master volume is left alone.
    // What the operator changed with the slider during the run is undone here.
    if (m_bRunning) {
        SetMasterVolume(m_flSavedMasterVolume);
        m_pVolumeSlider->setValue(static_cast<int>(GetMasterVolume() * 100));
    }
    m_bRunning = false;
    m_secondsTimer.stop();
    Refresh();
    UpdateTimeLabels();
}

// Only the flag changes; TickEntry reads it on the next tick. A new run clears it in
// StartCurrentEntry.
void CQVRPlaylistPlayer::OnPausePlaylistAction() {
    if (m_bRunning)
        m_bPaused = !m_bPaused;
    Refresh();
}

// A trial of the sound at the slider's present volume, while MaybePlayEndSound uses the volume
// saved at the start of the run.
void CQVRPlaylistPlayer::OnPlaySoundAction() {
    m_endSound.setLoopCount(1);
    m_endSound.setVolume(m_pVolumeSlider->value() / 100.0f);
    m_endSound.play();
}

// Sets each row and the entry of the same index together, as changing the box in a row does not
// reach the entry.
void CQVRPlaylistPlayer::OnAllCheckboxStateChanged(int nState) {
    if (!m_pPlaylist)
        return;
    const QSignalBlocker block(m_pEntriesTree);
    for (int nRow = 0; nRow < m_pEntriesTree->topLevelItemCount(); ++nRow) {
        m_pEntriesTree->topLevelItem(nRow)->setCheckState(0, nState ? Qt::Checked : Qt::Unchecked);
        if (CQVRPlaylistEntry* pEntry = m_pPlaylist->EntryAt(nRow))
            pEntry->m_bEnabled = nState != 0;
    }
    UpdateTotals();
    Refresh();
}

void CQVRPlaylistPlayer::OnPlaySoundBeforeSwitchingEntryCheckboxStateChanged(int nState) {
    if (m_pPlaylist)
        m_pPlaylist->m_bPlaySoundBeforeEnd = nState == Qt::Checked;
}

void CQVRPlaylistPlayer::OnManualSwitchCheckboxStateChanged(int nState) {
    if (m_pPlaylist)
        m_pPlaylist->m_bWaitForNext = nState == Qt::Checked;
}

void CQVRPlaylistPlayer::OnRemoteControlCheckboxStateChanged(int nState) {
    if (nState == Qt::Checked)
        CQVRPlaylistController::Instance()->ShowRemoteControl();
    else
        CQVRPlaylistController::Instance()->HideRemoteControl();
}

void CQVRPlaylistPlayer::OnVolumeSliderMoved(int nValue) {
    SetMasterVolume(nValue / 100.0f);
}

void CQVRPlaylistPlayer::OnTreeHeaderResized(int, int, int) {
    QSettings settings;
    settings.setValue(k_sTreeStateKey, m_pEntriesTree->header()->saveState());
    settings.sync();
}

// A failed start does not emit finished, so Advance is not called here. Unless the entry is manual
// or a single shot, the timer runs through its phases as if the program were there.
void CQVRPlaylistPlayer::OnCurrentProcessError(QProcess::ProcessError eError) {
    if (eError == QProcess::FailedToStart && m_pProcess)
        LogInfo("[Playlist] '%s' did not start: %s\n",
                qUtf8Printable(m_pProcess->property("name").toString()),
                qUtf8Printable(m_pProcess->errorString()));
    Refresh();
}

void CQVRPlaylistPlayer::OnCurrentProcessStateChanged(QProcess::ProcessState) {
    Refresh();
}

// Reached when the program ends by itself, as StopCurrentProcess disconnects first. The run then
// goes on at once, without the rest of the duration and without the postroll.
void CQVRPlaylistPlayer::OnCurrentProcessFinished(int nExitCode, QProcess::ExitStatus eStatus) {
    if (!m_bClosing && m_pProcess)
        LogInfo("[Playlist] '%s' ended by itself (%s)\n",
                qUtf8Printable(m_pProcess->property("name").toString()),
                eStatus == QProcess::NormalExit
                    ? qUtf8Printable(QStringLiteral("exit code %1").arg(nExitCode))
                    : "crashed");
    Refresh();
    if (!m_bClosing && m_bRunning)
        Advance();
}

// Takes over the box of a clicked row. A click in column 0 beside the box is harmless, since it
// writes the state the entry already has.
void CQVRPlaylistPlayer::OnTreeEntriesItemChanged(QTreeWidgetItem* pItem, int nColumn) {
    if (nColumn != 0 || !m_pPlaylist)
        return;
    if (CQVRPlaylistEntry* pEntry =
            m_pPlaylist->EntryAt(m_pEntriesTree->indexOfTopLevelItem(pItem)))
        pEntry->m_bEnabled = pItem->checkState(0) == Qt::Checked;
    UpdateTotals();
    Refresh();
}

// All three colour groups are set so that the red also shows while the window is inactive. The
// property holds the present state, which the timer reads to make the button blink.
void CQVRPlaylistPlayer::SetNextHighlight(bool bOn) {
    if (bOn) {
        QPalette palette = m_nextButtonPalette;
        for (const auto eGroup : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(eGroup, QPalette::Button, Qt::red);
        m_pNextButton->setPalette(palette);
    } else {
        m_pNextButton->setPalette(m_nextButtonPalette);
    }
    m_pNextButton->setProperty(k_pchNextHighlight, bOn);
}

// Brings rows, buttons and status line in step with the run's state. It changes none of that
// state, so it can be called at any point, even twice in a row.
void CQVRPlaylistPlayer::Refresh() {
    ColourRows();
    UpdateButtons();
    UpdateStatusLine();
}

void CQVRPlaylistPlayer::ColourRows() {
    // The style sheets' text is light, for the dark windows: on these light rows it is dark.
    const QColor text(0x23, 0x27, 0x2e);
    for (int nRow = 0; nRow < m_pEntriesTree->topLevelItemCount(); ++nRow) {
        QTreeWidgetItem* pItem = m_pEntriesTree->topLevelItem(nRow);
        const QColor colour = m_bRunning && nRow == m_nCurrentIndex ? Qt::green : Qt::white;
        for (int nColumn = 0; nColumn < m_pEntriesTree->columnCount(); ++nColumn) {
            pItem->setBackground(nColumn, colour);
            pItem->setForeground(nColumn, text);
        }
    }
}

void CQVRPlaylistPlayer::UpdateButtons() {
    for (QPushButton* pButton : {m_pRunButton, m_pRunSelectedButton, m_pRunSingleButton})
        pButton->setEnabled(!m_bRunning);
    m_pStopButton->setEnabled(m_bRunning);
    m_pNextButton->setEnabled(m_bRunning && !m_bSingleShot);
    m_pPauseButton->setEnabled(m_bRunning && !m_bSingleShot);
    m_pPauseButton->setText(Translate(m_bPaused ? "PlaylistPlayer_Continue_Button"
                                                : "PlaylistPlayer_PauseTimer_Button"));
    // Outside a run both names are empty, although m_nCurrentIndex keeps its last value. The
    // search for the next entry gives -1 when nothing playable follows.
    const CQVRPlaylistEntry* pCurrent = m_bRunning ? CurrentEntry() : nullptr;
    const CQVRPlaylistEntry* pNext = m_bRunning && !m_bSingleShot && m_pPlaylist
                                         ? m_pPlaylist->EntryAt(FindNextPlayable(m_nCurrentIndex))
                                         : nullptr;
    m_pCurrentNameLabel->setText(pCurrent ? pCurrent->m_sEntryName : QString());
    m_pNextNameLabel->setText(pNext ? pNext->m_sEntryName : QString());
}

// A held process comes first, even one that has ended. Without one, a run shows its phase or the
// pause, and an idle player shows an empty line.
void CQVRPlaylistPlayer::UpdateStatusLine() {
    QString sStatus;
    bool bHealthy = false;
    if (m_pProcess) {
        // UnknownError is what QProcess reports before any error has occurred, so here it means
        // that there is none.
        bHealthy = m_pProcess->state() == QProcess::Running &&
                   m_pProcess->error() == QProcess::UnknownError;
        sStatus =
            Translate("PlaylistPlayer_StatusOfCurrentDemo_Text")
                .arg(ProcessStateText(m_pProcess->state()), ProcessErrorText(m_pProcess->error()));
    } else if (m_bRunning) {
        const CQVRPlaylistEntry* pEntry = CurrentEntry();
        const EPlaylistEntryPhase ePhase =
            pEntry ? pEntry->m_ePhase : EPlaylistEntryPhase::NotStarted;
        const QString sPhase = ePhase == EPlaylistEntryPhase::Preroll
                                   ? Translate("PlaylistPlayer_PrerollState_Text")
                               : ePhase == EPlaylistEntryPhase::Postroll
                                   ? Translate("PlaylistPlayer_PostrollState_Text")
                                   : QString();
        if (m_bPaused)
            sStatus = Translate("PlaylistPlayer_StatusOfCurrentEntryPause_Text").arg(sPhase);
        else
            sStatus = sPhase.isEmpty() ? Translate("PlaylistPlayer_StatusOfCurrentEntryNone_Text")
                                       : sPhase;
    }
    m_pStatusLine->setStyleSheet(bHealthy ? QStringLiteral("QLineEdit{background: white;}")
                                          : QStringLiteral("QLineEdit{background: yellow;}"));
    m_pStatusLine->setText(sStatus);
}

// Outside a run the three labels go back to 0. The overall total is not touched; it belongs to
// UpdateTotals.
void CQVRPlaylistPlayer::UpdateTimeLabels() {
    const CQVRPlaylistEntry* pEntry = m_bRunning ? CurrentEntry() : nullptr;
    m_pEntryElapsedLabel->setText(FormatPlaylistTime(pEntry ? pEntry->m_nElapsedSeconds : 0));
    m_pEntryLengthLabel->setText(FormatPlaylistTime(pEntry ? pEntry->GetLengthSeconds() : 0));
    m_pOverallElapsedLabel->setText(FormatPlaylistTime(pEntry ? m_nOverallSeconds : 0));
}

// A fraction, which callers multiply by 100 for the slider; it is 0 when there are no audio
// devices to ask.
float CQVRPlaylistPlayer::GetMasterVolume() {
    CVRAudioDevices* pAudio = VRAudioDevices();
    return pAudio ? pAudio->GetDefaultVolume(EAudioFlow::Playback) : 0;
}

void CQVRPlaylistPlayer::SetMasterVolume(float flVolume) {
    if (CVRAudioDevices* pAudio = VRAudioDevices())
        pAudio->SetDefaultVolume(EAudioFlow::Playback, flVolume);
}

// Answers the watcher with the volume for a session, or with nothing to leave it as it is. The
// test for 0 comes first, so that a session without a process does not match an empty request.
std::optional<float> CQVRPlaylistPlayer::OnSessionCreated(const os::SoundSession_t& session) {
    std::scoped_lock lock(m_pendingMutex);
    if (m_unPendingProcessId == 0 || session.unProcessId != m_unPendingProcessId)
        return std::nullopt;
    // The request is used up by the first matching session; later ones of the same process get no
    // volume from here.
    m_unPendingProcessId = 0;
    return m_flPendingVolume;
}

void CQVRPlaylistPlayer::closeEvent(QCloseEvent* pEvent) {
    QSettings settings;
    settings.setValue(k_sVisibleKey, false);
    settings.setValue(k_sGeometryKey, saveGeometry());
    QDialog::closeEvent(pEvent);
}

// The place is stored on each move and not only on closing, so it is also kept when the
// application quits without closing the window.
void CQVRPlaylistPlayer::moveEvent(QMoveEvent* pEvent) {
    QSettings().setValue(k_sGeometryKey, saveGeometry());
    QDialog::moveEvent(pEvent);
}
