#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

class CQHeadsetViewRenderThread;
class QWindow;

/// The live mirror: a native X11 child window that the render thread presents into, embedded in
/// this widget. The window selects no events, so the pointer and keys reach the Qt windows around
/// it. A widget lying over the picture (the overlay widget) never paints on the desktop: its
/// paints are rendered into an image that the thread draws over the mirror with an opacity.
class CQHeadsetViewExWidget : public QWidget {
    Q_OBJECT

public:
    explicit CQHeadsetViewExWidget(QWidget* pParent);
    ~CQHeadsetViewExWidget() override;

    QWidget* GetOverlayWidget() const { return m_pOverlayWidget; }
    /// Takes the widget (deleting the previous one) and watches its moves, sizes and paints.
    void SetOverlayWidget(QWidget* pWidget);

    CQHeadsetViewRenderThread* GetRenderThread() const { return m_pRenderThread; }

signals:
    void SIG_RenderOverlay();

public slots:
    void OnHeadsetViewEyeChanged();
    void OnRenderOverlay();
    void OnVRInitSuccess();
    void OnOpacityChanged(float flOpacity);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;

private:
    /// The overlay widget's rectangle in this widget's pixels.
    void UpdateOverlayRect(const QPoint& position, const QSize& size);

    uint64_t m_ulWindow = 0;
    CQHeadsetViewRenderThread* m_pRenderThread = nullptr;
    QPointer<QWidget> m_pOverlayWidget;
    bool m_bRenderingOverlay = false;
    /// Switching the overlay widget's effect off and on asks for one more paint of it.
    bool m_bEffectRepaintPending = false;
    QMetaObject::Connection m_eyeChanged;
};
