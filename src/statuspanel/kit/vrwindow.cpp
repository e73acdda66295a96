/*
 * Builds the frameless window's own title row, divider and content area, and does the work a
 * window frame would otherwise do. A left press records where the cursor holds the window, moves
 * keep that offset, and the release ends the drag. Dragging a maximized window first restores it
 * and works out a new offset, which the following moves use. Painting goes through the style, so
 * that the style sheet decides the look.
 */
#include "statuspanel/kit/vrwindow.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrwindowclosebutton.h"
#include "statuspanel/kit/vrwindowtitlelabel.h"
#include "statuspanel/kit/windowtitledivider.h"
#include "vrcore/log.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

/// The drag offset on one axis for a window that a drag restores from maximized: the cursor keeps
/// its distance from the nearer edge when it lay in a margin, else it is over the restored middle.
int RestoredOffset(int nMaximized, int nNormal, int nInWindow, int nGlobal) {
    // Take 1920 maximized and 800 normal, at the desktop's origin: the margin is 560. A cursor at
    // 100 gives offset 100, so the left edge stays at 0; at 960 it gives 400, the middle; at 1800
    // it gives 680, keeping 120 to the right edge.
    const int nMargin = nMaximized > nNormal ? (nMaximized - nNormal) / 2 : 0;
    if (nInWindow < nMargin)
        return nGlobal;
    if (nInWindow > nMaximized - nMargin)
        return nNormal + (nGlobal - nMaximized);
    return nNormal / 2 + (nGlobal - nInWindow);
}

} // namespace

CQVRWindow::CQVRWindow(QWidget* pParent) : QDialog(pParent) {
    ensurePolished();
    setAutoFillBackground(true);
    // Lets the desktop show through where the style paints nothing, as around rounded corners.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Status_Title"));
    setWindowFlags(StatusPanelWindowFlags(windowFlags()));

    m_pTitleLabel = new CQVRWindowTitleLabel(this);
    m_pTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    m_pCloseButton = new CQVRWindowCloseButton(this);
    // Enter belongs to the window's own buttons.
    m_pCloseButton->setAutoDefault(false);
    m_pDivider = new CQWindowTitleDivider(this);
    m_pDivider->setObjectName(QStringLiteral("Divider"));
    m_pContentWidget = new QWidget(this);
    m_pContentWidget->setObjectName(QStringLiteral("ContentWidget"));
    m_pContentWidget->setContentsMargins(0, 0, 0, 0);

    auto* pTitleRow = new QHBoxLayout;
    pTitleRow->addWidget(m_pTitleLabel);
    pTitleRow->addWidget(m_pCloseButton);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTitleRow);
    pLayout->addWidget(m_pDivider);
    pLayout->addWidget(m_pContentWidget);
    connect(m_pCloseButton, &QPushButton::clicked, this, &CQVRWindow::OnCloseButtonClicked);
}

void CQVRWindow::SetTitle(const QString& sTitle) {
    // The window manager's title and the drawn label are separate texts, so both are set.
    setWindowTitle(sTitle);
    m_pTitleLabel->setText(sTitle);
}

void CQVRWindow::SetTitleBarVisible(bool bVisible) {
    m_pTitleLabel->setVisible(bVisible);
    // This also brings back a close button that SetCloseButtonVisible hid; the last call wins.
    m_pCloseButton->setVisible(bVisible);
    m_pDivider->setVisible(bVisible);
}

void CQVRWindow::SetCloseButtonVisible(bool bVisible) {
    m_pCloseButton->setVisible(bVisible);
}

// Qt hides a visible window when its flags change, so a caller has to show it again.
void CQVRWindow::SetStaysOnTop(bool bOnTop) {
    // Only the one hint changes. Qt on X11 takes the customised-frame hint beside a minimize
    // button for a window that wants its title bar back, and drops the frameless hint for it.
    setWindowFlag(Qt::WindowStaysOnTopHint, bOnTop);
}

void CQVRWindow::OnCloseButtonClicked() {
    // QDialog turns closing a visible dialog into a rejection, which also ends a running exec().
    close();
}

void CQVRWindow::OnDesktopStylesheetHasChanged() {
    LogWithLevel(LogLevel_Detail, "CQVRWindow::OnDesktopStylesheetHasChanged\n");
    // Unpolishing first makes the style drop what it had applied, so that polishing starts afresh.
    style()->unpolish(qApp);
    style()->polish(qApp);
    update();
}

void CQVRWindow::mousePressEvent(QMouseEvent* pEvent) {
    if (isFullScreen() || pEvent->button() != Qt::LeftButton)
        return;
    // Measured from the frame's corner because move() places that corner. A press at 500 on a
    // window at 400 gives 100, so a cursor at 520 moves it to 420.
    m_dragOffset = pEvent->globalPosition().toPoint() - frameGeometry().topLeft();
    m_bDragging = true;
    pEvent->accept();
}

void CQVRWindow::mouseMoveEvent(QMouseEvent* pEvent) {
    if (!m_bDragging || !(pEvent->buttons() & Qt::LeftButton))
        return;
    const QPoint cursorGlobal = pEvent->globalPosition().toPoint();
    if (isMaximized())
        RestoreForDrag(pEvent->position().toPoint(), cursorGlobal);
    else
        move(cursorGlobal - m_dragOffset);
    pEvent->accept();
}

void CQVRWindow::RestoreForDrag(const QPoint& cursorInWindow, const QPoint& cursorGlobal) {
    // Both sizes are read before resize() changes the current one.
    const QSize maximized = size();
    const QSize normal = normalGeometry().size();
    if (maximized.width() > normal.width() || maximized.height() > normal.height()) {
        resize(normal);
        m_dragOffset = {
            RestoredOffset(maximized.width(), normal.width(), cursorInWindow.x(), cursorGlobal.x()),
            RestoredOffset(maximized.height(), normal.height(), cursorInWindow.y(),
                           cursorGlobal.y())};
    }
    // When the normal size is no smaller either way, the offset from the press still holds.
    setWindowState(Qt::WindowNoState);
}

void CQVRWindow::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (!m_bDragging)
        return;
    m_bDragging = false;
    pEvent->accept();
}

void CQVRWindow::keyPressEvent(QKeyEvent* pEvent) {
    if (pEvent->key() == Qt::Key_Escape && !m_bEscapeClosesWindow) {
        // QDialog would reject on Escape; ignoring the event passes it to the parent instead.
        pEvent->ignore();
        return;
    }
    QDialog::keyPressEvent(pEvent);
}

void CQVRWindow::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent gets its style-sheet background only by drawing
    // this primitive.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    style()->drawPrimitive(QStyle::PE_FrameWindow, &option, &painter, this);
}
