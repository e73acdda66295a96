/*
 * Owns the current playlist and shows two overlays that go with it: a placecard picture placed in
 * the room and a small remote control that follows a controller. Creating and loading both end in
 * ReplacePlaylist, which swaps the object and tells listeners; loading and saving also update the
 * recent list in the settings. Each overlay is made on first use through a CQVROverlayBridge,
 * which takes over the widget it shows. The Ensure methods therefore run before anything touches a
 * bridge, and an overlay has to be shown before its picture is rendered.
 */
#include "statuspanel/playlists/playlistcontroller.h"

#include "statuspanel/overlay/overlaybridge.h"
#include "tandril/tandril_api.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

using namespace vr;

namespace {

// The label is fixed to this size, and the bridge takes its framebuffer size from the label.
constexpr int k_nPlacecardWidth = 1920;
constexpr int k_nPlacecardHeight = 1080;
constexpr int k_nMaxRecentPlaylists = 10;
// Forty updates a second while the remote control is shown.
constexpr int k_nFollowIntervalMs = 25;
constexpr float k_flRemoteControlWidthMeters = 0.2f;
// Only the starting place: the first follow tick that finds a suitable controller attaches the
// overlay to it.
constexpr float k_flRemoteControlDistanceMeters = -2.0f;
// Below the controller's status display, a little towards the wearer.
constexpr float k_flRemoteControlDownMeters = -0.15f;
constexpr float k_flRemoteControlBackMeters = -0.01f;

constexpr char k_pchPlacecardKey[] = "kestrum.statuspanel.playlistplacecard";
constexpr char k_pchPlacecardName[] = "Playlist Placecard";
constexpr char k_pchRemoteControlKey[] = "kestrum.statuspanel.playlistremotecontrol";
constexpr char k_pchRemoteControlName[] = "Playlist Remote Control";

// Each path is stored as playlist/recent/N/fullFilename, with N counting from 0 for the most
// recent.
const QString k_sRecentGroup = QStringLiteral("playlist/recent");

// Gives the token itself when no translation is installed for it.
QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRPlaylistController", pchToken);
}

// No rotation, with the position in the last column of each row: 0, 1.5, -2 gives rows that end in
// 0, 1.5 and -2.
HmdMatrix34_t Unrotated(float flX, float flY, float flZ) {
    return {{{1, 0, 0, flX}, {0, 1, 0, flY}, {0, 0, 1, flZ}}};
}

} // namespace

CQVRPlaylistOverlay::CQVRPlaylistOverlay(QWidget* pParent) : QWidget(pParent) {
    // The bridge reads the widget's size when it is initialised, so the size has to be fixed by
    // then.
    setFixedSize(150, 120);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setContentsMargins(5, 5, 5, 5);
    auto* pTitle = new QLabel(Translate("PlaylistOverlay_Title"), this);
    pTitle->setAlignment(Qt::AlignCenter);
    pLayout->addWidget(pTitle);
    const struct {
        const char* pchToken;
        void (CQVRPlaylistOverlay::*pfnSlot)();
    } buttons[] = {
        {"PlaylistOverlay_NextEntry", &CQVRPlaylistOverlay::OnNextPlaylistEntry},
        {"PlaylistOverlay_PauseTimer", &CQVRPlaylistOverlay::OnPausePlaylistEntry},
        {"PlaylistOverlay_GotoFirstEntry", &CQVRPlaylistOverlay::OnGotoFirstEntry},
    };
    // The layout follows the order of the table. Another button needs only a row there, provided
    // the fixed height still has room for it.
    for (const auto& button : buttons) {
        auto* pButton = new QPushButton(Translate(button.pchToken), this);
        connect(pButton, &QPushButton::clicked, this, button.pfnSlot);
        pLayout->addWidget(pButton);
    }
    pLayout->addStretch();
}

// The three slots do not call the controller. They open a link, which Qt passes to a handler
// registered in the application or else to the desktop.
void CQVRPlaylistOverlay::OnNextPlaylistEntry() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://play/next")));
}

void CQVRPlaylistOverlay::OnPausePlaylistEntry() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://play/pause")));
}

void CQVRPlaylistOverlay::OnGotoFirstEntry() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("statuspanel://play/gotofirst")));
}

void CQVRPlaylistOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // White at 100 of 255, about 39 percent opaque. The area outside the rounded corners stays
    // transparent.
    painter.setBrush(QColor(255, 255, 255, 100));
    painter.drawRoundedRect(rect(), 10, 10);
}

// Built on the first call and kept from then on. Its timer belongs to the thread that makes that
// call.
CQVRPlaylistController* CQVRPlaylistController::Instance() {
    static CQVRPlaylistController* s_pInstance = new CQVRPlaylistController();
    return s_pInstance;
}

CQVRPlaylistController::CQVRPlaylistController() {
    // Only connected here: EnsureRemoteControl sets the interval, and ShowRemoteControl starts the
    // timer.
    connect(&m_followTimer, &QTimer::timeout, this,
            &CQVRPlaylistController::OnPlaylistRemoteControllerTimeout);
}

CQVRPlaylistController::~CQVRPlaylistController() = default;

void CQVRPlaylistController::ReplacePlaylist(std::unique_ptr<CQVRPlaylistDescription> pPlaylist) {
    // The old playlist is destroyed here, before the signal, so listeners must fetch the new one
    // and drop any pointer into the old.
    m_pPlaylist = std::move(pPlaylist);
    emit SIG_PlaylistDescriptionHasChanged();
}

// A new playlist starts with one default entry. The returned pointer stays owned by the controller
// and is valid until the next replacement.
CQVRPlaylistDescription* CQVRPlaylistController::NewPlaylist() {
    auto pPlaylist = std::make_unique<CQVRPlaylistDescription>();
    pPlaylist->AppendEntry(std::make_unique<CQVRPlaylistEntry>());
    ReplacePlaylist(std::move(pPlaylist));
    return m_pPlaylist.get();
}

// The new playlist is built completely before it replaces the current one, so a failure at any
// step leaves the current one in place and returns false.
bool CQVRPlaylistController::LoadPlaylist(const QString& sPath) {
    // Made absolute so that the path kept in the recent list does not depend on the working
    // directory.
    const QString sNative = QDir::toNativeSeparators(QFileInfo(sPath).absoluteFilePath());
    const QByteArray utf8Path = sNative.toUtf8();
    // The name may come from a link or a command line: whatever it names is read as a file.
    EFileReadError eReadError = EFileReadError::None;
    const std::optional<std::string> sText =
        TryReadTextFile(utf8Path.toStdString(), k_ulMaxDocumentBytes, &eReadError);
    if (!sText) {
        // The reader has told of a file that it refused.
        if (eReadError == EFileReadError::Missing || eReadError == EFileReadError::Unreadable)
            LogInfo("Failed to load playlist %s\n", utf8Path.constData());
        return false;
    }
    Json::Value root;
    std::string sError;
    if (Json_ParseString(*sText, root, &sError) != JsonResult_Ok) {
        LogInfo("Not able to parse json file %s\n", utf8Path.constData());
        return false;
    }
    std::unique_ptr<CQVRPlaylistDescription> pPlaylist =
        CQVRPlaylistDescription::CreateFromJson(root);
    if (!pPlaylist) {
        LogInfo("Not able to create playlist from json file %s\n", utf8Path.constData());
        return false;
    }
    // Marked before the swap, so that listeners to the signal already find the path on the
    // playlist.
    pPlaylist->MarkSaved(sNative);
    ReplacePlaylist(std::move(pPlaylist));
    LogInfo("Loaded playlist %s\n", utf8Path.constData());
    AddRecentPlaylist(sNative);
    return true;
}

bool CQVRPlaylistController::SavePlaylist(const QString& sPath) {
    if (!m_pPlaylist)
        return false;
    // Written whole or not at all: a save that fails keeps the old file.
    QSaveFile file(sPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string sText = Json_ToStyledString(m_pPlaylist->ToJson());
    file.write(sText.data(), static_cast<qint64>(sText.size()));
    // An earlier write error makes the commit fail too, which is why the result of write is not
    // looked at. The saved mark and the settings change only after this point.
    if (!file.commit())
        return false;
    const QString sNative = QDir::toNativeSeparators(sPath);
    m_pPlaylist->MarkSaved(sNative);
    QSettings().setValue(QStringLiteral("playlist/lastSavedPath"), sNative);
    AddRecentPlaylist(sNative);
    return true;
}

// Returns true in every case, because a missing switch, a missing value or a failed load falls
// back to a new playlist. With the arguments app, -playlist, a.json the switch is at 1, and index
// 2 is loaded.
bool CQVRPlaylistController::LoadPlaylistFromCommandLine() {
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype nSwitch = arguments.indexOf(QStringLiteral("-playlist"));
    if (nSwitch < 0 || nSwitch + 1 >= arguments.size() || !LoadPlaylist(arguments[nSwitch + 1]))
        NewPlaylist();
    return true;
}

// Also tidies the settings: entries with an empty path or a file that no longer exists are
// removed.
QStringList CQVRPlaylistController::GetRecentPlaylists() {
    QSettings settings;
    settings.beginGroup(k_sRecentGroup);
    QStringList paths;
    // Collected first and removed after the loop, so that the group is not altered while it is
    // being walked.
    QStringList missing;
    for (const QString& sGroup : settings.childGroups()) {
        const QString sPath = settings.value(sGroup + QStringLiteral("/fullFilename")).toString();
        if (!sPath.isEmpty() && FileExists(sPath.toStdString()))
            paths.append(sPath);
        else
            missing.append(sGroup);
    }
    for (const QString& sGroup : missing)
        settings.remove(sGroup);
    return paths;
}

// Moves the path to the front, or adds it there. With ten paths stored, an eleventh pushes out the
// last, while one already listed only changes place.
void CQVRPlaylistController::AddRecentPlaylist(const QString& sPath) {
    QStringList paths = GetRecentPlaylists();
    const QString sNative = QDir::toNativeSeparators(sPath);
    // An exact text comparison, so both sides need the same native separators.
    paths.removeOne(sNative);
    paths.prepend(sNative);
    while (paths.size() > k_nMaxRecentPlaylists)
        paths.removeLast();
    QSettings settings;
    // The whole group is cleared before it is written again, as otherwise higher numbers from a
    // longer list would survive. The old paths must have been read by then.
    settings.remove(k_sRecentGroup);
    for (int nIndex = 0; nIndex < paths.size(); ++nIndex)
        settings.setValue(QStringLiteral("%1/%2/fullFilename").arg(k_sRecentGroup).arg(nIndex),
                          paths[nIndex]);
    settings.sync();
}

void CQVRPlaylistController::ClearRecentPlaylists() {
    QSettings settings;
    settings.remove(k_sRecentGroup);
    settings.sync();
}

// While there is no overlay interface nothing is made, so a later call can still succeed.
void CQVRPlaylistController::EnsurePlacecard() {
    if (m_pPlacecardBridge || !VROverlay())
        return;
    auto* pLabel = new QLabel();
    pLabel->setFixedSize(k_nPlacecardWidth, k_nPlacecardHeight);
    pLabel->setAttribute(Qt::WA_TranslucentBackground);
    m_pPlacecardWidget = pLabel;
    // The bridge is kept even when it failed, so that the overlay is not made again and again.
    m_pPlacecardBridge = std::make_unique<CQVROverlayBridge>();
    // The bridge embeds the label in its scene and owns it from then on. Without a playlist the
    // placement waits until ShowPlacecard.
    if (m_pPlacecardBridge->Initialize(pLabel, k_pchPlacecardKey, k_pchPlacecardName,
                                       CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr) &&
        m_pPlaylist)
        ApplyPlacecardPlacement();
}

// Needs a playlist; the callers check for one. The setters write the same values back to it, which
// changes nothing.
void CQVRPlaylistController::ApplyPlacecardPlacement() {
    SetPlacecardWidth(m_pPlaylist->m_flWidthInMeters);
    SetPlacecardOffset(m_pPlaylist->m_flOffsetX, m_pPlaylist->m_flOffsetY,
                       m_pPlaylist->m_flOffsetZ);
}

void CQVRPlaylistController::SetPlacecardImage(const QPixmap& pixmap) {
    EnsurePlacecard();
    if (!m_pPlacecardBridge) {
        LogInfo("PLACECARD: No Overlay Bridge (1)\n");
        return;
    }
    // The new pixmap marks the scene as changed, so a visible placecard is redrawn by the bridge;
    // a hidden one is drawn when it is shown.
    if (m_pPlacecardWidget)
        m_pPlacecardWidget->setPixmap(pixmap);
}

void CQVRPlaylistController::ShowPlacecard() {
    EnsurePlacecard();
    IVROverlay* pOverlay = VROverlay();
    if (!m_pPlacecardBridge || !m_pPlaylist || !pOverlay) {
        LogInfo("PLACECARD: No Overlay Bridge (2) 0x%p\n", static_cast<void*>(m_pPlaylist.get()));
        return;
    }
    if (m_pPlacecardWidget)
        m_pPlacecardWidget->repaint();
    // Placed before it is shown, so that it does not appear for a moment in an earlier place.
    ApplyPlacecardPlacement();
    const VROverlayHandle_t ulOverlay = m_pPlacecardBridge->GetOverlayHandle();
    if (!pOverlay->IsOverlayVisible(ulOverlay)) {
        pOverlay->ShowOverlay(ulOverlay);
        // The picture is uploaded only while the overlay is visible.
        m_pPlacecardBridge->OnSceneChanged({});
    }
}

// An entry without a picture, or with one whose file does not exist, leaves the placecard exactly
// as it was.
void CQVRPlaylistController::ShowPrerollPlacecard(const CQVRPlaylistEntry* pEntry) {
    if (!m_pPlaylist || !pEntry)
        return;
    EnsurePlacecard();
    const QFileInfo image(pEntry->m_sPrerollPlacecardPath);
    if (pEntry->m_sPrerollPlacecardPath.isEmpty() || !image.exists())
        return;
    if (m_pPlacecardWidget)
        m_pPlacecardWidget->setPixmap(QPixmap(image.absoluteFilePath()));
    ApplyPlacecardPlacement();
    ShowPlacecard();
}

void CQVRPlaylistController::HidePlacecard() {
    EnsurePlacecard();
    IVROverlay* pOverlay = VROverlay();
    if (m_pPlacecardBridge && pOverlay &&
        pOverlay->IsOverlayVisible(m_pPlacecardBridge->GetOverlayHandle()))
        pOverlay->HideOverlay(m_pPlacecardBridge->GetOverlayHandle());
}

// Stores the width in the playlist and applies it to the overlay, each only if present. A width
// set before the overlay exists therefore takes effect through ApplyPlacecardPlacement.
void CQVRPlaylistController::SetPlacecardWidth(float flMeters) {
    if (m_pPlaylist)
        m_pPlaylist->m_flWidthInMeters = flMeters;
    if (IVROverlay* pOverlay = VROverlay(); pOverlay && m_pPlacecardBridge)
        pOverlay->SetOverlayWidthInMeters(m_pPlacecardBridge->GetOverlayHandle(), flMeters);
}

void CQVRPlaylistController::SetPlacecardOffset(float flX, float flY, float flZ) {
    if (m_pPlaylist) {
        m_pPlaylist->m_flOffsetX = flX;
        m_pPlaylist->m_flOffsetY = flY;
        m_pPlaylist->m_flOffsetZ = flZ;
    }
    if (IVROverlay* pOverlay = VROverlay(); pOverlay && m_pPlacecardBridge) {
        // The offsets are measured from the origin of the standing space, not from the wearer's
        // head.
        const HmdMatrix34_t xfPlacement = Unrotated(flX, flY, flZ);
        pOverlay->SetOverlayTransformAbsolute(m_pPlacecardBridge->GetOverlayHandle(),
                                              TrackingUniverseStanding, &xfPlacement);
    }
}

bool CQVRPlaylistController::EnsureRemoteControl() {
    if (m_pRemoteControlBridge)
        return true;
    auto* pWidget = new CQVRPlaylistOverlay();
    m_pRemoteControlWidget = pWidget;
    auto pBridge = std::make_unique<CQVROverlayBridge>();
    const bool bMade = pBridge->Initialize(pWidget, k_pchRemoteControlKey, k_pchRemoteControlName,
                                           CQVROverlayBridge::OverlayKind_Ordinary, false, nullptr);
    m_pRemoteControlBridge = std::move(pBridge);
    IVROverlay* pOverlay = VROverlay();
    if (!bMade || !pOverlay)
        return false;
    const VROverlayHandle_t ulOverlay = m_pRemoteControlBridge->GetOverlayHandle();
    pOverlay->SetOverlayWidthInMeters(ulOverlay, k_flRemoteControlWidthMeters);
    const HmdMatrix34_t xfPlacement = Unrotated(0, 0, k_flRemoteControlDistanceMeters);
    pOverlay->SetOverlayTransformAbsolute(ulOverlay, TrackingUniverseStanding, &xfPlacement);
    m_followTimer.setInterval(k_nFollowIntervalMs);
    // Makes the laser pointer act as a mouse on this overlay. The bridge turns its events into
    // presses on the buttons.
    pOverlay->SetOverlayInputMethod(ulOverlay, VROverlayInputMethod_Mouse);
    return true;
}

void CQVRPlaylistController::ShowRemoteControl() {
    if (!EnsureRemoteControl())
        return;
    if (IVROverlay* pOverlay = VROverlay())
        pOverlay->ShowOverlay(m_pRemoteControlBridge->GetOverlayHandle());
    m_followTimer.start();
    if (m_pRemoteControlWidget)
        m_pRemoteControlWidget->repaint();
    // Comes after ShowOverlay because the bridge skips rendering while the overlay is hidden.
    m_pRemoteControlBridge->OnSceneChanged({});
}

void CQVRPlaylistController::HideRemoteControl() {
    if (!m_pRemoteControlBridge)
        return;
    if (IVROverlay* pOverlay = VROverlay())
        pOverlay->HideOverlay(m_pRemoteControlBridge->GetOverlayHandle());
    // The timer has to stop too, since a follow tick calls ShowOverlay and would bring the remote
    // control back.
    m_followTimer.stop();
}

// Attaches the remote control to a controller's status display. When no controller is found or it
// has no such display, the overlay keeps its last placement.
void CQVRPlaylistController::OnPlaylistRemoteControllerTimeout() {
    IVRSystem* pSystem = VRSystem();
    IVROverlay* pOverlay = VROverlay();
    if (!pSystem || !pOverlay || !m_pRemoteControlBridge)
        return;
    TrackedDeviceIndex_t unController = k_unTrackedDeviceIndexInvalid;
    // There is room for one index only, so the first controller in the order sorted relative to
    // the headset is used.
    if (pSystem->GetSortedTrackedDeviceIndicesOfClass(TrackedDeviceClass_Controller, &unController,
                                                      1, k_unTrackedDeviceIndex_Hmd) == 0)
        return;
    ETrackedPropertyError eError = TrackedProp_Success;
    HmdMatrix34_t xfDisplay = pSystem->GetMatrix34TrackedDeviceProperty(
        unController, Prop_StatusDisplayTransform_Matrix34, &eError);
    if (eError != TrackedProp_Success)
        return;
    // Shifts the position along the display's own y and z axes, so the offset turns with the
    // controller. Without rotation, the y position changes by -0.15 and the z position by -0.01.
    for (auto& row : xfDisplay.m)
        row[3] += k_flRemoteControlDownMeters * row[1] + k_flRemoteControlBackMeters * row[2];
    const VROverlayHandle_t ulOverlay = m_pRemoteControlBridge->GetOverlayHandle();
    // Relative to the device, so the overlay moves with the controller between ticks as well.
    pOverlay->SetOverlayTransformTrackedDeviceRelative(ulOverlay, unController, &xfDisplay);
    pOverlay->ShowOverlay(ulOverlay);
}
