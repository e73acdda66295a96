#include "statuspanel/window/devicebuttons/lumetrastatusbuttoncontainer.h"

#include <QStyle>

#include <array>

CQLumetraStatusButtonContainer::CQLumetraStatusButtonContainer(QWidget* pParent) : QFrame(pParent) {
    ensurePolished();
}

void CQLumetraStatusButtonContainer::AddButton(QWidget* pButton) {
    pButton->setParent(this);
    pButton->show();
    m_buttons.append(pButton);
}

void CQLumetraStatusButtonContainer::ClearButtons() {
    for (QWidget* pButton : m_buttons) {
        pButton->setParent(nullptr);
        pButton->hide();
    }
    m_buttons.clear();
}

void CQLumetraStatusButtonContainer::UpdateLayout() {
    // A placeholder that waits hidden for its device takes no column, so the row has no gaps.
    QList<QWidget*> shown;
    for (QWidget* pButton : m_buttons) {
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
