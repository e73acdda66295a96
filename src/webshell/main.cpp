// webshell: the web helper, which shows the web interface's pages in the headset and on the
// desktop. Started by the client library for the system's programs.

#include "webshell/browser/webshellmain.h"

#include "tandril/tandril_api.h"
#include "vrcore/asserthandler.h"
#include "vrcore/crashreporting.h"
#include "vrcore/version.h"

#include <string>

int main(int argc, char** argv) {
    std::string sVersion;
    GetRuntimeVersionWithBuild(sVersion);
    InitCrashReporting();
    InstallAssertHandler();
    return RunWithCrashHandler([&] { return WebShellMain(argc, argv); });
}
