/*
 * Draws a Qt widget into an OpenGL framebuffer and gives the texture to a VR overlay, while a
 * timer carries the overlay's events back to Qt. Initialize has to succeed first: it makes the
 * surface, the overlay and both timers, and the Resize at its end makes the framebuffer. From then
 * on scene changes pass through ScheduleRender to OnSceneChanged, which draws, compares and hands
 * over. In the other direction OnTimeoutPumpEvents drains the queue into HandleMainEvent, which
 * turns laser mouse input into scene events. All GL work borrows the controller's shared context,
 * made current on the bridge's own surface.
 */
#include "statuspanel/overlay/overlaybridge.h"

#include "statuspanel/runtime/vrcontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QTimer>
#include <QWidget>

using namespace vr;

namespace {

// Fifty polls a second, so a mouse event can wait up to about 20 ms before the scene sees it.
constexpr int k_nPumpIntervalMs = 20;

// Any button other than the right one counts as the left one.
Qt::MouseButton ToQtButton(EVRMouseButton eButton) {
    return eButton == VRMouseButton_Right ? Qt::RightButton : Qt::LeftButton;
}

QPoint Rounded(QPointF position) {
    return position.toPoint();
}

} // namespace

CQVROverlayBridge::CQVROverlayBridge() = default;

CQVROverlayBridge::~CQVROverlayBridge() {
    // The overlay goes first, so that it no longer refers to the texture when the framebuffer is
    // freed below.
    if (IVROverlay* pOverlay = VROverlay(); pOverlay && m_ulOverlay != k_ulOverlayHandleInvalid)
        pOverlay->DestroyOverlay(m_ulOverlay);
    // The scene owns the embedded widget, so the widget is deleted here as well.
    m_pScene.reset();
    // The framebuffer's objects belong to the shared context, which must be current to free them.
    QOpenGLContext* pContext = CQVRController::Instance()->GetOpenGLContext();
    if (m_pFramebuffer && pContext && m_pSurface && pContext->makeCurrent(m_pSurface.get())) {
        m_pFramebuffer.reset();
        pContext->doneCurrent();
    }
    // Does nothing after the branch above. The surface goes last because makeCurrent needs it.
    m_pFramebuffer.reset();
    m_pSurface.reset();
}

bool CQVROverlayBridge::Initialize(QObject* pSource, const char* pchKey, const char* pchName,
                                   int nKind, bool bDirectMode, IOverlayEventCallback* pCallback) {
    QOpenGLContext* pContext = CQVRController::Instance()->GetOpenGLContext();
    if (!pContext) {
        LogInfo("Unable to get shared openGL context when initializing overlay bridge\n");
        return false;
    }
    m_pSurface = std::make_unique<QOffscreenSurface>();
    m_pSurface->create();
    pContext->makeCurrent(m_pSurface.get());

    m_pSource = pSource;
    m_bDirectMode = bDirectMode;
    m_pRenderTimer = new QTimer(this);
    // Single shot with a zero interval: ScheduleRender starts it again for the next batch of
    // changes.
    m_pRenderTimer->setSingleShot(true);
    m_pRenderTimer->setInterval(0);
    connect(m_pRenderTimer, &QTimer::timeout, this, [this] { OnSceneChanged({}); });
    if (bDirectMode) {
        // A plain widget has no scene to follow and calls OnSceneChanged itself.
        if (auto* pScene = qobject_cast<QGraphicsScene*>(pSource))
            connect(pScene, &QGraphicsScene::changed, this, &CQVROverlayBridge::ScheduleRender);
    } else {
        m_pScene = std::make_unique<QGraphicsScene>();
        connect(m_pScene.get(), &QGraphicsScene::changed, this, &CQVROverlayBridge::ScheduleRender);
        // The scene takes ownership of the widget, which must have no parent of its own. Moving it
        // to 0, 0 first makes scene positions equal widget pixels, as the mouse forwarding
        // expects.
        if (QWidget* pWidget = SourceWidget()) {
            pWidget->move(0, 0);
            m_pScene->addWidget(pWidget);
        }
    }

    IVROverlay* pOverlay = VROverlay();
    // This value stays when nKind is neither of the two known kinds, so an unknown kind fails like
    // any other error.
    EVROverlayError eError = VROverlayError_InvalidParameter;
    if (!pOverlay)
        eError = VROverlayError_RequestFailed;
    else if (nKind == OverlayKind_Ordinary)
        eError = pOverlay->CreateOverlay(pchKey, pchName, &m_ulOverlay);
    else if (nKind == OverlayKind_Dashboard)
        eError = pOverlay->CreateDashboardOverlay(pchKey, pchName, &m_ulOverlay, &m_ulThumbnail);
    if (eError != VROverlayError_None) {
        LogInfo("Error when creating overlay %s (%s): %s\n", pchKey, pchName,
                pOverlay ? pOverlay->GetOverlayErrorNameFromEnum(eError) : "no overlay interface");
        return false;
    }

    // Reached only on success: a bridge that failed has no pump timer and no framebuffer, so it
    // polls nothing and draws nothing.
    m_pCallback = pCallback;
    m_pPumpTimer = new QTimer(this);
    m_pPumpTimer->setInterval(k_nPumpIntervalMs);
    connect(m_pPumpTimer, &QTimer::timeout, this, &CQVROverlayBridge::OnTimeoutPumpEvents);
    m_pPumpTimer->start();
    const QWidget* pWidget = SourceWidget();
    // A source that is not a widget has no size to offer, so it starts with a single pixel until
    // Resize is called.
    const QSize size = pWidget ? pWidget->rect().size() : QSize(1, 1);
    Resize(size.width(), size.height());
    return true;
}

// Replaces the framebuffer and does not draw into it; the next render fills it. When the context
// cannot be made current, the old size stays in force for both the picture and the mouse.
void CQVROverlayBridge::Resize(int nWidth, int nHeight) {
    QOpenGLContext* pContext = CQVRController::Instance()->GetOpenGLContext();
    if (!pContext || !m_pSurface || !pContext->makeCurrent(m_pSurface.get()))
        return;
    QOpenGLFramebufferObjectFormat format;
    format.setTextureTarget(GL_TEXTURE_2D);
    format.setInternalTextureFormat(GL_RGBA8);
    m_pFramebuffer = std::make_unique<QOpenGLFramebufferObject>(nWidth, nHeight, format);
    // The new texture has a new name and no content, so even an identical picture has to be handed
    // over again.
    m_lastSubmittedPicture = QImage();
    m_flMouseHeight = static_cast<float>(nHeight);
    if (IVROverlay* pOverlay = VROverlay()) {
        // With this scale the overlay reports the mouse in framebuffer pixels, so a 150 by 120
        // widget gets x up to 150 and y up to 120.
        const HmdVector2_t vScale{{static_cast<float>(nWidth), static_cast<float>(nHeight)}};
        pOverlay->SetOverlayMouseScale(m_ulOverlay, &vScale);
    }
}

void CQVROverlayBridge::ScheduleRender() {
    // A zero timer fires once the events already posted, layouts among them, have been handled.
    if (!m_pRenderTimer->isActive())
        m_pRenderTimer->start();
}

// Draws the whole picture each time, then reads it back and hands the texture over only if the
// pixels differ. It may be called directly as well as from the render timer, and it returns early
// when a piece it needs is absent.
void CQVROverlayBridge::OnSceneChanged(const QList<QRectF>& /*regions*/) {
    IVROverlay* pOverlay = VROverlay();
    if (!pOverlay)
        return;
    // A dashboard overlay can be on show through its thumbnail alone, so either handle being
    // visible is enough to draw.
    const bool bThumbnailVisible =
        m_ulThumbnail != k_ulOverlayHandleInvalid && pOverlay->IsOverlayVisible(m_ulThumbnail);
    if (!pOverlay->IsOverlayVisible(m_ulOverlay) && !bThumbnailVisible) {
        // What the overlay shows once visible again is drawn and handed over anew.
        m_lastSubmittedPicture = QImage();
        return;
    }
    QOpenGLContext* pContext = CQVRController::Instance()->GetOpenGLContext();
    if (!pContext || !m_pSurface || !m_pFramebuffer || !pContext->makeCurrent(m_pSurface.get()) ||
        !m_pFramebuffer->bind())
        return;

    QOpenGLFunctions* pGL = pContext->functions();
    pGL->glViewport(0, 0, m_pFramebuffer->width(), m_pFramebuffer->height());
    // Cleared to fully transparent, as otherwise the previous picture would show through the
    // translucent parts of the new one.
    pGL->glClearColor(0, 0, 0, 0);
    pGL->glClear(GL_COLOR_BUFFER_BIT);
    {
        // The inner block ends the painter before the device goes and before the pixels are read
        // back.
        QOpenGLPaintDevice device(m_pFramebuffer->size());
        QPainter painter(&device);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
        // Empty rectangles mean the whole scene onto the whole device. The aspect ratio is kept: a
        // 150 by 120 scene in a 300 by 120 framebuffer is drawn at scale 1, not stretched to
        // double width.
        if (m_pScene)
            m_pScene->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
        else if (QWidget* pWidget = SourceWidget())
            pWidget->render(&painter, QPoint(0, 0), QRegion(),
                            QWidget::DrawWindowBackground | QWidget::DrawChildren);
    }
    // Reading the pixels back waits for the painting, which must be done before the compositor
    // copies the texture.
    QImage picture = m_pFramebuffer->toImage(false);
    m_pFramebuffer->release();
    // The compositor draws its whole layer anew for each texture handed to it, so a picture that
    // came out as the last one did keeps the texture that it already has.
    if (picture == m_lastSubmittedPicture)
        return;

    if (const GLuint unTexture = m_pFramebuffer->texture()) {
        // The handle field carries the texture's GL name widened to pointer size; it is not an
        // address.
        const Texture_t texture{reinterpret_cast<void*>(uintptr_t{unTexture}), TextureType_OpenGL,
                                ColorSpace_Auto};
        const bool bInstalled =
            pOverlay->SetOverlayTexture(m_ulOverlay, &texture) == VROverlayError_None;
        // After a failed hand-over the stored picture is emptied, so the next render tries again
        // even if nothing has changed.
        m_lastSubmittedPicture = bInstalled ? std::move(picture) : QImage();
    }
}

void CQVROverlayBridge::OnTimeoutPumpEvents() {
    IVROverlay* pOverlay = VROverlay();
    if (!pOverlay || !m_pSource)
        return;
    // Both loops run until their queue is empty. Of the thumbnail's events only the one for being
    // shown matters; the others are taken off the queue and dropped.
    VREvent_t event{};
    while (pOverlay->PollNextOverlayEvent(m_ulOverlay, &event, sizeof(event)))
        HandleMainEvent(event);
    if (m_ulThumbnail == k_ulOverlayHandleInvalid)
        return;
    while (pOverlay->PollNextOverlayEvent(m_ulThumbnail, &event, sizeof(event)))
        if (event.eType == VREvent_OverlayShown)
            RepaintSource();
}

void CQVROverlayBridge::HandleMainEvent(const VREvent_t& event) {
    // Only a reference into the event's union; its fields are read solely in the mouse cases,
    // where they are valid.
    const MouseEventData_t& mouse = event.data.mouse;
    switch (event.eType) {
    case VREvent_MouseMove:
        if (m_pScene)
            SendMouseMove({mouse.x, m_flMouseHeight - mouse.y});
        return;
    case VREvent_MouseButtonDown:
    case VREvent_MouseButtonUp:
        if (m_pScene)
            SendMouseButton(event.eType == VREvent_MouseButtonDown, mouse.eButton);
        return;
    // Repainting marks the scene as changed, which leads to a render now that the overlay is
    // visible. This event does not reach the callback.
    case VREvent_OverlayShown:
        RepaintSource();
        return;
    default:
        if (m_pCallback)
            m_pCallback->OnOverlayEvent(event);
    }
}

// The position is in the scene's pixels, with the origin at the top left.
void CQVROverlayBridge::SendMouseMove(QPointF position) {
    const QWidget* pWidget = SourceWidget();
    // Still the position of the previous move; the member is updated only after the event has been
    // sent.
    const QPoint lastGlobal =
        pWidget ? pWidget->mapToGlobal(Rounded(m_lastMousePosition)) : Rounded(m_lastMousePosition);
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setWidget(nullptr);
    move.setPos(position);
    move.setScenePos(QPointF(Rounded(position)));
    move.setScreenPos(Rounded(position));
    move.setLastPos(m_lastMousePosition);
    move.setLastScenePos(QPointF(lastGlobal));
    move.setLastScreenPos(lastGlobal);
    move.setButtons(m_pressedButtons);
    move.setButton(Qt::NoButton);
    move.setModifiers(Qt::NoModifier);
    move.setAccepted(false);
    // Delivered before the call returns, so the event can live on the stack.
    QCoreApplication::sendEvent(m_pScene.get(), &move);
    m_lastMousePosition = position;
    // Renders at once instead of through the timer. A move that alters no pixel ends at the
    // picture comparison.
    OnSceneChanged({});
}

void CQVROverlayBridge::SendMouseButton(bool bDown, EVRMouseButton eButton) {
    // Updated before the event is built, because Qt expects the set of held buttons as it is after
    // the change: releasing left while right is held reports right alone.
    const Qt::MouseButton button = ToQtButton(eButton);
    if (bDown)
        m_pressedButtons |= button;
    else
        m_pressedButtons &= ~button;
    // The press lands where the last move left the mouse; the event's own position is not used.
    const QPointF position = m_lastMousePosition;
    const QPoint rounded = Rounded(position);
    QGraphicsSceneMouseEvent press(bDown ? QEvent::GraphicsSceneMousePress
                                         : QEvent::GraphicsSceneMouseRelease);
    press.setWidget(nullptr);
    press.setPos(position);
    press.setScenePos(QPointF(rounded));
    press.setScreenPos(rounded);
    press.setLastPos(position);
    press.setLastScenePos(QPointF(rounded));
    press.setLastScreenPos(rounded);
    // Only a press records where the button went down.
    if (bDown) {
        press.setButtonDownPos(button, position);
        press.setButtonDownScenePos(button, QPointF(rounded));
        press.setButtonDownScreenPos(button, rounded);
    }
    press.setButtons(m_pressedButtons);
    press.setButton(button);
    press.setModifiers(Qt::NoModifier);
    press.setAccepted(false);
    QCoreApplication::sendEvent(m_pScene.get(), &press);
}

void CQVROverlayBridge::RepaintSource() {
    if (QWidget* pWidget = SourceWidget())
        pWidget->repaint();
}

// Null when the source is absent or is not a widget, so callers have to check.
QWidget* CQVROverlayBridge::SourceWidget() const {
    return qobject_cast<QWidget*>(m_pSource);
}
