/*
 * Carries requests from the windows to the controller singleton and hands back its answers,
 * holding no state of its own. Three calls do some work here: the headset reboot picks a fallback,
 * the ending of zombie processes rebuilds the start-up switches, and the permission for forced
 * firmware updates is worked out from three conditions. The others pass straight on.
 */
#include "statuspanel/core/statuspanelhostadapter.h"

#include "statuspanel/core/startupswitches.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/core/zombieprocesses.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "vrcore/version.h"

#include <QCoreApplication>

CStatusPanelHostAdapter& CStatusPanelHostAdapter::Instance() {
    static CStatusPanelHostAdapter s_host;
    return s_host;
}

QObject* CStatusPanelHostAdapter::GetSignalSource() {
    return CQStatusPanelController::Instance();
}

LumetraSystemState_t CStatusPanelHostAdapter::GetSystemState() const {
    return CQStatusPanelController::GetSystemState();
}

bool CStatusPanelHostAdapter::IsSystemPaused() const {
    return CQStatusPanelController::IsSystemPaused();
}

void CStatusPanelHostAdapter::SetSystemState(LumetraSystemState_t eNewState) {
    CQStatusPanelController::Instance()->SetSystemState(eNewState);
}

// Goes through the controller's stop slot instead of setting a state, so that stopping has one
// path.
void CStatusPanelHostAdapter::RequestPause() {
    CQStatusPanelController::Instance()->OnStopLumetraAction();
}

void CStatusPanelHostAdapter::RestartSystem() {
    CQStatusPanelController::Instance()->RestartSystem();
}

// Callers need not test CanRebootHeadset first: where it is false, the whole system restarts
// instead, with no override of executable, arguments or working directory.
void CStatusPanelHostAdapter::RebootHeadsetUserCanCancel() {
    CQStatusPanelController* pController = CQStatusPanelController::Instance();
    if (pController->CanRebootHeadset())
        pController->OnRebootHMDUserCanCancel();
    else
        pController->RestartSystem();
}

bool CStatusPanelHostAdapter::RequestSystemShutdownUserCanCancel() {
    return CQStatusPanelController::Instance()->RequestSystemShutdown_UserCanCancel();
}

void CStatusPanelHostAdapter::TerminateZombieProcesses() {
    std::vector<std::string> arguments;
    const QStringList all = QCoreApplication::arguments();
    // Index 0 is the program itself, so three entries give two switches. Needs a live application
    // object, since Qt supplies the list.
    for (qsizetype i = 1; i < all.size(); ++i)
        arguments.push_back(all[i].toStdString());
    ::TerminateZombieProcesses(CStartupSwitches(std::move(arguments)), true);
}

// One condition is enough. The variable counts as soon as it is set, even to an empty value or
// "0".
bool CStatusPanelHostAdapter::AllowsForcedFirmwareUpdates() const {
    return CQVRController::Instance()->IsQuarnBetaUniverse() || IsAlternateAppId() ||
           qEnvironmentVariableIsSet("LUMETRA_DEVELOPER_RUNTIME");
}

void CStatusPanelHostAdapter::SetPerfGraphVisible(bool bVisible, bool bPersist) {
    CQStatusPanelController::Instance()->SetPerfGraphVisible(bVisible, bPersist);
}

void CStatusPanelHostAdapter::SetHeadsetViewState(bool bVisible, int nDisplayMode, int nEyeMode,
                                                  bool bPersist) {
    CQStatusPanelController::Instance()->SetHeadsetViewState(bVisible, nDisplayMode, nEyeMode,
                                                             bPersist);
}

bool CStatusPanelHostAdapter::IsHeadsetViewVisible() const {
    return CQStatusPanelController::Instance()->IsHeadsetViewVisible();
}

int CStatusPanelHostAdapter::GetHeadsetViewDisplayMode() const {
    return CQStatusPanelController::Instance()->GetHeadsetViewDisplayMode();
}

int CStatusPanelHostAdapter::GetHeadsetViewEyeMode() const {
    return CQStatusPanelController::Instance()->GetHeadsetViewEyeMode();
}
