// sysagent: the privileged helper service. "/Install [store path]", "/Update <runtime root>
// [store path]" and "/Uninstall" manage it; anything else runs it, as the supervisor does.

#include "sysagent/eventlog.h"
#include "sysagent/installcommands.h"
#include "sysagent/servicerun.h"
#include "sysagent/signedcopies.h"
#include "vrcore/logdispatcher.h"

#include <string_view>

int main(int argc, char** argv) {
    // Every line of the process goes to the event log, for as long as it runs.
    CLogListenerRegistration logListener;
    logListener.SetCallback(
        [](ELogLevel eLevel, const char* pchLine, void*) { LogToEventLog(eLevel, pchLine); });

    std::string sServiceExecutable, sTemporaryExecutable;
    if (!GetServicePaths(sServiceExecutable, sTemporaryExecutable)) {
        ReportLastError("Unable to get service paths.");
        return -1;
    }
    const std::string_view svCommand = argc > 1 ? argv[1] : "";
    if (svCommand == "/Install")
        return InstallCommand(argc, argv);
    if (svCommand == "/Update")
        return UpdateCommand(argc, argv);
    if (svCommand == "/Uninstall")
        return UninstallCommand();
    ServiceMain(argc, argv);
    return 0;
}
