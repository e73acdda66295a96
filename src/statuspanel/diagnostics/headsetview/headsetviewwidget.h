#pragma once

#include <QWidget>

class CQAspectFillImageWidget;
class CQHeadsetViewExWidget;

/// The headset view that windows place in their layouts: the live mirror, and over it an idle
/// picture that, where asked for, takes its place while the system gives no picture.
class CQHeadsetViewWidget : public QWidget {
    Q_OBJECT

public:
    explicit CQHeadsetViewWidget(QWidget* pParent);

    void SetShowIdleImage(bool bShow);
    /// The widget that lies over the picture, made on first use; its paints go over the mirror.
    QWidget* GetOverlayWidget();
    /// Takes the widget as the one over the picture, deleting the previous one. A notice of the
    /// headset view window also gives its opacity.
    void SetOverlayWidget(QObject* pObject);

    CQHeadsetViewExWidget* GetLiveView() const { return m_pLiveView; }

public slots:
    void OnSystemStatusChanged();

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    CQHeadsetViewExWidget* m_pLiveView;
    CQAspectFillImageWidget* m_pIdleImage;
    bool m_bShowIdleImage = false;
};
