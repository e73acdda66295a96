/*
 * Draws one channel as a round button and reports clicks on it. Select() and Deselect() set the
 * chosen and conflict flags and ask for a repaint, and paintEvent() turns those flags, the mouse
 * position and the list of users into pens and brushes. The users are fixed at construction, so
 * the colours show the channels as they were then. The widget knows nothing of its neighbours:
 * whoever receives SIG_Selected has to deselect the others.
 */
#include "statuspanel/basestations/windows/channelwidget.h"

#include "statuspanel/kit/appearance.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

int RoundedScaled(double flPixels) {
    return static_cast<int>(std::lround(flPixels * GetDpiScale()));
}

QPen MakePen(Qt::PenStyle eStyle, QColor color, double flWidth) {
    QPen pen(color);
    pen.setStyle(eStyle);
    pen.setWidth(RoundedScaled(flWidth));
    return pen;
}

QFont MakeFont(int nWeight) {
    QFont font(QStringLiteral("Arial"), 11);
    font.setWeight(static_cast<QFont::Weight>(nWeight));
    return font;
}

} // namespace

CQChannelWidget::CQChannelWidget(int nChannel, int nCurrentEntry, std::vector<int32_t> users,
                                 QWidget* pParent)
    : QWidget(pParent), m_inUseBrush(QColor(80, 80, 80)), m_conflictBrush(QColor(185, 25, 25)),
      m_normalPen(MakePen(Qt::SolidLine, QColor(210, 210, 210), 2)),
      m_hoverPen(MakePen(Qt::DotLine, QColor(255, 255, 255), 2)),
      m_selectedPen(MakePen(Qt::SolidLine, QColor(255, 255, 255), 5)),
      // Qt 6 weighs fonts from 100 to 900: 50 and 75 of the old scale are normal and bold.
      m_normalFont(MakeFont(QFont::Normal)), m_boldFont(MakeFont(QFont::Bold)),
      m_nChannel(nChannel), m_nCurrentEntry(nCurrentEntry), m_users(std::move(users)) {
    // Keeps mouse events that this widget ignores from travelling on to its parent.
    setAttribute(Qt::WA_NoMousePropagation);
    setFont(m_normalFont);
}

bool CQChannelWidget::IsInUseByOthers() const {
    // An entry is listed once per channel, so two users include at least one other station. For
    // current entry 3, users {3} give false, while {5} and {3, 5} give true.
    return m_users.size() >= 2 || (m_users.size() == 1 && m_users.front() != m_nCurrentEntry);
}

void CQChannelWidget::Select() {
    m_bSelected = true;
    m_bConflict = IsInUseByOthers();
    update();
}

void CQChannelWidget::Deselect() {
    m_bSelected = false;
    m_bConflict = false;
    update();
}

void CQChannelWidget::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (m_nChannel == 0)
        return;
    QWidget::mouseReleaseEvent(pEvent);
    // Qt sends the release to the widget that was pressed even when the mouse has left it, so
    // letting go outside cancels the click.
    if (!rect().contains(pEvent->position().toPoint()))
        return;
    // Selecting comes before the signal, because the receiver reads IsConflict(). The signal is
    // also sent when the channel was chosen already.
    if (!m_bSelected)
        Select();
    emit SIG_Selected(m_nChannel);
}

void CQChannelWidget::enterEvent(QEnterEvent* pEvent) {
    if (m_nChannel == 0)
        return;
    QWidget::enterEvent(pEvent);
    // The hover ring depends on underMouse(), so entering and leaving each need a repaint.
    update();
}

void CQChannelWidget::leaveEvent(QEvent* pEvent) {
    if (m_nChannel == 0)
        return;
    QWidget::leaveEvent(pEvent);
    update();
}

void CQChannelWidget::paintEvent(QPaintEvent* pEvent) {
    const QRect contents = contentsRect();
    if (!pEvent->rect().intersects(contents))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hover ring lies 2 unscaled pixels inside the edge and the button 6, which leaves room
    // between them for the thick pen.
    const int nOuter = RoundedScaled(2);
    const int nInner = RoundedScaled(6);
    const QRect outer = contents.adjusted(nOuter, nOuter, -nOuter, -nOuter);
    const QRect inner = contents.adjusted(nInner, nInner, -nInner, -nInner);

    if (m_nChannel != 0 && underMouse()) {
        painter.setPen(m_hoverPen);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(outer);
    }
    painter.setPen(m_bSelected ? m_selectedPen : m_normalPen);
    setFont(m_bSelected ? m_boldFont : m_normalFont);
    painter.setFont(font());
    // Tested first, because a channel in conflict is also in use by others and would otherwise be
    // painted grey.
    if (m_bConflict)
        painter.setBrush(m_conflictBrush);
    else if (IsInUseByOthers() || m_nChannel == 0)
        painter.setBrush(m_inUseBrush);
    else
        painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(inner);
    if (m_nChannel != 0)
        painter.drawText(inner, Qt::AlignCenter, QString::number(m_nChannel));
}
