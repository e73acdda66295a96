/*
 * Runs the settings window: a hidden list picks the page, a tab widget without its bar shows it,
 * and the settings store the page, the position and whether the window was open. A change of row
 * passes through OnRowSelectionChanged, which tells the old page that it is hidden, switches tabs,
 * stores the frame id and tells the new page to refresh. List rows and tab indexes must stay
 * equal, because a row found in the tabs is used to select in the list. ShowPage and the two link
 * methods are the ways in from outside.
 */
#include "statuspanel/diagnostics/settings/diagnosticswindow.h"

#include "statuspanel/diagnostics/settings/diagnosticsbasestation.h"
#include "statuspanel/diagnostics/settings/diagnosticsbluetooth.h"
#include "statuspanel/diagnostics/settings/diagnosticsframe.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/windowtitledivider.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/statuspanelhost.h"
#include "tandril/tandril_api.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace {

constexpr const char* k_pchVisibleKey = "diagnosticsLegacy/visible";
constexpr const char* k_pchCurrentFrameKey = "diagnosticsLegacy/currentFrameId";
constexpr const char* k_pchWindowXKey = "diagnostics/WindowX";
constexpr const char* k_pchWindowYKey = "diagnostics/WindowY";
constexpr const char* k_pchGeometryKey = "diagnostics/geometry";
/// The box that must fit on the desktop, and the window's own size, in unscaled pixels.
constexpr int k_nPlacementWidth = 640;
constexpr int k_nWindowWidth = 480;
constexpr int k_nWindowHeight = 500;

// An id that belongs to neither page, such as the -1 used for no stored page, gets the developer
// title.
QString TitleFor(int nFrameId) {
    const char* pchToken = nFrameId == k_nBluetoothFrameId     ? "Settings_Bluetooth_Title"
                           : nFrameId == k_nBaseStationFrameId ? "Settings_BaseStations_Title"
                                                               : "Settings_Developer_Title";
    return QCoreApplication::translate("CQDiagnosticsWindow", pchToken);
}

// Stores the client area's corner without the window frame, which is also what setGeometry takes,
// so the window doesn't creep by the height of its title bar from one start to the next.
void SavePosition(const QWidget* pWindow) {
    QSettings settings;
    settings.setValue(k_pchWindowXKey, pWindow->geometry().x());
    settings.setValue(k_pchWindowYKey, pWindow->geometry().y());
}

} // namespace

// The window filters its own events, so moves and resizes reach eventFilter, where the position is
// saved.
CQDiagnosticsWindow::CQDiagnosticsWindow(QWidget* pParent) : CQVRWindow(pParent) {
    installEventFilter(this);
    // The window is taller than its pages need: the page takes the room, not the title's divider.
    if (auto* pWindowLayout = qobject_cast<QBoxLayout*>(layout()))
        pWindowLayout->setStretchFactor(ContentWidget(), 1);
    if (auto* pDivider = findChild<CQWindowTitleDivider*>())
        pDivider->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* pLayout = new QVBoxLayout(ContentWidget());
    pLayout->setContentsMargins(0, 0, 0, 0);
    // The selector is never shown: its current row is what picks the page.
    m_pPageSelector = new QListWidget;
    m_pPageSelector->setFrameStyle(0);
    m_pPageStack = new QTabWidget;
    m_pPageStack->tabBar()->hide();
    m_pPageStack->setDocumentMode(true);
    auto* pSplitter = new QSplitter;
    pSplitter->setHandleWidth(1);
    pSplitter->addWidget(m_pPageStack);
    // Must follow addWidget, since index 0 has to exist by then.
    pSplitter->setCollapsible(0, false);
    pLayout->addWidget(pSplitter);
    // The order of these calls fixes the row numbers: Bluetooth gets 0 and the base stations 1.
    AddPage(new CQDiagnosticsBluetooth);
    AddPage(new CQDiagnosticsBaseStation);

    QSettings settings;
    settings.setValue(k_pchVisibleKey, true);
    int nFrameId = settings.value(k_pchCurrentFrameKey, -1).toInt();
    // A stored id that fits no page here is reset to -1 in the settings too, so the next start
    // doesn't meet it again.
    if (nFrameId != k_nBluetoothFrameId && nFrameId != k_nBaseStationFrameId) {
        nFrameId = -1;
        settings.setValue(k_pchCurrentFrameKey, -1);
    }
    const int nRow = FindFrameRow(nFrameId);
    SetTitle(TitleFor(nFrameId));
    // The stored page shows at once: the selector's row is what picks the page.
    connect(m_pPageSelector, &QListWidget::currentRowChanged, this,
            &CQDiagnosticsWindow::OnRowSelectionChanged);
    // The list has no current row until now, so choosing a stored page emits currentRowChanged and
    // runs OnRowSelectionChanged, provided the connection above is already made. With -1 nothing
    // changes, and the tab widget stays on its first page.
    m_pPageSelector->setCurrentRow(nRow);
    RestoreWindowGeometry();

    // There may be no host. The string form of connect is matched at run time, so a changed
    // signature on either side gives a warning and a dead connection, not a compile error.
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get()) {
        connect(pHost->GetSignalSource(),
                SIGNAL(SIG_LumetraSystemStateChanged(LumetraSystemState_t, LumetraSystemState_t)),
                this,
                SLOT(OnLumetraSystemStateChanged(LumetraSystemState_t, LumetraSystemState_t)));
    }
    connect(CQVRController::Instance(), &CQVRController::SIG_QuarnConnectFinished, this,
            &CQDiagnosticsWindow::OnQuarnConnectFinished);
}

CQDiagnosticsWindow::~CQDiagnosticsWindow() {
    // The selector has no parent.
    delete m_pPageSelector;
}

// Adds to the list and the tabs together, which keeps their indexes equal. The tab widget takes
// ownership of the page.
void CQDiagnosticsWindow::AddPage(CQDiagnosticsFrame* pPage) {
    m_pPageSelector->addItem(pPage->GetFrameName());
    m_pPageStack->addTab(pPage, pPage->GetFrameName());
}

int CQDiagnosticsWindow::FindFrameRow(int nFrameId) const {
    for (int i = 0; i < m_pPageStack->count(); ++i) {
        const auto* pPage = qobject_cast<CQDiagnosticsFrame*>(m_pPageStack->widget(i));
        if (pPage && pPage->GetFrameId() == nFrameId)
            return i;
    }
    return -1;
}

CQDiagnosticsFrame* CQDiagnosticsWindow::CurrentPage() const {
    return qobject_cast<CQDiagnosticsFrame*>(m_pPageStack->currentWidget());
}

// The saved geometry is used only while no X position is stored; an empty value makes
// restoreGeometry fail. SavePosition then writes X and Y, so later starts take the second path.
void CQDiagnosticsWindow::RestoreWindowGeometry() {
    const double flScale = GetDpiScale();
    QSettings settings;
    bool bRestored = false;
    if (!settings.contains(k_pchWindowXKey) &&
        restoreGeometry(settings.value(k_pchGeometryKey).toByteArray())) {
        SavePosition(this);
        bRestored = true;
    }
    if (!bRestored) {
        const int nWidth = static_cast<int>(k_nPlacementWidth * flScale);
        const int nHeight = static_cast<int>(k_nWindowHeight * flScale);
        QSize desktop;
        if (const QScreen* pScreen = QGuiApplication::primaryScreen())
            desktop = pScreen->virtualSize();
        // Keeps the box on the desktop. At scale 1 on a desktop 1920 wide, a stored X of 1800
        // becomes 1280, which is 1920 less 640, and -200 becomes 0. Without a screen the default
        // QSize has a width of -1, the limit turns negative and the result is 0.
        const int nX = std::max(
            0, std::min(settings.value(k_pchWindowXKey, 0).toInt(), desktop.width() - nWidth));
        const int nY = std::max(
            0, std::min(settings.value(k_pchWindowYKey, 0).toInt(), desktop.height() - nHeight));
        setGeometry(nX, nY, nWidth, nHeight);
    }
    const QSize size(static_cast<int>(k_nWindowWidth * flScale),
                     static_cast<int>(k_nWindowHeight * flScale));
    // Sets the final size whichever path placed the window: 480 by 500 at scale 1, 720 by 750 at
    // 1.5.
    setFixedSize(size);
    resize(size);
}

// Returns the page's row, or -1 for an unknown id, in which case the page and title stay as they
// were. Choosing the row that is already current emits no signal, hence the direct call for the
// base-station page.
int CQDiagnosticsWindow::ShowPage(int nFrameId) {
    const int nRow = FindFrameRow(nFrameId);
    if (nRow < 0)
        return -1;
    // The base-station page refreshes even when it is the page already.
    if (nFrameId == k_nBaseStationFrameId && nRow == m_pPageStack->currentIndex())
        OnRowSelectionChanged(nRow);
    else
        m_pPageSelector->setCurrentRow(nRow);
    SetTitle(TitleFor(nFrameId));
    return nRow;
}

bool CQDiagnosticsWindow::OpenBaseStationPageLink(const char* pchSlot) {
    const int nRow = FindFrameRow(k_nBaseStationFrameId);
    auto* pPage =
        nRow < 0 ? nullptr : qobject_cast<CQDiagnosticsBaseStation*>(m_pPageStack->widget(nRow));
    if (!pPage)
        return false;
    // The page is selected before the setting is checked, so when Bluetooth is off the user still
    // lands on the page that says so, although the result is false.
    m_pPageSelector->setCurrentRow(nRow);
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings || !pSettings->GetBool("driver_farspire", "enableBluetooth"))
        return false;
    // The slot runs from the event loop, after the page change is finished, and is dropped if the
    // page is destroyed first. The pointer pchSlot is captured without copying its text, so it
    // must outlive this call; both callers pass literals. True means that the call was queued,
    // since the slot has checks of its own.
    QTimer::singleShot(0, pPage, [pPage, pchSlot] { QMetaObject::invokeMethod(pPage, pchSlot); });
    return true;
}

bool CQDiagnosticsWindow::OpenConfigureBaseStations() {
    return OpenBaseStationPageLink("OnConfigureBaseStationsClicked");
}

bool CQDiagnosticsWindow::OpenContinueBaseStationUpdate() {
    return OpenBaseStationPageLink("OnContinueBaseStationUpdateClicked");
}

bool CQDiagnosticsWindow::IsHighDpi() const {
    return GetDpiScale() > 1;
}

// Also called directly with the current row, to refresh the page; OnFrameHidden is then skipped.
// It has to run before setCurrentIndex, after which CurrentPage is already the new page.
void CQDiagnosticsWindow::OnRowSelectionChanged(int nRow) {
    if (nRow != m_pPageStack->currentIndex()) {
        if (CQDiagnosticsFrame* pPage = CurrentPage())
            pPage->OnFrameHidden();
    }
    m_pPageStack->setCurrentIndex(nRow);
    if (CQDiagnosticsFrame* pPage = CurrentPage()) {
        QSettings settings;
        settings.setValue(k_pchCurrentFrameKey, pPage->GetFrameId());
        settings.sync();
        pPage->OnFrameShown();
    }
}

// With the flag cleared, a close event that arrives during the shutdown can't overwrite the stored
// visibility.
void CQDiagnosticsWindow::OnLumetraSystemStateChanged(LumetraSystemState_t,
                                                      LumetraSystemState_t eNewState) {
    if (eNewState != LumetraSystemState_Restart &&
        eNewState != LumetraSystemState_ShutdownRequested)
        return;
    // Hiding sends no close event, so the window opens again at the next start.
    m_bRememberVisibility = false;
    hide();
}

// The base-station page may have asked for the headset's features before the connection was there,
// so it is shown anew to ask again. Another page on screen is left alone.
void CQDiagnosticsWindow::OnQuarnConnectFinished(bool bSuccess) {
    const int nRow = FindFrameRow(k_nBaseStationFrameId);
    if (bSuccess && nRow >= 0 && nRow == m_pPageStack->currentIndex())
        OnRowSelectionChanged(nRow);
}

// A stored page has already had OnFrameShown during construction and gets it again here, so pages
// must bear repeated calls.
void CQDiagnosticsWindow::showEvent(QShowEvent* pEvent) {
    CQVRWindow::showEvent(pEvent);
    if (CQDiagnosticsFrame* pPage = CurrentPage()) {
        pPage->OnFrameShown();
        QSettings().setValue(k_pchVisibleKey, true);
    }
}

// The two pages made here keep the default ShouldReopenAtStart, so an ordinary close stores false
// and the window stays shut at the next start.
void CQDiagnosticsWindow::closeEvent(QCloseEvent* pEvent) {
    bool bReopen = false;
    if (CQDiagnosticsFrame* pPage = CurrentPage()) {
        pPage->OnFrameHidden();
        bReopen = pPage->ShouldReopenAtStart();
    }
    if (m_bRememberVisibility)
        QSettings().setValue(k_pchVisibleKey, bReopen);
    CQVRWindow::closeEvent(pEvent);
}

// Saves on each move or resize, not at closing, so the position also survives an exit without a
// close event. The event itself goes on to the base class.
bool CQDiagnosticsWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched == this && (pEvent->type() == QEvent::Move || pEvent->type() == QEvent::Resize))
        SavePosition(this);
    return CQVRWindow::eventFilter(pWatched, pEvent);
}
