/*
 * Stores the last level and charging state, and at each paint picks the matching picture and lets
 * QLabel draw the percentage over it.
 */
#include "statuspanel/window/statuswindowwidgets/batterylabel.h"

#include <QPainter>

#include <cmath>

CQLumetraBatteryLabel::CQLumetraBatteryLabel(QWidget* pParent, bool bShowPercentage)
    : QLabel(pParent), m_bShowPercentage(bShowPercentage) {
    setAutoFillBackground(true);
    // The style sheet's font and margins must be in place before sizeHint measures with them, as
    // the size is fixed from it.
    ensurePolished();
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFixedSize(sizeHint());
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QSize CQLumetraBatteryLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics = fontMetrics();
    // Room is kept for the widest text, so the label need not grow between 5% and 100%.
    const int nPicture =
        m_bShowPercentage ? 35 + metrics.horizontalAdvance(QStringLiteral("100%")) : 21;
    return {margins.left() + margins.right() + nPicture, metrics.height()};
}

void CQLumetraBatteryLabel::SetBatteryLevel(float flLevel, bool bCharging) {
    m_flLevel = flLevel;
    m_bCharging = bCharging;
    // Truncated: a battery at 57.9% has not reached 58%.
    if (m_bShowPercentage)
        setText(QStringLiteral("%1%").arg(static_cast<int>(flLevel * 100)));
    update();
}

CQLumetraBatteryLabel::EPicture CQLumetraBatteryLabel::GetLevelPicture() const {
    const double flLevel = m_flLevel;
    // Charging is tested first, so an empty battery on charge shows the red charging picture.
    if (m_bCharging)
        return flLevel >= 0.15 ? Picture_Charging : Picture_ChargingRed;
    // NaN fails every comparison below and would otherwise end up as the fullest picture. Of the
    // other levels, 0.1 gives Low, 0.25 Battery1, 0.5 Battery2 and 0.95 Battery4.
    if (flLevel == 0 || std::isnan(flLevel))
        return Picture_Empty;
    if (flLevel < 0.15)
        return Picture_Low;
    if (flLevel < 0.3)
        return Picture_Battery1;
    if (flLevel < 0.6)
        return Picture_Battery2;
    if (flLevel < 0.9)
        return Picture_Battery3;
    return Picture_Battery4;
}

void CQLumetraBatteryLabel::paintEvent(QPaintEvent* pEvent) {
    {
        QPainter painter(this);
        const QMargins margins = contentsMargins();
        painter.drawPixmap(margins.left(), margins.top(), m_pictures[GetLevelPicture()]);
    }
    QLabel::paintEvent(pEvent);
}
