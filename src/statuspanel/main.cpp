// statuspanel: the status app. One instance runs in each running system; a second start hands its
// command line ("statuspanel://..." links, ".vrmanifest" files, -launchurl) to it and ends.

#include "statuspanel/core/statuspanelmain.h"
#include "vrcore/asserthandler.h"
#include "vrcore/crashreporting.h"
#include "vrcore/singleinstancelock.h"
#include "vrcore/version.h"

#include <hidapi.h>

namespace {

/// Taken before main runs, and held until the process ends.
const CSingleInstanceLock g_instanceLock("StatusPanelInstanceGlobal");

} // namespace

int main(int argc, char** argv) {
    if (!g_instanceLock.IsOnlyInstance())
        return ForwardToRunningInstance(std::vector<std::string>(argv + 1, argv + argc));
    std::string sVersion;
    GetRuntimeVersionWithBuild(sVersion);
    InitCrashReporting();
    InstallAssertHandler();
    static_cast<void>(hid_init());
    const int nResult = RunWithCrashHandler([&] { return StatusPanelMain(argc, argv); });
    hid_exit();
    return nResult;
}
