#pragma once

#include "tandril/events.h"
#include "tandril/handles.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>

class QGraphicsScene;
class QOffscreenSurface;
class QOpenGLFramebufferObject;
class QTimer;
class QWidget;

/// Hears the overlay events that the bridge does not handle itself.
class IOverlayEventCallback {
public:
    virtual void OnOverlayEvent(const vr::VREvent_t& event) = 0;

protected:
    ~IOverlayEventCallback() = default;
};

/// Shows a widget of the status app as an overlay in the headset. It renders the widget into a
/// framebuffer on the app's shared OpenGL context, hands the texture to the overlay whenever the
/// rendered picture differs from the one it last handed over while the overlay is visible, and
/// turns the laser mouse into scene mouse events. GUI thread only.
class CQVROverlayBridge : public QObject {
    Q_OBJECT

public:
    enum EOverlayKind { OverlayKind_Ordinary = 0, OverlayKind_Dashboard = 1 };

    CQVROverlayBridge();
    ~CQVROverlayBridge() override;

    /// In embedding mode the bridge puts the widget into a scene of its own and forwards the mouse
    /// to it; in direct mode the source's own `changed` signal, if any, drives the renders and the
    /// mouse is dropped. The callback may be null. False when there is no shared OpenGL context or
    /// the overlay cannot be made.
    bool Initialize(QObject* pSource, const char* pchKey, const char* pchName, int nKind,
                    bool bDirectMode, IOverlayEventCallback* pCallback);

    /// The framebuffer and the overlay's mouse units take the new size in pixels.
    void Resize(int nWidth, int nHeight);

    vr::VROverlayHandle_t GetOverlayHandle() const { return m_ulOverlay; }

public slots:
    /// Renders and uploads, unless neither overlay is visible. The regions are not used.
    void OnSceneChanged(const QList<QRectF>& regions);
    /// Every 20 ms: delivers the overlays' queued events.
    void OnTimeoutPumpEvents();

private:
    QWidget* SourceWidget() const;
    void HandleMainEvent(const vr::VREvent_t& event);
    void SendMouseMove(QPointF position);
    void SendMouseButton(bool bDown, vr::EVRMouseButton eButton);
    void RepaintSource();
    /// One render follows however many changes a turn of the event loop brings: a refresh that
    /// repaints a widget and then lays it out again hands the compositor one picture, not several.
    void ScheduleRender();

    vr::VROverlayHandle_t m_ulOverlay = vr::k_ulOverlayHandleInvalid;
    vr::VROverlayHandle_t m_ulThumbnail = vr::k_ulOverlayHandleInvalid;
    IOverlayEventCallback* m_pCallback = nullptr;
    QObject* m_pSource = nullptr;
    bool m_bDirectMode = false;
    std::unique_ptr<QGraphicsScene> m_pScene;
    std::unique_ptr<QOffscreenSurface> m_pSurface;
    std::unique_ptr<QOpenGLFramebufferObject> m_pFramebuffer;
    /// The pixels of the texture that the overlay shows; none until one is handed over.
    QImage m_lastSubmittedPicture;
    QTimer* m_pPumpTimer = nullptr;
    QTimer* m_pRenderTimer = nullptr;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    QPointF m_lastMousePosition{0, 0}; ///< In the scene's pixels, from the top left.
    /// The overlay's mouse counts from the bottom left in these units; the scene from the top.
    float m_flMouseHeight = 0;
};
