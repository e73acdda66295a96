#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"

#include <QEvent>
#include <QStyle>

#include <array>
#include <utility>

CQLumetraStatusButtonContainer::CQLumetraStatusButtonContainer(QWidget* pParent) : QFrame(pParent) {
    ensurePolished();
}

void CQLumetraStatusButtonContainer::AddButton(QWidget* pButton) {
    pButton->setParent(this);
    pButton->show();
    m_buttons.append(pButton);
    pButton->installEventFilter(this);
}

void CQLumetraStatusButtonContainer::ClearButtons() {
    for (QWidget* pButton : m_buttons) {
        pButton->removeEventFilter(this);
        pButton->setParent(nullptr);
        pButton->hide();
    }
    m_buttons.clear();
}

bool CQLumetraStatusButtonContainer::event(QEvent* pEvent) {
    // A child without a layout above it posts this when its size hint changes.
    if (pEvent->type() == QEvent::LayoutRequest)
        RequestLayout();
    return QFrame::event(pEvent);
}

bool CQLumetraStatusButtonContainer::eventFilter(QObject* pWatched, QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
        RequestLayout();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(pWatched, pEvent);
}

void CQLumetraStatusButtonContainer::RequestLayout() {
    // Many changes in one turn of the event loop make one layout.
    if (std::exchange(m_bLayoutRequested, true))
        return;
    QMetaObject::invokeMethod(this, &CQLumetraStatusButtonContainer::OnLayoutRequested,
                              Qt::QueuedConnection);
}

void CQLumetraStatusButtonContainer::OnLayoutRequested() {
    m_bLayoutRequested = false;
    const QSize before = size();
    const QList<QPoint> positions = [&] {
        QList<QPoint> all;
        for (const QWidget* pButton : m_buttons)
            all.append(pButton->pos());
        return all;
    }();
    UpdateLayout();
    // Our own layout resizes the buttons, which asks once more; that one changes nothing.
    bool bMoved = size() != before;
    for (qsizetype i = 0; i < m_buttons.size() && !bMoved; ++i)
        bMoved = m_buttons[i]->pos() != positions[i];
    if (bMoved)
        emit SIG_LayoutChanged();
}

void CQLumetraStatusButtonContainer::UpdateLayout() {
    // A placeholder that waits hidden for its device takes no column, so the row has no gaps.
    QList<QWidget*> shown;
    for (QWidget* pButton : m_buttons) {
        // A button is as large as the picture that it shows.
        if (const QSize hint = pButton->sizeHint(); hint.isValid())
            pButton->resize(hint);
        if (!pButton->isHidden())
            shown.append(pButton);
    }
    const QMargins margins = contentsMargins();
    std::array<int, k_nColumns> widths{};
    for (qsizetype i = 0; i < shown.size(); ++i) {
        int& nWidth = widths[i % k_nColumns];
        nWidth = std::max(nWidth, shown[i]->width() + m_nSpacerWidth);
    }
    std::array<int, k_nColumns> columnX{};
    columnX[0] = margins.left();
    int nTotalWidth = widths[0];
    for (int c = 1; c < k_nColumns; ++c) {
        columnX[c] = columnX[c - 1] + widths[c - 1];
        nTotalWidth += widths[c];
    }

    // The first row's y holds the top margin, which the height then counts a second time.
    int nRowY = margins.top();
    int nRowHeight = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int nColumn = static_cast<int>(i % k_nColumns);
        if (nColumn == 0 && i > 0) {
            nRowY += nRowHeight;
            nRowHeight = 0;
        }
        QWidget* pButton = shown[i];
        nRowHeight = std::max(nRowHeight, pButton->height());
        const int nOffset =
            static_cast<int>((widths[nColumn] - m_nSpacerWidth - pButton->width()) * 0.5);
        pButton->move(columnX[nColumn] + nOffset, nRowY);
    }
    resize(margins.left() + nTotalWidth + margins.right(),
           margins.top() + nRowY + nRowHeight + margins.bottom());
    updateGeometry();
}
