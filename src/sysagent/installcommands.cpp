#include "sysagent/installcommands.h"

#include "os/process.h"
#include "outside/servicemanager.h"
#include "sysagent/eventlog.h"
#include "sysagent/signedcopies.h"
#include "vrcommon/service/servicecontrol.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

constexpr int k_nFailed = 1;

/// Registers the program as the service, or points the registration at it. The supervisor lets
/// every user start and stop it.
bool InstallService(const std::string& sBinaryPath) {
    const auto manager = OpenServiceManager();
    if (!manager) {
        ReportLastError("OpenSCManager", manager.Error().Code());
        return false;
    }
    if (const os::CStatus installed = (*manager)->Install(k_szHelperServiceName, sBinaryPath);
        !installed) {
        ReportLastError("CreateService", installed.Error().Code());
        return false;
    }
    return true;
}

std::string Argument(int argc, char** argv, int nIndex) {
    return argc > nIndex ? StripTrailingSlashes(argv[nIndex]) : "";
}

} // namespace

int InstallCommand(int argc, char** argv) {
    std::string sServiceExecutable, sTemporaryExecutable;
    GetServicePaths(sServiceExecutable, sTemporaryExecutable);
    const std::string sRuntimeRoot =
        StripTrailingSlashes(MakeAbsolutePath("../..", StripFilename(os::GetExecutablePath())));
    // The staged copy finishes the work in its own process.
    if (IsRootOnlyFolder(sRuntimeRoot) &&
        StageServiceUpdate(sServiceExecutable, sTemporaryExecutable, sRuntimeRoot,
                           Argument(argc, argv, 2)))
        return 0;
    return InstallService(sServiceExecutable) ? 0 : k_nFailed;
}

int UpdateCommand(int argc, char** argv) {
    const std::string sRuntimeRoot = Argument(argc, argv, 2);
    const bool bUsable = !sRuntimeRoot.empty() && IsDirectory(sRuntimeRoot);
    ReportServiceEvent(FormatString("Updating[%d]: %s(%d)", argc, sRuntimeRoot.c_str(), bUsable),
                       ServiceEvent_Detail);
    if (!bUsable || !IsRootOnlyFolder(sRuntimeRoot))
        return k_nFailed;

    std::string sServiceExecutable, sTemporaryExecutable;
    GetServicePaths(sServiceExecutable, sTemporaryExecutable);
    // A service that will not stop is ended; the copy replaces its program either way.
    if (!StopService())
        ReportLastError("StopSysAgent", ECANCELED);
    if (!CopySignedFile(sTemporaryExecutable, sServiceExecutable) ||
        !InstallService(sServiceExecutable))
        return k_nFailed;
    const std::string sStorePath = Argument(argc, argv, 3);
    if (const vr::EVRInitError eError =
            StartHelperService(sRuntimeRoot.c_str(), sStorePath.c_str(), false)) {
        ReportLastError(FormatString("StartSysAgent (%d)", eError), ECHILD);
        return k_nFailed;
    }
    return 0;
}

int UninstallCommand() {
    const auto manager = OpenServiceManager();
    if (!manager) {
        ReportLastError("OpenSCManager", manager.Error().Code());
        return k_nFailed;
    }
    if (const os::CStatus opened = (*manager)->Open(k_szHelperServiceName); !opened) {
        ReportLastError("OpenService", opened.Error().Code());
        return k_nFailed;
    }
    // Without waiting: the service stops on its own time, and a stopped one refuses.
    static_cast<void>((*manager)->RequestStop(k_szHelperServiceName));
    int nExitCode = 0;
    if (const os::CStatus removed = (*manager)->Uninstall(k_szHelperServiceName); !removed) {
        ReportLastError("DeleteService", removed.Error().Code());
        nExitCode = k_nFailed;
    }
    std::string sCommon;
    if (BGetLumetraCommonPath(sCommon) && IsDirectory(sCommon) && !DeleteFolderFiles(sCommon))
        nExitCode = k_nFailed;
    return nExitCode;
}
