#include "statuspanel/window/statuswindowwidgets/statuspopoverhoverdetector.h"

#include "statuspanel/window/statuswindowwidgets/statuspopover.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverbutton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace {

/// How far inside a button the pointer must be before the popover switches to it.
constexpr int k_nSwitchInset = 5;
/// How often a cut detector looks where the pointer is, in milliseconds: a pointer at rest on a
/// button sees no difference, one that leaves sees the popover close at once.
constexpr int k_nPointerWatchInterval = 50;

QWidget* ButtonAt(QWidget* pWindow, const QPoint& globalPosition) {
    if (!pWindow)
        return nullptr;
    QWidget* pWidget = pWindow->childAt(pWindow->mapFromGlobal(globalPosition));
    while (pWidget && !AsPopoverButton(pWidget))
        pWidget = pWidget->parentWidget() == pWindow ? nullptr : pWidget->parentWidget();
    return pWidget;
}

} // namespace

CQVRStatusPopoverHoverDetector::CQVRStatusPopoverHoverDetector(CQVRStatusPopover* pPopover,
                                                               Qt::WindowFlags flags)
    : QFrame(nullptr, flags), m_pPopover(pPopover) {
    setObjectName("StatusPopoverHoverDetector");
    setMouseTracking(true);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground);
    m_pointerWatch.setInterval(k_nPointerWatchInterval);
    connect(&m_pointerWatch, &QTimer::timeout, this,
            &CQVRStatusPopoverHoverDetector::FollowPointer);
}

void CQVRStatusPopoverHoverDetector::CutTo(const QRegion& shown) {
    if (shown.isEmpty())
        clearMask();
    else
        setMask(shown);
    if (IsCut() && isVisible())
        m_pointerWatch.start();
    else
        m_pointerWatch.stop();
}

bool CQVRStatusPopoverHoverDetector::IsOverWindow(const QPoint& globalPosition) const {
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(globalPosition);
}

void CQVRStatusPopoverHoverDetector::FollowPointer() {
    const QPoint pointer = QCursor::pos();
    if (!IsOverWindow(pointer))
        Close();
    else if (!mask().contains(mapFromGlobal(pointer)))
        OnPointerAt(pointer);
}

void CQVRStatusPopoverHoverDetector::Close() {
    m_bPointerInside = false;
    hide();
    m_pPopover->Forget();
}

void CQVRStatusPopoverHoverDetector::showEvent(QShowEvent* pEvent) {
    if (IsCut())
        m_pointerWatch.start();
    QFrame::showEvent(pEvent);
}

void CQVRStatusPopoverHoverDetector::hideEvent(QHideEvent* pEvent) {
    m_pointerWatch.stop();
    QFrame::hideEvent(pEvent);
}

void CQVRStatusPopoverHoverDetector::enterEvent(QEnterEvent* pEvent) {
    m_bPointerInside = true;
    QFrame::enterEvent(pEvent);
}

void CQVRStatusPopoverHoverDetector::leaveEvent(QEvent* pEvent) {
    // Off the bubble onto the buttons that a cut detector leaves uncovered, the pointer is still
    // within it, and the watch follows it from there.
    if (IsCut() && IsOverWindow(QCursor::pos()))
        m_bPointerInside = false;
    else
        Close();
    QFrame::leaveEvent(pEvent);
}

void CQVRStatusPopoverHoverDetector::mouseMoveEvent(QMouseEvent* pEvent) {
    if (m_bPointerInside)
        OnPointerAt(pEvent->globalPosition().toPoint());
    QFrame::mouseMoveEvent(pEvent);
}

void CQVRStatusPopoverHoverDetector::OnPointerAt(const QPoint& globalPosition) {
    QWidget* pCurrent = m_pPopover->GetCurrentButton();
    if (!pCurrent)
        return;
    QWidget* pButton = ButtonAt(pCurrent->window(), globalPosition);
    if (!pButton || pButton == pCurrent)
        return;
    const QPoint inButton = pButton->mapFromGlobal(globalPosition);
    if (inButton.x() < k_nSwitchInset || inButton.x() > pButton->width() - k_nSwitchInset ||
        inButton.y() < k_nSwitchInset || inButton.y() > pButton->height() - k_nSwitchInset)
        return;
    m_pPopover->SwitchToButton(pButton);
}

void CQVRStatusPopoverHoverDetector::contextMenuEvent(QContextMenuEvent* pEvent) {
    // The event's own screen position: the popover may have just moved this window for another
    // button, and a click that came before the display server moved it has its position in the
    // window as it stood, which mapToGlobal would place in the window as it now stands.
    ShowContextMenuAt(pEvent->globalPos());
    pEvent->accept();
}

void CQVRStatusPopoverHoverDetector::ShowContextMenuAt(const QPoint& global) {
    QWidget* pButton = ButtonAt(m_pPopover->GetAnchorWindow(), global);
    if (isVisible()) {
        hide();
        m_pPopover->Forget();
    }
    if (pButton) {
        if (QMenu* pMenu = AsPopoverButton(pButton)->BuildContextMenu())
            pMenu->exec(global);
    } else if (QWidget* pWindow = m_pPopover->GetAnchorWindow()) {
        // The window's own menu, as a right click on the window itself asks for it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pWindow->mapFromGlobal(global), global);
        QApplication::sendEvent(pWindow, &event);
    }
}

void CQVRStatusPopoverHoverDetector::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(10, 10, 10, 1));
}
