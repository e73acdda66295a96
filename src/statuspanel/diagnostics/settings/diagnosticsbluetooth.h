#pragma once

#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/diagnostics/settings/diagnosticsframe.h"

class CQDiagnosticsExplanationLabel;
class CQDiagnosticsPushButton;
class QCheckBox;
class QLabel;
class QMovie;

/// What the Bluetooth page is shown from: the radio controller's state and the user's setting.
struct BluetoothPageState_t {
    bool bRadioAvailable = false;
    bool bSettingsAvailable = false;
    bool bBluetoothEnabled = false;
    bool bRetryPending = false;
    EBluetoothControllerStatus eStatus = BluetoothControllerStatus_None;
};

/// Which parts of the page show, from that state alone.
struct BluetoothPageView_t {
    bool bServicesNotAvailable = false;
    bool bCheckBoxVisible = false;
    bool bCheckBoxEnabled = false;
    bool bExplanationEnabled = false;
    bool bBusy = false;
    bool bStatusVisible = false;
    bool bInstallVisible = false;
    bool bUpdateVisible = false;
    bool bRetryVisible = false;
};
BluetoothPageView_t ComputeBluetoothPageView(const BluetoothPageState_t& state);

/// The settings window's page that switches the base stations' radio link on and off, shows the
/// radio controller's state, and offers the driver's installation or update and a retry where the
/// state calls for one. It keeps nothing of the radio: each refresh reads the controller anew.
class CQDiagnosticsBluetooth : public CQDiagnosticsFrame {
    Q_OBJECT

public:
    CQDiagnosticsBluetooth();

    int GetFrameId() const override { return k_nBluetoothFrameId; }
    QString GetFrameName() const override;
    void OnFrameShown() override;

    void Refresh();
    /// Shows the page for that state; the status text and icon are the controller's for it.
    void ShowState(const BluetoothPageState_t& state);

    QString GetStatusText() const;
    bool IsStatusIconShown() const;

private slots:
    void OnUseBluetoothLinkCheckBoxClicked(bool bChecked);
    void OnActivationStateChangeCompleted();
    void OnDriverInstallClicked();
    void OnDriverInstallStarted();
    void OnDriverInstallDone(bool bSuccess);
    void OnRetryConnectionClicked();

private:
    bool m_bRadioAvailable = false;
    int m_nRetryPending = 0;

    QLabel* m_pNoServicesIcon;
    QLabel* m_pNoServicesLabel;
    QCheckBox* m_pUseBluetoothLink;
    CQDiagnosticsExplanationLabel* m_pUseBluetoothLinkInfo;
    QLabel* m_pLoadingLabel;
    QMovie* m_pLoadingMovie;
    QLabel* m_pStatusIcon;
    QLabel* m_pStatusLabel;
    CQDiagnosticsPushButton* m_pInstallButton;
    CQDiagnosticsExplanationLabel* m_pInstallDescription;
    CQDiagnosticsPushButton* m_pUpdateButton;
    CQDiagnosticsExplanationLabel* m_pUpdateDescription;
    CQDiagnosticsPushButton* m_pRetryButton;
};
