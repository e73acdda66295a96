/*
 * Wraps a diagnostics widget in a one-cell grid and asks it for new frame timing on each timer
 * tick. The constructor starts the timer, and from then on the show and hide events start and stop
 * it, so a hidden graph is not refreshed.
 */
#include "statuspanel/window/statuswindow/perfgraphwidget.h"

#include "statuspanel/diagnostics/frametiming/diagnosticsinfo.h"

#include <QGridLayout>

CQLumetraStatusWindowPerfGraphWidget::CQLumetraStatusWindowPerfGraphWidget(QWidget* pParent)
    : QWidget(pParent), m_pInfo(new CQDiagnosticsInfo) {
    auto* pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setRowStretch(0, 1);
    pLayout->setColumnStretch(0, 1);
    m_pInfo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The info widget is created without a parent; adding it to this widget's layout makes it a
    // child, which is then deleted with it.
    pLayout->addWidget(m_pInfo, 0, 0);
    m_updateTimer.setInterval(k_nUpdateIntervalMs);
    m_updateTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_updateTimer, &QTimer::timeout, this,
            &CQLumetraStatusWindowPerfGraphWidget::OnUpdateTimerTimeout);
    m_updateTimer.start();
}

void CQLumetraStatusWindowPerfGraphWidget::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    // Starting a timer that already runs only begins its interval again, so the constructor's
    // start does no harm here.
    m_updateTimer.start();
}

void CQLumetraStatusWindowPerfGraphWidget::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    m_updateTimer.stop();
}

void CQLumetraStatusWindowPerfGraphWidget::OnUpdateTimerTimeout() {
    m_pInfo->UpdateFrameTiming();
}
