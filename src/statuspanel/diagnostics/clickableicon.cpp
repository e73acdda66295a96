/*
 * The hover flag and the two pictures are the shared state; each change to either goes through
 * ShowPixmapForHover, which picks picture and cursor together.
 */
#include "statuspanel/diagnostics/clickableicon.h"

#include <QEnterEvent>
#include <QMouseEvent>

CQClickableIcon::CQClickableIcon(QWidget* pParent) : QLabel(pParent) {
    setAlignment(Qt::AlignCenter);
}

void CQClickableIcon::SetPixmaps(const QPixmap& normal, const QPixmap& hover) {
    m_normal = normal;
    m_hover = hover;
    ShowPixmapForHover();
}

void CQClickableIcon::enterEvent(QEnterEvent* pEvent) {
    QLabel::enterEvent(pEvent);
    m_bHovered = true;
    ShowPixmapForHover();
}

void CQClickableIcon::leaveEvent(QEvent* pEvent) {
    QLabel::leaveEvent(pEvent);
    m_bHovered = false;
    ShowPixmapForHover();
}

void CQClickableIcon::mouseReleaseEvent(QMouseEvent* pEvent) {
    QLabel::mouseReleaseEvent(pEvent);
    // Qt sends the release to the pressed widget even after the pointer has left it, so the
    // position is tested.
    if (!m_normal.isNull() && rect().contains(pEvent->position().toPoint()))
        emit SIG_Clicked(m_sContext);
}

void CQClickableIcon::ShowPixmapForHover() {
    // Without a hover picture, the normal one and the inherited cursor stay.
    const bool bHoverPicture = m_bHovered && !m_hover.isNull();
    setPixmap(bHoverPicture ? m_hover : m_normal);
    if (bHoverPicture)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
