/*
 * Stacks the live mirror and an idle picture in one grid cell and shows one of the two. Each
 * status change, each show and each change of the idle option runs OnSystemStatusChanged, which
 * passes the system state to the render thread and then picks the visible widget. The overlay
 * widget is handed through to the live view, which keeps it.
 */
#include "statuspanel/diagnostics/headsetview/headsetviewwidget.h"

#include "statuspanel/diagnostics/headsetview/aspectfillimagewidget.h"
#include "statuspanel/diagnostics/headsetview/headsetviewexwidget.h"
#include "statuspanel/diagnostics/headsetview/headsetviewgeometry.h"
#include "statuspanel/diagnostics/headsetview/headsetviewrenderthread.h"
#include "statuspanel/diagnostics/headsetview/headsetviewwindownotice.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "statuspanel/window/vrsystemstatus.h"
#include "tandril/tandril_api.h"

#include <QGridLayout>

namespace {

vr::EVRState GetSystemVRState() {
    return CQVRStatusController::Instance()->GetSystemStatus()->GetVRState();
}

} // namespace

CQHeadsetViewWidget::CQHeadsetViewWidget(QWidget* pParent) : QWidget(pParent) {
    auto* pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setRowStretch(0, 1);
    pLayout->setColumnStretch(0, 1);
    m_pLiveView = new CQHeadsetViewExWidget(this);
    m_pLiveView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pLayout->addWidget(m_pLiveView, 0, 0);
    m_pIdleImage = new CQAspectFillImageWidget(QPixmap("icons:vrview_idle.png"), this);
    m_pIdleImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pLayout->addWidget(m_pIdleImage, 0, 0);
    connect(CQVRStatusController::Instance()->GetSystemStatus(),
            &CQVRStatusObject::SIG_StatusChanged, this,
            &CQHeadsetViewWidget::OnSystemStatusChanged);
    // Runs last, because it uses both child widgets, and gives the render thread its first state
    // without waiting for a signal.
    OnSystemStatusChanged();
}

void CQHeadsetViewWidget::SetShowIdleImage(bool bShow) {
    m_bShowIdleImage = bShow;
    OnSystemStatusChanged();
}

QWidget* CQHeadsetViewWidget::GetOverlayWidget() {
    if (!m_pLiveView)
        return new QWidget(this);
    if (!m_pLiveView->GetOverlayWidget())
        m_pLiveView->SetOverlayWidget(new QWidget(m_pLiveView));
    return m_pLiveView->GetOverlayWidget();
}

void CQHeadsetViewWidget::SetOverlayWidget(QObject* pObject) {
    if (!m_pLiveView)
        return;
    m_pLiveView->SetOverlayWidget(qobject_cast<QWidget*>(pObject));
    // Only a notice has an opacity signal; other widgets are laid over the picture without this
    // connection.
    if (auto* pNotice = qobject_cast<CQLumetraHeadsetViewWindowNotice*>(pObject))
        connect(pNotice, &CQLumetraHeadsetViewWindowNotice::SIG_OpacityChanged, m_pLiveView,
                &CQHeadsetViewExWidget::OnOpacityChanged);
}

void CQHeadsetViewWidget::OnSystemStatusChanged() {
    const vr::EVRState eState = GetSystemVRState();
    m_pLiveView->GetRenderThread()->SetSystemState(eState);
    // With the idle option off the live view stays visible in every state, and the render thread
    // alone decides whether to paint. With it on, Standby with a paused compositor shows the idle
    // picture.
    const bool bIdle =
        m_bShowIdleImage && !ShouldPaintHeadsetView(eState, ReadPauseCompositorOnStandby());
    m_pIdleImage->setVisible(bIdle);
    m_pLiveView->setVisible(!bIdle);
}

void CQHeadsetViewWidget::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    // A change of the standby setting has no signal connected here, so it is read again on each
    // show.
    OnSystemStatusChanged();
}
