#pragma once

#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"

namespace support {

/// A private system of which the test's process is the status app, with its status controller.
class StatusAppSystem : public StatusPanelSystem {
protected:
    void TearDown() override {
        CQVRStatusController::Instance()->Shutdown();
        CQVRController::Instance()->Shutdown(true);
    }

    /// The index of the device with that serial number among the first few; -1 for none.
    static int FindDevice(const char* pchSerial) {
        for (int nIndex = 0; nIndex < 8; ++nIndex) {
            if (CQVRStatusController::Instance()->GetStringProperty(
                    nIndex, vr::Prop_SerialNumber_String) == QLatin1String(pchSerial))
                return nIndex;
        }
        return -1;
    }

    /// Starts the status app's side: the connection, then the status checks.
    CQVRStatusController* StartStatus() {
        Application();
        EXPECT_TRUE(CQVRController::Instance()->Start({"statuspanel"}));
        CQVRStatusController* pStatus = CQVRStatusController::Instance();
        pStatus->Init();
        pStatus->StartStatusChecks();
        return pStatus;
    }
};

} // namespace support
