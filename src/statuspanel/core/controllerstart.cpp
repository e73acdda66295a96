#include "statuspanel/core/controllerstart.h"

#include "os/termination.h"
#include "statuspanel/core/startupswitches.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "vrcore/log.h"

#include <QApplication>
#include <QTimer>

namespace {
constexpr int k_nTerminationCheckMs = 200;
} // namespace

void RunStatusPanelController(const CStartupSwitches& switches) {
    // SIGTERM, SIGINT and SIGHUP end the event loop as a quit of the user's session would, so
    // that the controller shuts down and the segment and the lock are given back.
    os::CatchTerminationRequests();
    QTimer terminationCheck;
    QObject::connect(&terminationCheck, &QTimer::timeout, [] {
        if (os::GetTerminationRequestCount() > 0) {
            LogInfo("[System] Quitting on a termination request\n");
            QApplication::quit();
        }
    });
    terminationCheck.start(k_nTerminationCheckMs);

    CQStatusPanelController* pController = CQStatusPanelController::Instance();
    pController->SetSystemState(LumetraSystemState_Off);
    pController->SetSystemState(switches.Has("-QuarnViveSetup") ? LumetraSystemState_Installing
                                                                : LumetraSystemState_Startup);
    QApplication::exec();
}
