// The status app's controller in the test's process, on a system of the test's own: it brings the
// system up, and its quit is carried out by the runtime, which quits every process of the system.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "support/logcapture.h"
#include "vrcore/process.h"

#include <QTimer>

namespace {

using namespace support;

class ControllerQuit : public StatusPanelSystem {
protected:
    const CLogCapture m_log;
};

TEST_F(ControllerQuit, AQuitFromTheMenuEndsTheSystemAndThenTheApplication) {
    QApplication& application = Application();
    CQStatusPanelController* pController = CQStatusPanelController::Instance();
    pController->SetSystemState(LumetraSystemState_Off);
    pController->SetSystemState(LumetraSystemState_Startup);
    ASSERT_TRUE(WaitWithEvents([] {
        return CQStatusPanelController::GetSystemState() == LumetraSystemState_Ready;
    })) << m_log.Text();
    ASSERT_TRUE(IsProcessRunningByName("trackhub"));

    QTimer::singleShot(0, pController, &CQStatusPanelController::OnQuitAction);
    // Only the runtime's quit event ends the loop; this is the deadline.
    QTimer::singleShot(60000, &application, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(application.exec(), 0) << m_log.Text();

    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_Ready' to "
                               "'LumetraSystemState_ShutdownRequested'."));
    EXPECT_TRUE(m_log.Contains("[System] Quit gracefully: Waiting for process quitting..."));
    EXPECT_FALSE(m_log.Contains("force quit now")) << "the runtime took the request";
    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_ShutdownRequested' "
                               "to 'LumetraSystemState_Shutdown'."))
        << "the application's quit shut the controller down";
    EXPECT_TRUE(WaitFor([] { return !IsProcessRunningByName("trackhub"); }))
        << "the server outlived the quit";
}

} // namespace
