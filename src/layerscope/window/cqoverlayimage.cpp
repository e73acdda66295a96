/*
 * Keeps one overlay's picture live: a 16 ms timer acquires the overlay's view again, hands it to
 * the renderer and draws a frame. Showing the widget starts the renderer, and the timer starts
 * only if that worked; Shutdown stops the timer before it lets go of the view and the renderer.
 * Drags and the wheel change one shared pan and zoom, which go to the renderer as a transform.
 * Other mouse events are mapped through the picture's rectangle to the overlay's own mouse
 * coordinates and posted to it.
 */
#include "layerscope/window/cqoverlayimage.h"

#include "layerscope/window/cqlayerscope.h"
#include "tandril/tandril_api.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace vr;

namespace {

constexpr int k_nRefreshMilliseconds = 16;
// Qt reports wheel angles in eighths of a degree, so a usual 15 degree notch gives 120.
constexpr int k_nWheelStep = 120;
constexpr float k_flZoomPerStep = 0.3f; ///< As a power of two.
constexpr float k_flMinZoom = 0.1f;
constexpr float k_flMaxZoom = 32.0f;

/// Texture types that a view may hold; the renderer takes shared handles only.
bool IsViewableTextureType(ETextureType eType) {
    return eType == TextureType_Vulkan || eType == TextureType_DXGISharedHandle;
}

/// The view's bounds are within the overlay's: the two compose.
VRTextureBounds_t ComposeBounds(const VRTextureBounds_t& outer, const VRTextureBounds_t& inner) {
    // With outer u from 0.5 to 1 and inner u from 0 to 0.5, the result runs from 0.5 to 0.75.
    // Flipped outer bounds give a negative extent, which carries the flip through.
    const float flWidth = outer.uMax - outer.uMin;
    const float flHeight = outer.vMax - outer.vMin;
    return {outer.uMin + flWidth * inner.uMin, outer.vMin + flHeight * inner.vMin,
            outer.uMin + flWidth * inner.uMax, outer.vMin + flHeight * inner.vMax};
}

} // namespace

CQOverlayImage::CQOverlayImage(CQLayerscope& viewer, QWidget* pParent)
    : QWidget(pParent), m_viewer(viewer), m_pRenderer(CreateD3DRenderer()) {
    // The renderer's swap chain presents into the window; Qt's own painting would overwrite it.
    setAttribute(Qt::WA_NativeWindow);
    // Goes together with the null paintEngine(), which tells Qt that it has nothing to paint with
    // here.
    setAttribute(Qt::WA_PaintOnScreen);
    m_pOverlayView =
        static_cast<IVROverlayView*>(VR_GetGenericInterface(IVROverlayView_Version, nullptr));
    // Without tracking, Qt sends move events only while a button is down, and the overlay would
    // get no hover movement.
    setMouseTracking(true);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_refreshTimer.setInterval(k_nRefreshMilliseconds);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CQOverlayImage::OnOverlayRefreshTimeout);
}

void CQOverlayImage::ReleaseView() {
    if (m_view.ulOverlay && m_pOverlayView)
        m_pOverlayView->ReleaseOverlayView(&m_view);
    // With the handle back at 0, a second call releases nothing.
    m_view = {};
}

void CQOverlayImage::SetOverlay(VROverlayHandle_t ulOverlay) {
    // The refresh timer passes the handle that is already shown and skips this block, so pan, zoom
    // and a running drag survive from tick to tick.
    if (ulOverlay != m_ulShown) {
        m_pRenderer->ClearTextureCache();
        StopDragging();
        ResetPanAndZoom();
        // The overlay shown before allows only a few viewers; this one lets go of it.
        ReleaseView();
    }
    if (ulOverlay == 0 || !m_pOverlayView) {
        ReleaseView();
        m_ulShown = 0;
        return;
    }
    // The handle is recorded even without permission, so each refresh asks again and the picture
    // can appear once viewing is permitted.
    if (!m_pOverlayView->IsViewingPermitted(ulOverlay)) {
        m_ulShown = ulOverlay;
        return;
    }
    const OverlayEntry_t* pEntry = m_viewer.FindEntry(ulOverlay);
    if (!pEntry)
        return;
    OverlayView_t view{};
    if (!m_pRenderer->IsInitialized() ||
        m_pOverlayView->AcquireOverlayView(ulOverlay, m_pRenderer->GetNativeDevice(), &view,
                                           sizeof(view)))
        return;
    view.bounds = ComposeBounds(pEntry->bounds, view.bounds);
    // The view is not in m_view yet, so ReleaseView would not find it and it must be given back
    // here.
    if (!IsViewableTextureType(view.texture.eType)) {
        m_pOverlayView->ReleaseOverlayView(&view);
        return;
    }
    m_ulShown = ulOverlay;
    m_view = view;
    m_pRenderer->SetOverlayView(&view);
}

void CQOverlayImage::SetBackgroundColor(const QColor& color) {
    // Kept as well as passed on, because StartRenderer applies it again after each restart.
    m_background = color;
    m_pRenderer->SetClearColor(color.red(), color.green(), color.blue());
}

void CQOverlayImage::SetOpaque(bool bOpaque) {
    m_bOpaque = bOpaque;
    m_pRenderer->SetOpaque(bOpaque);
}

void CQOverlayImage::SetLinear(bool bLinear) {
    m_bLinear = bLinear;
    m_pRenderer->SetLinear(bLinear);
}

void CQOverlayImage::Shutdown() {
    m_refreshTimer.stop();
    if (m_ulShown) {
        m_pRenderer->ClearTextureCache();
        StopDragging();
        ResetPanAndZoom();
        ReleaseView();
    }
    m_ulShown = 0;
    m_pRenderer->Shutdown();
}

void CQOverlayImage::OnOverlayRefreshTimeout() {
    // m_lastSize starts at -1 by -1, which no widget has, so the first tick takes the restart
    // branch.
    if (size() == m_lastSize) {
        if (m_ulShown)
            SetOverlay(m_ulShown);
    } else {
        m_lastSize = size();
        // SetOverlay(0) clears m_ulShown, so the handle is saved first. The view goes back while
        // the device it was acquired for still exists; only then is the renderer restarted and the
        // overlay taken again. Pan and zoom are reset on the way.
        const VROverlayHandle_t ulShown = m_ulShown;
        SetOverlay(0);
        m_pRenderer->Shutdown();
        StartRenderer();
        SetOverlay(ulShown);
    }
    m_pRenderer->Render();
}

void CQOverlayImage::OnRecenterOverlay() {
    StopDragging();
    ResetPanAndZoom();
}

void CQOverlayImage::OnRendererInitializationError() {
    QMessageBox::warning(this, tr("Layerscope"), "\nFailed to Initialize Rendering Device.\n",
                         QMessageBox::Ok);
}

bool CQOverlayImage::StartRenderer() {
    if (!m_pRenderer->Init(width(), height(), uint64_t(winId())))
        return false;
    SetBackgroundColor(m_background);
    m_pRenderer->SetOpaque(m_bOpaque);
    return true;
}

void CQOverlayImage::InitRenderer() {
    // A widget can be shown many times; later show events find the renderer running and change
    // nothing.
    if (m_pRenderer->IsInitialized())
        return;
    if (!StartRenderer()) {
        // Deferred to the event loop, so that the modal message box does not open inside the show
        // event.
        QTimer::singleShot(0, this, &CQOverlayImage::OnRendererInitializationError);
        return;
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    m_refreshTimer.start();
}

void CQOverlayImage::showEvent(QShowEvent*) {
    InitRenderer();
}

void CQOverlayImage::resizeEvent(QResizeEvent*) {
    // Covers the time until the next refresh, which sees the new size and restarts the renderer.
    m_pRenderer->Resize(width(), height());
}

void CQOverlayImage::paintEvent(QPaintEvent*) {
    // The next refresh presents a frame: at most 16 ms away.
}

void CQOverlayImage::ResetPanAndZoom() {
    m_dPanX = 0;
    m_dPanY = 0;
    m_flZoom = 1;
    ApplyPanAndZoom();
}

void CQOverlayImage::ApplyPanAndZoom() {
    m_pRenderer->SetTransform(float(m_dPanX), float(m_dPanY), m_flZoom);
}

void CQOverlayImage::StopDragging() {
    unsetCursor();
    m_bDragging = false;
}

void CQOverlayImage::mousePressEvent(QMouseEvent* pEvent) {
    // Shift must be the only modifier: Ctrl+Shift with the left button does not start a drag.
    const bool bDragButton =
        pEvent->button() == Qt::MiddleButton ||
        (pEvent->button() == Qt::LeftButton && pEvent->modifiers() == Qt::ShiftModifier);
    if (bDragButton && !m_bDragging) {
        m_dragAnchor = pEvent->globalPosition().toPoint();
        m_bDragging = true;
        setCursor(Qt::OpenHandCursor);
        return;
    }
    ForwardMouse(*pEvent);
}

void CQOverlayImage::mouseMoveEvent(QMouseEvent* pEvent) {
    if (!m_bDragging) {
        ForwardMouse(*pEvent);
        return;
    }
    if (!m_ulShown)
        return;
    setCursor(Qt::ClosedHandCursor);
    const QPoint global = pEvent->globalPosition().toPoint();
    m_dPanX += global.x() - m_dragAnchor.x();
    // Screen y grows downwards and pan y upwards, so dragging 10 pixels down lowers the pan by 10.
    m_dPanY -= global.y() - m_dragAnchor.y();
    // Moving the anchor along makes each event add only the distance since the last one.
    m_dragAnchor = global;
    ApplyPanAndZoom();
}

void CQOverlayImage::mouseReleaseEvent(QMouseEvent* pEvent) {
    // The release that ends a drag is not forwarded, as its press was not forwarded either.
    if (m_bDragging)
        StopDragging();
    else
        ForwardMouse(*pEvent);
}

void CQOverlayImage::leaveEvent(QEvent*) {
    if (m_bDragging)
        StopDragging();
}

void CQOverlayImage::wheelEvent(QWheelEvent* pEvent) {
    // Integer division: a delta below 120 gives 0 steps and is ignored, and the remainder is not
    // carried to the next event.
    const int nSteps = pEvent->angleDelta().y() / k_nWheelStep;
    if (m_bDragging || nSteps == 0)
        return;
    const float flOldZoom = m_flZoom;
    m_flZoom =
        std::clamp(flOldZoom * std::pow(2.0f, k_flZoomPerStep * nSteps), k_flMinZoom, k_flMaxZoom);
    // Taken from the clamped zoom, so at either limit the ratio is 0 and the pan stays put. One
    // step from zoom 1 gives about 1.23; with no pan and the pointer 100 pixels right of the
    // centre, pan x becomes about -23.
    const double dRatio = m_flZoom / flOldZoom - 1;
    const QPointF pointer = pEvent->position();
    // The point under the pointer stays in place.
    m_dPanX -= ((pointer.x() - width() / 2) - m_dPanX) * dRatio;
    m_dPanY -= ((height() / 2 - pointer.y()) - m_dPanY) * dRatio;
    ApplyPanAndZoom();
}

void CQOverlayImage::ForwardMouse(QMouseEvent& event) {
    // Clears the old read-out first, so each early return below leaves the status text empty.
    m_viewer.SetStatusText({});
    if (!m_viewer.IsMouseCaptureOn() || !m_ulShown || !m_pOverlayView)
        return;
    const QPointF local = mapFromGlobal(event.globalPosition());
    float flLeft = 0, flTop = 0, flWidth = 0, flHeight = 0;
    if (!m_pRenderer->GetImageRect(&flLeft, &flTop, &flWidth, &flHeight))
        return;
    const double u = (local.x() - flLeft) / flWidth;
    // Measured from the bottom edge of the picture, so v is 0 at the bottom and 1 at the top.
    const double v = ((flTop + flHeight) - local.y()) / flHeight;
    if (u < 0 || u > 1 || v < 0 || v > 1)
        return;
    const OverlayEntry_t* pEntry = m_viewer.FindEntry(m_ulShown);
    if (!pEntry)
        return;
    const VRTextureBounds_t& b = pEntry->bounds;
    // With u bounds from 0.5 to 1, a mouse scale of 1920 and u at 0.5, nX is 0.75 * 1920 = 1440.
    const int nX = static_cast<int>(((b.uMax - b.uMin) * u + b.uMin) * pEntry->vMouseScale.v[0]);
    const int nY = static_cast<int>(((b.vMax - b.vMin) * v + b.vMin) * pEntry->vMouseScale.v[1]);
    m_viewer.SetStatusText(QStringLiteral("Local: %1x%2 Mapped: %3x%4")
                               .arg(static_cast<int>(local.x()))
                               .arg(height() - static_cast<int>(local.y()))
                               .arg(nX)
                               .arg(nY));

    VREvent_t move{.eType = VREvent_MouseMove};
    move.data.mouse = {static_cast<float>(nX), static_cast<float>(nY), VRMouseButton_None, 0};
    // The move goes out before any button event, so the overlay knows the pointer's place when the
    // button arrives.
    m_pOverlayView->PostOverlayEvent(m_ulShown, &move, sizeof(move));

    const EVRMouseButton eButton = event.button() == Qt::LeftButton    ? VRMouseButton_Left
                                   : event.button() == Qt::RightButton ? VRMouseButton_Right
                                                                       : VRMouseButton_None;
    // Plain moves carry no button and end here.
    if (eButton == VRMouseButton_None)
        return;
    VREvent_t press = move;
    // Qt's buttons() already includes the button on its press and no longer includes it on its
    // release, which tells the two apart.
    press.eType =
        event.buttons().testFlag(event.button()) ? VREvent_MouseButtonDown : VREvent_MouseButtonUp;
    press.data.mouse.eButton = eButton;
    m_pOverlayView->PostOverlayEvent(m_ulShown, &press, sizeof(press));
}
