/*
 * Fades a label in and out by animating its opacity effect, and reports each step through
 * SIG_OpacityChanged for whoever draws the label elsewhere. FadeIn starts the hide timer, whose
 * timeout calls FadeOut; StopFading cancels both the animation and the timer.
 */
#include "statuspanel/diagnostics/headsetview/headsetviewwindownotice.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int k_nFadeInMs = 350;
constexpr int k_nFadeOutMs = 2500;
constexpr int k_nShownMs = 3000;

} // namespace

CQLumetraHeadsetViewWindowNotice::CQLumetraHeadsetViewWindowNotice(QWidget* pParent)
    : QLabel(pParent, Qt::WindowFlags()) {
    // The style sheet has to be applied before adjustSize, which measures the text with the final
    // font.
    ensurePolished();
    setText(tr("HeadsetView_PressKeyToExit").arg(tr("Key_Escape_Abbreviation"), 0, QChar(' ')));
    adjustSize();
    m_pOpacityEffect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_pOpacityEffect);
    m_pAnimation = new QPropertyAnimation(m_pOpacityEffect, "opacity");
    connect(m_pAnimation, &QPropertyAnimation::valueChanged, this,
            &CQLumetraHeadsetViewWindowNotice::OnOpacityChanged);
    m_pHideTimer = new QTimer(this);
    m_pHideTimer->setSingleShot(true);
    connect(m_pHideTimer, &QTimer::timeout, this, [this] { FadeOut(true); });
    StopFading();
    SetOpacityNow(0);
}

CQLumetraHeadsetViewWindowNotice::~CQLumetraHeadsetViewWindowNotice() {
    // Deleted here, before the base class destroys the opacity effect it animates.
    delete m_pAnimation;
}

void CQLumetraHeadsetViewWindowNotice::SetOpacityNow(float flOpacity) {
    m_pOpacityEffect->setOpacity(flOpacity);
    // Emitted by hand, since OnOpacityChanged ignores changes made while no animation runs.
    emit SIG_OpacityChanged(flOpacity);
}

void CQLumetraHeadsetViewWindowNotice::StopFading() {
    m_pAnimation->stop();
    m_pHideTimer->stop();
}

void CQLumetraHeadsetViewWindowNotice::FadeIn(bool bAnimate) {
    m_pAnimation->stop();
    if (bAnimate) {
        m_pAnimation->setStartValue(0.0);
        m_pAnimation->setEndValue(1.0);
        m_pAnimation->setDuration(k_nFadeInMs);
        m_pAnimation->setEasingCurve(QEasingCurve::Linear);
        m_pAnimation->start();
    } else {
        SetOpacityNow(1);
    }
    // Counted from the start of the fade, so an animated notice is fully opaque for about 3000 -
    // 350 = 2650 ms. A repeated FadeIn restarts the count.
    m_pHideTimer->start(k_nShownMs);
}

void CQLumetraHeadsetViewWindowNotice::FadeOut(bool bAnimate) {
    StopFading();
    if (bAnimate) {
        m_pAnimation->setStartValue(1.0);
        m_pAnimation->setEndValue(0.0);
        m_pAnimation->setDuration(k_nFadeOutMs);
        // OutBack overshoots its end value, so the reported opacity dips below 0 before settling
        // there; receivers have to clamp it.
        m_pAnimation->setEasingCurve(QEasingCurve::OutBack);
        m_pAnimation->start();
    } else {
        SetOpacityNow(0);
    }
}

void CQLumetraHeadsetViewWindowNotice::OnOpacityChanged(const QVariant& value) {
    // Setting start and end values can make a stopped animation report a value too; the check
    // keeps those from flashing the notice.
    if (m_pAnimation->state() == QAbstractAnimation::Running)
        emit SIG_OpacityChanged(value.toFloat());
}
