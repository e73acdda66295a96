#include "statuspanel/core/controllerstart.h"

#include "statuspanel/core/secondinstancereceiver.h"
#include "statuspanel/core/startupswitches.h"
#include "vrcore/log.h"

#include <QApplication>

void RunStatusPanelController(const CStartupSwitches&) {
    CQSecondInstanceReceiver receiver;
    if (!receiver.Start())
        LogInfo("[System] Second starts can not reach this instance\n");
    QApplication::exec();
}
