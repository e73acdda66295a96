#include "statuspanel/window/statuswindowwidgets/basestatusentry.h"

#include <QMouseEvent>

CQVRBaseStatusEntry::CQVRBaseStatusEntry(QObject* pWindow, QWidget* pParent, Qt::WindowFlags flags)
    : QFrame(pParent, flags), m_pWindow(pWindow) {
    setContextMenuPolicy(Qt::CustomContextMenu);
    if (!pWindow)
        return;
    // By name: the owner is the status window, which this library's frames do not know.
    connect(this, SIGNAL(SIG_LeftMouseClicked()), pWindow, SLOT(RestoreWindow()));
    connect(this, SIGNAL(customContextMenuRequested(QPoint)), pWindow,
            SLOT(OnShowContextMenu(QPoint)));
}

void CQVRBaseStatusEntry::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton)
        emit SIG_LeftMouseClicked();
    else
        pEvent->ignore();
}
