#pragma once

#include "statuspanel/kit/vrwindow.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QPixmap>

#include <memory>

/// Lets a person at the desk get the attention of the one in the headset: F1, anywhere on the
/// desktop while this window is shown, or its button, puts a notification in the headset.
class CQKnockKnockWindow : public CQVRWindow {
    Q_OBJECT
    Q_PROPERTY(QPixmap knockknock_pixmap READ GetKnockPixmap WRITE SetKnockPixmap)
    Q_PROPERTY(bool highDPI READ IsHighDpi)
public:
    explicit CQKnockKnockWindow(QWidget* pParent = nullptr);
    ~CQKnockKnockWindow() override;

    bool IsHighDpi() const;
    QPixmap GetKnockPixmap() const { return m_knockPixmap; }
    void SetKnockPixmap(const QPixmap& pixmap) { m_knockPixmap = pixmap; }
    /// Whether this window holds F1 now.
    bool HasHotKey() const { return m_bHotKeyGrabbed; }
    /// The picture that a knock sends, as the style sheet gave it when the window was built.
    const QImage& NotificationImage() const { return m_knockImage; }

public slots:
    void OnKnockKnockClicked();

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    class CHotKeyFilter;

    void Knock();
    void GrabHotKey();
    void ReleaseHotKey();

    QPixmap m_knockPixmap;
    QImage m_knockImage;
    std::unique_ptr<CHotKeyFilter> m_pHotKeyFilter;
    bool m_bHotKeyGrabbed = false;
};
