#include "statuspanel/window/lumetrastatuswindow.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "vrcore/log.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

CQLumetraStatusWindow::CQLumetraStatusWindow(QWidget* pParent)
    : QWidget(pParent), m_pStateLabel(new QLabel(this)), m_pMenuButton(new QPushButton(this)) {
    setObjectName("LumetraStatusWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_pStateLabel->setObjectName("StateLabel");
    m_pMenuButton->setObjectName("MenuButton");

    auto* pHeader = new QHBoxLayout();
    pHeader->addWidget(m_pMenuButton);
    pHeader->addStretch();
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pHeader);
    pLayout->addWidget(m_pStateLabel);

    CQVRStatusController* pStatus = CQVRStatusController::Instance();
    connect(pStatus, &CQVRStatusController::SIG_StatusChecked, this,
            &CQLumetraStatusWindow::RefreshStateLabel);
    connect(CQVRController::Instance(), &CQVRController::SIG_VRInitSuccess, this,
            &CQLumetraStatusWindow::RefreshStateLabel);
    connect(CQVRController::Instance(), &CQVRController::SIG_VRInitFail, this,
            &CQLumetraStatusWindow::RefreshStateLabel);
    RefreshStateLabel();

    QSettings settings;
    settings.setValue(k_pchVisibleKey, true);
    if (const QByteArray geometry = settings.value(k_pchGeometryKey).toByteArray();
        !geometry.isEmpty()) {
        restoreGeometry(geometry);
    }
}

void CQLumetraStatusWindow::SetMainMenu(QMenu* pMenu) {
    m_pMenuButton->setMenu(pMenu);
}

void CQLumetraStatusWindow::SetMenuButtonText(const QString& sText) {
    m_pMenuButton->setText(sText);
}

void CQLumetraStatusWindow::SetSystemTrayIcon(QSystemTrayIcon* pTrayIcon) {
    if (m_pTrayIcon)
        disconnect(m_pTrayIcon, nullptr, this, nullptr);
    m_pTrayIcon = pTrayIcon;
    if (m_pTrayIcon)
        connect(m_pTrayIcon, &QSystemTrayIcon::activated, this,
                &CQLumetraStatusWindow::OnSystemTrayIconActivated);
}

void CQLumetraStatusWindow::OnSystemTrayIconActivated(QSystemTrayIcon::ActivationReason eReason) {
    if (eReason != QSystemTrayIcon::Trigger && eReason != QSystemTrayIcon::DoubleClick)
        return;
    if (isVisible() && !isMinimized() && eReason == QSystemTrayIcon::Trigger)
        hide();
    else
        RaiseAndActivate();
}

void CQLumetraStatusWindow::SetMinimizeToTray(bool bMinimizeToTray) {
    m_bMinimizeToTray = bMinimizeToTray;
    if (bMinimizeToTray) {
        if (isMinimized())
            hide();
        else
            show();
    } else if (isHidden()) {
        showNormal();
    }
}

void CQLumetraStatusWindow::SetAlwaysOnTop(bool bAlwaysOnTop) {
    m_bAlwaysOnTop = bAlwaysOnTop;
    ApplyStacking();
}

void CQLumetraStatusWindow::ReassertTopmost() {
    ApplyStacking();
}

void CQLumetraStatusWindow::ApplyStacking() {
    if (!IsDesktopCompositionEnabled()) {
        LogInfo("[System] Aero is disabled at this time, so the status window can not be always "
                "on top.\n");
        return;
    }
    // A topmost window would cover the popup or dialog that the user is busy with.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == m_bAlwaysOnTop) {
        if (m_bAlwaysOnTop && isVisible())
            raise();
        return;
    }
    // Changing a flag hides a shown window.
    const bool bWasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, m_bAlwaysOnTop);
    if (bWasVisible)
        show();
}

void CQLumetraStatusWindow::RaiseAndActivate() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CQLumetraStatusWindow::RefreshStateLabel() {
    const vr::EVRState eState = CQVRStatusController::Instance()->GetSystemState();
    m_pStateLabel->setText(CQVRStatusController::GetVRStateName(eState));
    m_pStateLabel->setProperty("vrstate", static_cast<int>(eState));
    m_pStateLabel->style()->unpolish(m_pStateLabel);
    m_pStateLabel->style()->polish(m_pStateLabel);
}

void CQLumetraStatusWindow::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    if (std::exchange(m_bCenterOnNextShow, false)) {
        CenterHorizontally();
        StoreGeometry();
    }
    QSettings().setValue(k_pchVisibleKey, true);
}

void CQLumetraStatusWindow::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    // A hide that comes with the application's quit is no choice of the user's.
    if (!QCoreApplication::closingDown() && !pEvent->spontaneous())
        QSettings().setValue(k_pchVisibleKey, false);
}

void CQLumetraStatusWindow::changeEvent(QEvent* pEvent) {
    QWidget::changeEvent(pEvent);
    if (pEvent->type() == QEvent::WindowStateChange && m_bMinimizeToTray && isMinimized() &&
        m_pTrayIcon && m_pTrayIcon->isVisible()) {
        hide();
    }
}

void CQLumetraStatusWindow::moveEvent(QMoveEvent* pEvent) {
    QWidget::moveEvent(pEvent);
    if (isVisible())
        StoreGeometry();
}

void CQLumetraStatusWindow::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    if (isVisible())
        StoreGeometry();
}

void CQLumetraStatusWindow::StoreGeometry() const {
    QSettings().setValue(k_pchGeometryKey, saveGeometry());
}

void CQLumetraStatusWindow::CenterHorizontally() {
    const QScreen* pScreen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    const QRect available = pScreen->availableGeometry();
    move(available.left() + (available.width() - frameGeometry().width()) / 2, y());
}
