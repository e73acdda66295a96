/*
 * Lays a row of three buttons over the top right corner of a headset view that fills the whole
 * widget. The row is built inside the view's own overlay widget. Clicks and double clicks are only
 * passed on as signals; hiding, undocking and full screen are left to the receiver.
 */
#include "statuspanel/diagnostics/headsetview/statuswindowheadsetviewwidget.h"

#include "statuspanel/diagnostics/headsetview/headsetviewwidget.h"
#include "statuspanel/window/statuswindowwidgets/titlebarbuttons.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace {

template <typename Button, typename Signal>
void AddButton(QHBoxLayout& layout, QWidget* pParent, const QString& sToolTip,
               CQLumetraStatusWindowHeadsetViewWidget* pOwner, Signal signal) {
    auto* pButton = new Button(pParent);
    pButton->setToolTip(sToolTip);
    // Polished first, so that adjustSize works with the sizes from the style sheet.
    pButton->ensurePolished();
    pButton->adjustSize();
    // The click is connected straight to a signal of the owner, so no slot lies between.
    QObject::connect(pButton, &QPushButton::clicked, pOwner, signal);
    layout.addWidget(pButton);
}

} // namespace

bool CQLumetraHeadsetViewWidgetCloseButton::IsHighDpi() {
    return CQLumetraStatusMenuButton::IsHighDpi();
}

CQLumetraStatusWindowHeadsetViewWidget::CQLumetraStatusWindowHeadsetViewWidget(QWidget* pParent)
    : QWidget(pParent) {
    auto* pLayout = new QGridLayout(this);
    pLayout->setContentsMargins(0, 0, 0, 0);
    pLayout->setRowStretch(1, 1);
    pLayout->setColumnStretch(0, 1);

    m_pView = new CQHeadsetViewWidget(this);
    m_pView->SetShowIdleImage(true);
    m_pView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The view spans the whole 2 × 2 grid. The controls share its cell at row 0, column 1, and
    // since row 1 and column 0 take the spare space, they are pressed into the top right corner.
    pLayout->addWidget(m_pView, 0, 0, 2, 2);

    QWidget* pControls = m_pView->GetOverlayWidget();
    pControls->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    pLayout->addWidget(pControls, 0, 1);
    pControls->setContentsMargins(8, 6, 8, 6);
    // Adding the controls to this layout made them a sibling of the view, so they must be raised
    // to lie above it and receive the mouse.
    pControls->raise();
    auto* pButtons = new QHBoxLayout(pControls);
    pButtons->setContentsMargins(0, 0, 0, 0);
    pButtons->setAlignment(Qt::AlignTop);
    // The stretch comes before the buttons and pushes them to the right edge.
    pButtons->addStretch(1);
    using W = CQLumetraStatusWindowHeadsetViewWidget;
    AddButton<CQLumetraHeadsetViewWidgetCloseButton>(*pButtons, pControls,
                                                     tr("HeadsetView_HideButtonLabel"), this,
                                                     &W::SIG_CloseHeadsetViewClicked);
    AddButton<CQLumetraHeadsetViewWidgetUndockButton>(*pButtons, pControls,
                                                      tr("HeadsetView_UndockButtonLabel"), this,
                                                      &W::SIG_UndockHeadsetViewClicked);
    AddButton<CQLumetraHeadsetViewWidgetFullscreenButton>(
        *pButtons, pControls, tr("HeadsetView_FullscreenButtonLabel"), this,
        &W::SIG_FullscreenHeadsetViewClicked);
}

void CQLumetraStatusWindowHeadsetViewWidget::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    emit SIG_UndockHeadsetViewClicked();
    QWidget::mouseDoubleClickEvent(pEvent);
}
