/*
 * Hosts the headset view in a window of its own, with a top bar for the menu, docking and full
 * screen. User input does not switch full screen directly: keys, double clicks, the button and
 * reject() emit signals, and the state changes only when SetFullscreen is called. Eye modes are
 * read from and written to the status panel host, so the menu keeps no state of its own. Position
 * and size are saved to QSettings as the window moves or changes size, and restored at the end of
 * construction.
 */
#include "statuspanel/diagnostics/headsetview/window/headsetviewwindow.h"

#include "statuspanel/diagnostics/headsetview/headsetviewwidget.h"
#include "statuspanel/diagnostics/headsetview/headsetviewwindownotice.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statuspanelhost.h"
#include "statuspanel/window/statuswindow/lumetrastatuswindow.h"
#include "statuspanel/window/statuswindowwidgets/titlebarbuttons.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/tandril_api.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QSettings>

namespace {

// Indexed by the eye mode number that goes to the host, so the order must match the host's
// numbering and the count must cover k_nEyeModes.
constexpr const char* k_eyeModeKeys[] = {
    "HeadsetView_EyeMode_Left", "HeadsetView_EyeMode_Right", "HeadsetView_EyeMode_Both",
    "HeadsetView_EyeMode_BothLeftDominant", "HeadsetView_EyeMode_BothRightDominant"};

bool IsFullscreenToggleKey(const QKeyEvent& event) {
    // Enter on the number pad carries KeypadModifier; without masking it, Alt+Enter there would
    // fail the exact comparison below. Other extra modifiers still rule the key out, so
    // Ctrl+Alt+Return does nothing here.
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    const bool bReturn = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    return (bReturn && modifiers == Qt::AltModifier) ||
           (event.key() == Qt::Key_F11 && modifiers == Qt::NoModifier);
}

template <typename Button>
Button* MakeTopBarButton(QWidget* pParent, const QString& sText) {
    auto* pButton = new Button(pParent);
    pButton->setText(sText);
    pButton->setToolTip(sText);
    pButton->ensurePolished();
    pButton->adjustSize();
    return pButton;
}

} // namespace

bool CQLumetraHeadsetViewWindowDockButton::IsHighDpi() {
    return CQLumetraStatusMenuButton::IsHighDpi();
}

CQHeadsetViewWindow::CQHeadsetViewWindow(QWidget* pParent) : CQVRWindow(pParent) {
    SetTitle(tr("HeadsetView_Title"));
    SetEscapeClosesWindow(true);
    // The window filters its own events, which is how eventFilter sees its moves and resizes.
    installEventFilter(this);
    ensurePolished();
    BuildLayout();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &CQHeadsetViewWindow::OnShowContextMenu);
    setAttribute(Qt::WA_TranslucentBackground, false);
    if (layout())
        layout()->setContentsMargins(0, 0, 0, 0);
    // Dropping the frameless hint gives the window the platform's frame with a maximize button, so
    // its own title bar is hidden next.
    setWindowFlags((windowFlags() & ~Qt::FramelessWindowHint) | Qt::WindowMaximizeButtonHint);
    SetTitleBarVisible(false);
    QSettings settings;
    RestoreGeometry(settings);
}

void CQHeadsetViewWindow::BuildLayout() {
    m_pMenu = new QMenu(this);
    connect(m_pMenu, &QMenu::aboutToShow, this, &CQHeadsetViewWindow::OnAboutToShowMenu);
    for (int nEyeMode = 0; nEyeMode < k_nEyeModes; ++nEyeMode) {
        QAction* pAction = new QAction(tr(k_eyeModeKeys[nEyeMode]), this);
        pAction->setCheckable(true);
        connect(pAction, &QAction::triggered, this, [nEyeMode] {
            // Only the eye mode changes: visibility and display mode are read from the host and
            // handed back as they are. The check marks are not settled here, but in
            // OnAboutToShowMenu at the next opening.
            if (IStatusPanelHost* pHost = IStatusPanelHost::Get())
                pHost->SetHeadsetViewState(pHost->IsHeadsetViewVisible(),
                                           pHost->GetHeadsetViewDisplayMode(), nEyeMode, true);
        });
        m_pMenu->addAction(pAction);
        m_eyeModeActions[size_t(nEyeMode)] = pAction;
    }
    m_pMenu->addSeparator();
    m_pDebugAction = new QAction(tr("HeadsetView_DebugCommands"), this);
    connect(m_pDebugAction, &QAction::triggered, this, &CQHeadsetViewWindow::OpenDebugCommands);
    m_pMenu->addAction(m_pDebugAction);

    auto* pGrid = new QGridLayout(ContentWidget());
    pGrid->setSpacing(0);
    pGrid->setContentsMargins(0, 0, 0, 0);
    pGrid->setRowStretch(0, 0);
    // The picture row takes all spare height, so it also fills the top bar's place when full
    // screen hides the bar.
    pGrid->setRowStretch(1, 1);

    m_pTopBar = new QWidget(this);
    m_pTopBar->setObjectName("HeadsetViewTopBar");
    m_pTopBar->setContentsMargins(0, 0, 0, 0);
    pGrid->addWidget(m_pTopBar, 0, 0);
    auto* pBar = new QHBoxLayout(m_pTopBar);
    pBar->setContentsMargins(0, 0, 0, 0);
    pBar->setSpacing(0);
    m_pMenuButton = new CQLumetraStatusMenuButton(this);
    m_pMenuButton->ensurePolished();
    m_pMenuButton->setText(tr("HeadsetView_MenuLabel"));
    m_pMenuButton->setToolTip(tr("HeadsetView_MenuLabel"));
    m_pMenuButton->setMenu(m_pMenu);
    pBar->addWidget(m_pMenuButton);
    pBar->addStretch(1);
    // The text is looked up in the button class's translation context, not the window's, so its
    // translation has to be filed under that class.
    m_pDockButton = MakeTopBarButton<CQLumetraHeadsetViewWindowDockButton>(
        this, CQLumetraHeadsetViewWindowDockButton::tr("HeadsetView_DockButtonLabel"));
    connect(m_pDockButton, &QPushButton::clicked, this, &CQHeadsetViewWindow::SIG_ShouldDock);
    pBar->addWidget(m_pDockButton);
    m_pFullscreenButton = MakeTopBarButton<CQLumetraHeadsetViewWindowFullscreenButton>(
        this, CQLumetraHeadsetViewWindowFullscreenButton::tr("HeadsetView_FullscreenButtonLabel"));
    connect(m_pFullscreenButton, &QPushButton::clicked, this,
            &CQHeadsetViewWindow::SIG_ShouldEnterFullscreen);
    pBar->addWidget(m_pFullscreenButton);

    m_pHeadsetView = new CQHeadsetViewWidget(this);
    m_pHeadsetView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pGrid->addWidget(m_pHeadsetView, 1, 0);
    m_pNotice = new CQLumetraHeadsetViewWindowNotice(this);
    m_pNotice->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // In the middle of the picture. Qt would let a top alignment win over the vertical centre.
    pGrid->addWidget(m_pNotice, 1, 0, Qt::AlignCenter);
    // The notice shares the picture's grid cell, and this call also makes the live view follow its
    // opacity signal.
    m_pHeadsetView->SetOverlayWidget(m_pNotice);

    // The keys that toggle full screen are the window's: no button takes Return for itself.
    for (QWidget* pWidget : std::initializer_list<QWidget*>{m_pMenuButton, m_pDockButton,
                                                            m_pFullscreenButton, m_pHeadsetView})
        pWidget->setFocusPolicy(Qt::NoFocus);
    // With focus taken from the child widgets, the window itself has to accept it, or
    // keyPressEvent would not get the keys.
    setFocusPolicy(Qt::StrongFocus);
}

void CQHeadsetViewWindow::SetFullscreen(bool bFullscreen) {
    // A repeated call must not restart the notice or set the window state again.
    if (bFullscreen == m_bFullscreen)
        return;
    // Set before setWindowState, whose state change event reaches eventFilter at once; with the
    // flag still false, entering full screen would save the geometry.
    m_bFullscreen = bFullscreen;
    if (!bFullscreen) {
        // Leaving within the notice's time would otherwise let the hide timer start a fade out
        // over the windowed picture.
        m_pNotice->StopFading();
        m_pNotice->SetOpacityNow(0);
    }
    setWindowState(bFullscreen ? Qt::WindowFullScreen : Qt::WindowNoState);
    m_pTopBar->setVisible(!bFullscreen);
    if (bFullscreen) {
        if (CQLumetraStatusWindow* pStatusWindow = CQLumetraStatusWindow::Existing())
            pStatusWindow->RaiseAndActivate();
        m_pNotice->FadeIn(true);
    }
}

void CQHeadsetViewWindow::ToggleFullScreen() {
    if (m_bFullscreen)
        emit SIG_ShouldExitFullscreen();
    else
        emit SIG_ShouldEnterFullscreen();
}

void CQHeadsetViewWindow::OnAboutToShowMenu() {
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    if (!pHost)
        return;
    const int nEyeMode = pHost->GetHeadsetViewEyeMode();
    // setChecked does not emit triggered, so updating the marks does not write the mode back to
    // the host. An eye mode outside the list leaves every entry unchecked.
    for (int nMode = 0; nMode < k_nEyeModes; ++nMode)
        m_eyeModeActions[size_t(nMode)]->setChecked(nMode == nEyeMode);
}

void CQHeadsetViewWindow::OnShowContextMenu(const QPoint& pos) {
    // The position comes relative to the window, while exec expects screen coordinates.
    if (m_pMenu)
        m_pMenu->exec(mapToGlobal(pos));
}

void CQHeadsetViewWindow::OpenDebugCommands() {
    // The interface is requested on each call and not kept; without it the command does nothing.
    if (auto* pInternal = static_cast<vr::IAppCoreInternal*>(
            vr::VR_GetGenericInterface(vr::IAppCoreInternal_Version, nullptr)))
        pInternal->ShowUI(vr::ShowUIPage_HeadsetView);
}

void CQHeadsetViewWindow::keyPressEvent(QKeyEvent* pEvent) {
    if (IsFullscreenToggleKey(*pEvent))
        ToggleFullScreen();
    // The toggle keys are passed on as well, so the base class sees every key press.
    CQVRWindow::keyPressEvent(pEvent);
}

void CQHeadsetViewWindow::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    ToggleFullScreen();
    QWidget::mouseDoubleClickEvent(pEvent);
}

void CQHeadsetViewWindow::reject() {
    // In full screen a reject only asks to leave it and the window stays open; once
    // SetFullscreen(false) has been called, the next reject goes to the base class.
    if (m_bFullscreen) {
        emit SIG_ShouldExitFullscreen();
        return;
    }
    CQVRWindow::reject();
}

bool CQHeadsetViewWindow::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // Full screen geometry is not saved, so the stored values remain those of the window. The
    // event is only observed here; whether it is consumed is left to the base class.
    if (pWatched == this && !m_bFullscreen &&
        (pEvent->type() == QEvent::Move || pEvent->type() == QEvent::Resize ||
         pEvent->type() == QEvent::WindowStateChange)) {
        QSettings settings;
        SaveGeometry(settings);
    }
    return CQVRWindow::eventFilter(pWatched, pEvent);
}

// The position is stored in pixels as it is, but the size is stored divided by the DPI scale. A
// window 960 wide at scale 1.5 is saved as 640 and comes back 1280 wide at scale 2.
void CQHeadsetViewWindow::RestoreGeometry(QSettings& settings) {
    const double flScale = GetDpiScale();
    setMinimumSize(int(300 * flScale), int(150 * flScale));
    // The x key alone tells whether a geometry was ever saved; SaveGeometry writes all five keys
    // together.
    if (!settings.contains("headsetview/x")) {
        resize(int(640 * flScale), int(500 * flScale));
        return;
    }
    QPoint position(settings.value("headsetview/x").toInt(),
                    settings.value("headsetview/y").toInt());
    const QScreen* pScreen = QGuiApplication::screenAt(position);
    // A saved corner that lies on no present screen, such as one on a monitor since unplugged,
    // would open the window out of reach.
    if (!pScreen || !pScreen->geometry().contains(position))
        position = QPoint(100, 100);
    setGeometry(
        QRect(position, QSize(int(settings.value("headsetview/width").toFloat() * flScale),
                              int(settings.value("headsetview/height").toFloat() * flScale))));
    // Maximized only after setGeometry, so the window has a normal rectangle to return to.
    if (settings.value("headsetview/maximized").toBool())
        setWindowState(Qt::WindowMaximized);
}

void CQHeadsetViewWindow::SaveGeometry(QSettings& settings) const {
    const double flInverseScale = 1.0 / GetDpiScale();
    // For a maximized window this is the rectangle it returns to, not the one filling the screen.
    // If there is no valid normal geometry, the current one is used.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    settings.setValue("headsetview/x", normal.left());
    settings.setValue("headsetview/y", normal.top());
    settings.setValue("headsetview/width", int(normal.width() * flInverseScale));
    settings.setValue("headsetview/height", int(normal.height() * flInverseScale));
    settings.setValue("headsetview/maximized", isMaximized());
}
