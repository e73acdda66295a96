/*
 * Turns mouse input on an entry into calls on its owner: a left press goes through the entry's own
 * signal, a right click through Qt's custom context menu request.
 */
#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"

#include <QMouseEvent>

CQVRBaseStatusEntry::CQVRBaseStatusEntry(IStatusEntryOwner* pWindow, QWidget* pParent,
                                         Qt::WindowFlags flags)
    : QFrame(pParent, flags), m_pWindow(pWindow) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    // Past this line the owner is not null; the lambdas keep the bare pointer, so it must outlive
    // the entry.
    if (!pWindow)
        return;
    connect(this, &CQVRBaseStatusEntry::SIG_LeftMouseClicked, this,
            [pWindow] { pWindow->RestoreWindow(); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this, pWindow](const QPoint& position) {
                // The request's position is relative to the entry, while the owner expects screen
                // coordinates.
                pWindow->ShowContextMenuAt(mapToGlobal(position));
            });
}

void CQVRBaseStatusEntry::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        emit SIG_LeftMouseClicked();
    else
        pEvent->ignore();
}
