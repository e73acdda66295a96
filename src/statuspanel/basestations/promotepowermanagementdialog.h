#pragma once

#include "statuspanel/kit/vrwindow.h"

class CQMessageBoxPushButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

/// Offers base-station power management while the system shuts down: one ticked check box, and
/// an exit button that counts down 16 seconds, after which the dialog closes by itself. Closing,
/// however it happens, reports the check box. Modal; deletes itself when closed.
class CQBaseStationPromotePM : public CQVRWindow {
    Q_OBJECT

public:
    explicit CQBaseStationPromotePM(QWidget* pParent = nullptr);

    QSize sizeHint() const override;

signals:
    void SIG_Closed(bool bEnablePowerManagement);

protected:
    void closeEvent(QCloseEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;

private slots:
    void OnIntervalTimeout();
    void OnExitClicked();

private:
    void UpdateButtonText();

    /// Seconds since start when the dialog was last shown.
    double m_flShowTime = 0;
    QVBoxLayout* m_pMainLayout;
    QLabel* m_pPictureLabel;
    QLabel* m_pExplanationLabel;
    QLabel* m_pSecondExplanationLabel;
    QCheckBox* m_pEnableCheckBox;
    CQMessageBoxPushButton* m_pExitButton;
};
