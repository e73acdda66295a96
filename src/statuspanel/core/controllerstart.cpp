#include "statuspanel/core/controllerstart.h"

#include "os/termination.h"
#include "statuspanel/core/secondinstancereceiver.h"
#include "statuspanel/core/startupswitches.h"
#include "vrcore/log.h"
#include "vrcore/process.h"

#include <QApplication>
#include <QTimer>

namespace {
constexpr int k_nTerminationCheckMs = 200;
constexpr int k_nServerCheckMs = 1000;
} // namespace

void RunStatusPanelController(const CStartupSwitches&) {
    CQSecondInstanceReceiver receiver;
    if (!receiver.Start())
        LogInfo("[System] Second starts can not reach this instance\n");

    // SIGTERM, SIGINT and SIGHUP end the event loop, so that the segment and the lock are given
    // back on the way out.
    os::CatchTerminationRequests();
    QTimer terminationCheck;
    QObject::connect(&terminationCheck, &QTimer::timeout, [] {
        if (os::GetTerminationRequestCount() > 0) {
            LogInfo("[System] Quitting on a termination request\n");
            QApplication::quit();
        }
    });
    terminationCheck.start(k_nTerminationCheckMs);

    // Until it follows the runtime through its own connection, it ends with the server of its
    // system, so that one that an application started does not outlive that system.
    bool bSawServer = false;
    QTimer serverCheck;
    QObject::connect(&serverCheck, &QTimer::timeout, [&bSawServer] {
        const bool bServer = IsProcessRunningByName("trackhub");
        if (bSawServer && !bServer) {
            LogInfo("[System] Quitting, since the server of this system has ended\n");
            QApplication::quit();
        }
        bSawServer |= bServer;
    });
    serverCheck.start(k_nServerCheckMs);
    QApplication::exec();
}
