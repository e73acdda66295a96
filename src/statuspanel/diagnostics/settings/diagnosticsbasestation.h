#pragma once

#include "statuspanel/diagnostics/settings/diagnosticsframe.h"

class CQDiagnosticsExplanationLabel;
class CQDiagnosticsPushButton;
class QLabel;
class QMovie;
class QVBoxLayout;

/// The settings window's way into the base-station tools: power management, the first
/// generation's search, the second generation's channels and an interrupted update. Every tool
/// needs the radio connected; until it is, the page says so and leads to the Bluetooth page.
class CQDiagnosticsBaseStation : public CQDiagnosticsFrame {
    Q_OBJECT

public:
    CQDiagnosticsBaseStation();

    int GetFrameId() const override { return k_nBaseStationFrameId; }
    QString GetFrameName() const override;
    void OnFrameShown() override;

    void Refresh();

public slots:
    // The settings window's links call the first two by name, without a sender.
    void OnConfigureBaseStationsClicked();
    void OnContinueBaseStationUpdateClicked();

private slots:
    void OnBluetoothActivationStateChangeCompleted();
    void OnPowerManagementClicked();
    void OnScanForBaseStationsClicked();
    void OnOpenSettingsBluetoothClicked();

private:
    bool m_bHmdHasBaseStation20Features = false;
    bool m_bBaseStation20UpdateSupported = false;

    QVBoxLayout* m_pBusySection;
    QVBoxLayout* m_pBluetoothRequiredSection;
    QVBoxLayout* m_pPowerManagementSection;
    QVBoxLayout* m_pBaseStation10Section;
    QVBoxLayout* m_pBaseStation20Section;
    QMovie* m_pLoadingMovie;
    CQDiagnosticsPushButton* m_pConfigureButton = nullptr;
    CQDiagnosticsPushButton* m_pContinueUpdateButton = nullptr;
    CQDiagnosticsExplanationLabel* m_pContinueUpdateExplanation = nullptr;
};
