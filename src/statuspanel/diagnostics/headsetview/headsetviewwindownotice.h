#pragma once

#include <QLabel>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

/// The line that says which key leaves full screen. It is drawn over the headset picture by the
/// render thread, which takes its opacity from SIG_OpacityChanged: it fades in over 350 ms, stays
/// for 3 s after the fade began, and fades out over 2.5 s.
class CQLumetraHeadsetViewWindowNotice : public QLabel {
    Q_OBJECT

public:
    explicit CQLumetraHeadsetViewWindowNotice(QWidget* pParent);
    ~CQLumetraHeadsetViewWindowNotice() override;

    /// At once, without animation; announced as SIG_OpacityChanged.
    void SetOpacityNow(float flOpacity);
    void StopFading();

signals:
    void SIG_OpacityChanged(float flOpacity);

public slots:
    void FadeIn(bool bAnimate);
    void FadeOut(bool bAnimate);
    void OnOpacityChanged(const QVariant& value);

private:
    QGraphicsOpacityEffect* m_pOpacityEffect;
    QPropertyAnimation* m_pAnimation; ///< Without a parent; deleted with the notice.
    QTimer* m_pHideTimer;
};
