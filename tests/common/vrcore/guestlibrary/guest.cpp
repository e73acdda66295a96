#include "vrcore/assert.h"
#include "vrcore/asserthandler.h"
#include "vrcore/processlog.h"
#include "vrcore/threadwatchdog.h"

/// Does what the client library does inside an application, and leaves the watchdog running.
extern "C" [[gnu::visibility("default")]] void RunGuest() {
    GetProcessLog()->Init(true, "guest", nullptr, false, 0);
    InstallAssertHandler();
    {
        const CThreadWatchdogRegistration watched("Guest", 60);
        VR_ASSERT_FAILED("from the guest");
    }
    UninstallAssertHandler();
    GetProcessLog()->Shutdown();
}
