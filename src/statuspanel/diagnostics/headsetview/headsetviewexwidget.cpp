#include "statuspanel/diagnostics/headsetview/headsetviewexwidget.h"

#include "statuspanel/diagnostics/headsetview/headsetviewrenderthread.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/statuspanelhost.h"

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

namespace {

Display* GetQtDisplay() {
    auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return pX11 ? pX11->display() : nullptr;
}

/// A plain window on the root, 1×1 until it is embedded, that selects no events: the pointer
/// and keys go on to the window that embeds it. Zero without an X11 display.
uint64_t CreateViewWindow() {
    Display* pDisplay = GetQtDisplay();
    if (!pDisplay)
        return 0;
    XSetWindowAttributes attributes{};
    attributes.event_mask = NoEventMask;
    attributes.background_pixel = BlackPixel(pDisplay, DefaultScreen(pDisplay));
    const Window window =
        XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, 1, 1, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XFlush(pDisplay);
    return window;
}

void DestroyViewWindow(uint64_t ulWindow) {
    if (Display* pDisplay = GetQtDisplay(); pDisplay && ulWindow) {
        XDestroyWindow(pDisplay, Window(ulWindow));
        XFlush(pDisplay);
    }
}

} // namespace

CQHeadsetViewExWidget::CQHeadsetViewExWidget(QWidget* pParent)
    : QWidget(pParent), m_ulWindow(CreateViewWindow()) {
    if (QWindow* pWindow = m_ulWindow ? QWindow::fromWinId(WId(m_ulWindow)) : nullptr) {
        // Qt gives a window whose flags it sets its own event mask, keys and buttons too, unless
        // the window is to be transparent for input: those would then stop at the view window,
        // which Qt does not know as its own, and be lost while the pointer lies over the picture.
        pWindow->setFlags(Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        QWidget* pContainer = QWidget::createWindowContainer(pWindow, this);
        pContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        auto* pLayout = new QHBoxLayout(this);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addWidget(pContainer);
    }

    m_pRenderThread = new CQHeadsetViewRenderThread(this, m_ulWindow);
    m_pRenderThread->InitRenderer();
    m_pRenderThread->SetPaused(true);
    m_pRenderThread->start(QThread::InheritPriority);

    connect(this, &CQHeadsetViewExWidget::SIG_RenderOverlay, this,
            &CQHeadsetViewExWidget::OnRenderOverlay, Qt::QueuedConnection);
    if (CQVRController* pController = CQVRController::Instance())
        connect(pController, &CQVRController::SIG_VRInitSuccess, this,
                &CQHeadsetViewExWidget::OnVRInitSuccess);
}

CQHeadsetViewExWidget::~CQHeadsetViewExWidget() {
    delete std::exchange(m_pRenderThread, nullptr);
    // The container and its foreign window go with the children; the X window is ours.
    const uint64_t ulWindow = m_ulWindow;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    DestroyViewWindow(ulWindow);
}

void CQHeadsetViewExWidget::SetOverlayWidget(QWidget* pWidget) {
    if (m_pOverlayWidget && m_pOverlayWidget != pWidget)
        delete m_pOverlayWidget.data();
    m_pOverlayWidget = pWidget;
    if (pWidget) {
        pWidget->installEventFilter(this);
        UpdateOverlayRect(pWidget->pos(), pWidget->size());
    }
}

void CQHeadsetViewExWidget::OnOpacityChanged(float flOpacity) {
    m_pRenderThread->SetOverlayOpacity(flOpacity);
}

void CQHeadsetViewExWidget::OnHeadsetViewEyeChanged() {
    m_pRenderThread->UpdateViewSize(width(), height());
}

void CQHeadsetViewExWidget::OnVRInitSuccess() {
    m_pRenderThread->UpdateViewSize(width(), height());
    m_pRenderThread->InitRenderer();
}

void CQHeadsetViewExWidget::showEvent(QShowEvent* pEvent) {
    QWidget::showEvent(pEvent);
    if (IStatusPanelHost* pHost = IStatusPanelHost::Get(); pHost && !m_eyeChanged)
        m_eyeChanged = connect(pHost->GetSignalSource(), SIGNAL(SIG_HeadsetViewEyeChanged()), this,
                               SLOT(OnHeadsetViewEyeChanged()));
    if (isVisible()) {
        m_pRenderThread->UpdateViewSize(width(), height());
        m_pRenderThread->SetPaused(false);
    }
}

void CQHeadsetViewExWidget::hideEvent(QHideEvent* pEvent) {
    QWidget::hideEvent(pEvent);
    disconnect(std::exchange(m_eyeChanged, {}));
    m_pRenderThread->SetPaused(true);
}

void CQHeadsetViewExWidget::resizeEvent(QResizeEvent* pEvent) {
    QWidget::resizeEvent(pEvent);
    m_pRenderThread->UpdateViewSize(pEvent->size().width(), pEvent->size().height());
}

void CQHeadsetViewExWidget::UpdateOverlayRect(const QPoint& position, const QSize& size) {
    // The overlay widget may lie in another parent than this widget: both share the window.
    QWidget* pParent = m_pOverlayWidget ? m_pOverlayWidget->parentWidget() : nullptr;
    const QPoint inView = pParent && pParent != this && pParent->window() == window()
                              ? mapFrom(pParent, position)
                              : position;
    m_pRenderThread->SetOverlayRect(inView.x(), inView.y(), size.width(), size.height());
}

bool CQHeadsetViewExWidget::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched != m_pOverlayWidget || m_bRenderingOverlay)
        return QWidget::eventFilter(pWatched, pEvent);
    switch (pEvent->type()) {
    case QEvent::Move:
        UpdateOverlayRect(static_cast<QMoveEvent*>(pEvent)->pos(), m_pOverlayWidget->size());
        break;
    case QEvent::Resize:
        UpdateOverlayRect(m_pOverlayWidget->pos(), static_cast<QResizeEvent*>(pEvent)->size());
        break;
    case QEvent::Paint:
        // The paint that our own switch of its effect asked for shows what we just rendered.
        if (!std::exchange(m_bEffectRepaintPending, false))
            emit SIG_RenderOverlay();
        // It lies under the native window anyway; while the view hides, it paints as usual.
        if (isVisible())
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(pWatched, pEvent);
}

void CQHeadsetViewExWidget::OnRenderOverlay() {
    QWidget* pOverlay = m_pOverlayWidget;
    if (!pOverlay || pOverlay->size().isEmpty())
        return;
    QImage image(pOverlay->size(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(0);
    {
        QPainter painter(&image);
        // The opacity is the renderer's to apply, not the painter's.
        QGraphicsEffect* pEffect = pOverlay->graphicsEffect();
        const bool bDisableEffect = pEffect && pEffect->isEnabled();
        if (bDisableEffect)
            pEffect->setEnabled(false);
        m_bRenderingOverlay = true;
        pOverlay->render(&painter, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
        m_bRenderingOverlay = false;
        if (bDisableEffect) {
            pEffect->setEnabled(true);
            m_bEffectRepaintPending = true;
        }
    }
    m_pRenderThread->SetOverlayImage(uint32_t(image.width()), uint32_t(image.height()),
                                     image.constBits());
}
