/*
 * Lets a test see which controller operations a command triggers, without any of them taking
 * effect. The slots turn their arguments into text and hand it to one recorder, which appends an
 * entry to a shared list. A test runs a command, drains the list and compares the strings. Slots
 * that return a bool take the answer from public fields, so a test has to set those before the
 * command runs. As a QObject with public slots, the class can be reached by slot name through Qt's
 * meta-object system as well as by direct call.
 */
#pragma once

#include <QObject>

#include <QString>
#include <QStringList>
#include <cstdint>

/// Stands in for the status app's controller: it records each operation that a command calls,
/// as "Name(argument,...)", and answers the questions that commands ask with what the test set.
class CQRecordingController : public QObject {
    Q_OBJECT
public:
    // Hands over what was recorded and leaves the list empty, so a take after each command holds
    // only the calls made since the take before it.
    QStringList TakeCalls() { return std::exchange(m_calls, {}); }

    // What ResetCompleteSetup returns; its call is recorded whichever answer is set.
    bool m_bResetCompleteSetupResult = false;
    bool m_bIsFirstSetupUIShownResult = false;
    // Shared by both slots that open base station links, so a test cannot give them different
    // answers within one command. Unlike the other two answers it starts as true.
    bool m_bOpenBaseStationLinkResult = true;

public slots:
    void OnStatusAction() { Record("OnStatusAction", QString()); }
    void OnShowLogDirectoryAction() { Record("OnShowLogDirectoryAction", QString()); }
    void OnLegacySettingsAction() { Record("OnLegacySettingsAction", QString()); }
    void OnBluetoothSettingsAction() { Record("OnBluetoothSettingsAction", QString()); }
    void OnBaseStationSettingsAction() { Record("OnBaseStationSettingsAction", QString()); }
    // The call is recorded before the answer is given, so a false answer leaves its entry too.
    bool OpenConfigureBaseStations() {
        Record("OpenConfigureBaseStations", QString());
        return m_bOpenBaseStationLinkResult;
    }
    bool OpenContinueBaseStationUpdate() {
        Record("OpenContinueBaseStationUpdate", QString());
        return m_bOpenBaseStationLinkResult;
    }
    void OnCreateSystemReportAction() { Record("OnCreateSystemReportAction", QString()); }
    void OpenSystemReportForAutoGeneration() {
        Record("OpenSystemReportForAutoGeneration", QString());
    }
    void OnSettingsAction() { Record("OnSettingsAction", QString()); }
    void OnDisplayFrameTimingAction() { Record("OnDisplayFrameTimingAction", QString()); }
    void OnShowKnockKnockAction() { Record("OnShowKnockKnockAction", QString()); }
    void RequestSystemShutdown() { Record("RequestSystemShutdown", QString()); }
    void OnPlaylistPlayerNext() { Record("OnPlaylistPlayerNext", QString()); }
    void OnPlaylistPlayerPause() { Record("OnPlaylistPlayerPause", QString()); }
    void OnPlaylistPlayerGotoFirst() { Record("OnPlaylistPlayerGotoFirst", QString()); }
    void OnRunPlaylistPlayerAction() { Record("OnRunPlaylistPlayerAction", QString()); }
    void ShowPlaylistPlayer(bool a0) { Record("ShowPlaylistPlayer", Text(a0)); }
    void OnCrashAction() { Record("OnCrashAction", QString()); }
    void OnStartLumetraAction() { Record("OnStartLumetraAction", QString()); }
    void OnStopLumetraAction() { Record("OnStopLumetraAction", QString()); }
    void OnSetAppContainerPermissions() { Record("OnSetAppContainerPermissions", QString()); }
    // The texts are joined by bare commas with no quoting: "/bin/run", "-x" and an empty string
    // give "RestartSystem(/bin/run,-x,)". An empty argument therefore still shows by its comma.
    void RestartSystem(const QString& a0, const QString& a1, const QString& a2) {
        Record("RestartSystem",
               Text(a0) + QLatin1Char(',') + Text(a1) + QLatin1Char(',') + Text(a2));
    }
    void RestartSelf() { Record("RestartSelf", QString()); }
    void OnReloadStylesheets() { Record("OnReloadStylesheets", QString()); }
    // The key "tool" with true is recorded as "LaunchApplicationByKey(tool,true)".
    void LaunchApplicationByKey(const QString& a0, bool a1) {
        Record("LaunchApplicationByKey", Text(a0) + QLatin1Char(',') + Text(a1));
    }
    void StartQuarnClient() { Record("StartQuarnClient", QString()); }
    void OnSetConfigDirectoryWithDialogAction() {
        Record("OnSetConfigDirectoryWithDialogAction", QString());
    }
    void OnSetLogDirectoryWithDialogAction() {
        Record("OnSetLogDirectoryWithDialogAction", QString());
    }
    void OnResetRuntimeBasedOnStatusPanelAndQuit() {
        Record("OnResetRuntimeBasedOnStatusPanelAndQuit", QString());
    }
    void ResetQtSettings() { Record("ResetQtSettings", QString()); }
    bool ResetCompleteSetup(bool a0) {
        Record("ResetCompleteSetup", Text(a0));
        return m_bResetCompleteSetupResult;
    }
    void OnResetCollisionBoundsSettings() { Record("OnResetCollisionBoundsSettings", QString()); }
    void OnResetCompositorBackgroundSettings() {
        Record("OnResetCompositorBackgroundSettings", QString());
    }
    void OnResetCameraSettings() { Record("OnResetCameraSettings", QString()); }
    void OnRemoveAllRelevantUSBDevices() { Record("OnRemoveAllRelevantUSBDevices", QString()); }
    void OnDisableEnhancedPowerManagement() {
        Record("OnDisableEnhancedPowerManagement", QString());
    }
    void IdentifyController(uint32_t a0) { Record("IdentifyController", Text(a0)); }
    void OnSetupCompleted() { Record("OnSetupCompleted", QString()); }
    void OnSetupRunRoomSetup() { Record("OnSetupRunRoomSetup", QString()); }
    // A question leaves an entry like any operation, so a command that asks it has
    // "IsFirstSetupUIShown()" among its calls.
    bool IsFirstSetupUIShown() {
        Record("IsFirstSetupUIShown", QString());
        return m_bIsFirstSetupUIShownResult;
    }
    void EmitSetupEnded() { Record("EmitSetupEnded", QString()); }
    void InitTrayAndStatusWindow() { Record("InitTrayAndStatusWindow", QString()); }
    void OnPairingWizardAction() { Record("OnPairingWizardAction", QString()); }
    void CalibrateControllerTrackpad(uint a0) { Record("CalibrateControllerTrackpad", Text(a0)); }
    void OnRebootHMDUserCanCancel() { Record("OnRebootHMDUserCanCancel", QString()); }
    void MakeCompositorFullscreen() { Record("MakeCompositorFullscreen", QString()); }
    void OnDoKnockKnockAction() { Record("OnDoKnockKnockAction", QString()); }
    void ChangeDirectMode(bool a0, bool a1) {
        Record("ChangeDirectMode", Text(a0) + QLatin1Char(',') + Text(a1));
    }
    void OnEnableSafeMode() { Record("OnEnableSafeMode", QString()); }
    void OnDisableSafeMode() { Record("OnDisableSafeMode", QString()); }
    void OnSwitchRefreshRate() { Record("OnSwitchRefreshRate", QString()); }
    void OnSetAsDefaultXrRuntime() { Record("OnSetAsDefaultXrRuntime", QString()); }
    void RefreshStatusWindowAlerts() { Record("RefreshStatusWindowAlerts", QString()); }

private:
    // The overload is picked by the argument's static type. Pass strings as QString: a plain char
    // pointer converts to bool before it converts to QString and would be recorded as "true". A
    // signed int does not compile, as bool and uint are equally good matches.
    static QString Text(const QString& s) { return s; }
    static QString Text(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString Text(uint un) { return QString::number(un); }
    // Builds the entry from the name, the joined arguments and the parentheses. Slots without
    // arguments pass a null QString, which adds nothing, so "RestartSelf" becomes "RestartSelf()".
    void Record(const char* pchName, const QString& sArguments) {
        m_calls.push_back(QString::fromLatin1(pchName) + QLatin1Char('(') + sArguments +
                          QLatin1Char(')'));
    }

    // Entries in call order, repeated calls included; only TakeCalls empties it.
    QStringList m_calls;
};
