#pragma once

#include "tandril/overlayview.h"
#include "vrcommon/d3drenderer/irenderer.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

class CQLayerscope;

/// Shows the live texture of one overlay, lets the user pan and zoom it, and with mouse capture on
/// turns mouse actions over the picture into the overlay's own mouse events. The renderer presents
/// into this widget's own native window, which Qt never paints. GUI thread only.
class CQOverlayImage : public QWidget {
    Q_OBJECT

public:
    CQOverlayImage(CQLayerscope& viewer, QWidget* pParent);

    /// 0 shows none. The view of the overlay shown before is released first.
    void SetOverlay(vr::VROverlayHandle_t ulOverlay);
    vr::VROverlayHandle_t GetShownOverlay() const { return m_ulShown; }

    void SetBackgroundColor(const QColor& color);
    const QColor& GetBackgroundColor() const { return m_background; }
    void SetOpaque(bool bOpaque);
    void SetLinear(bool bLinear);
    void Shutdown();

    /// One refresh: takes a fresh view, and draws it.
    void OnOverlayRefreshTimeout();
    void OnRecenterOverlay();
    void OnRendererInitializationError();

protected:
    QPaintEngine* paintEngine() const override { return nullptr; }
    void showEvent(QShowEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void wheelEvent(QWheelEvent* pEvent) override;
    void leaveEvent(QEvent* pEvent) override;

private:
    void ReleaseView();
    void ResetPanAndZoom();
    void StopDragging();
    void ApplyPanAndZoom();
    void InitRenderer();
    /// Starts the renderer on this widget's window at its size, with the background and the
    /// opaque switch; false when it cannot.
    bool StartRenderer();
    void ForwardMouse(QMouseEvent& event);

    CQLayerscope& m_viewer;
    std::unique_ptr<IRenderer> m_pRenderer;
    QTimer m_refreshTimer;
    vr::IVROverlayView* m_pOverlayView = nullptr;
    vr::VROverlayHandle_t m_ulShown = 0;
    vr::OverlayView_t m_view{}; ///< Held while m_view.ulOverlay is not 0.
    bool m_bOpaque = false;
    bool m_bLinear = false;
    QSize m_lastSize{-1, -1};
    QPoint m_dragAnchor;
    bool m_bDragging = false;
    double m_dPanX = 0;
    double m_dPanY = 0;
    float m_flZoom = 1;
    QColor m_background{51, 51, 51, 255};
};
