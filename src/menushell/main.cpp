#include "menushell/app/menushell.h"
#include "os/process.h"
#include "vrcore/asserthandler.h"
#include "vrcore/commandline.h"
#include "vrcore/crashreporting.h"

int main() {
    InitCrashReporting();
    InstallAssertHandler();
    InstallUnhandledExceptionFilter();
    CMenuShell menuShell(os::GetExecutablePath(), CCommandLine().GetArguments());
    return RunWithCrashHandler([&] { return menuShell.RealMain(); });
}
