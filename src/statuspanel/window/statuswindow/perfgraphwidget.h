#pragma once

#include <QTimer>
#include <QWidget>

class CQDiagnosticsInfo;

/// The status window's performance graph: the frame-rate indicator with its summary, refreshed
/// about thirty times a second while it shows.
class CQLumetraStatusWindowPerfGraphWidget : public QWidget {
    Q_OBJECT

public:
    static constexpr int k_nUpdateIntervalMs = 33;

    explicit CQLumetraStatusWindowPerfGraphWidget(QWidget* pParent = nullptr);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private slots:
    void OnUpdateTimerTimeout();

private:
    QTimer m_updateTimer;
    CQDiagnosticsInfo* m_pInfo;
};
