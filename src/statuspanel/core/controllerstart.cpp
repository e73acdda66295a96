#include "statuspanel/core/controllerstart.h"

#include "os/termination.h"
#include "statuspanel/core/secondinstancereceiver.h"
#include "statuspanel/core/startupswitches.h"
#include "vrcore/log.h"

#include <QApplication>
#include <QTimer>

namespace {
constexpr int k_nTerminationCheckMs = 200;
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
    QApplication::exec();
}
