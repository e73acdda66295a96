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
        CQVRController::Instance()->Disconnect(true);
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
