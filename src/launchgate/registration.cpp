#include "launchgate/registration.h"

#include "vrcore/files.h"
#include "vrcore/linkhandler.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

bool IsThisRuntimeRegistered() {
    // A user without a registry runs whichever installation was started, so there is no other.
    return PathsEqual(GetRuntimeInstallPath(), PathRegistry_GetRuntimePath());
}

bool ResetRuntimeToThisInstall() {
    const std::string sRoot = GetRuntimeInstallPath();
    if (!FileExists(sRoot))
        return true;
    LogInfo("Reset Runtime based on Executable: %s\n", StripFilename(GetExecutablePath()).c_str());
    LogInfo("New Runtime: %s\n", sRoot.c_str());
    CPathRegistry registry;
    registry.Load();
    registry.SetRuntimePath(sRoot);
    return registry.Save();
}

void RegisterUrlProtocol() {
    static_cast<void>(RegisterLinkHandler(StripFilename(GetExecutablePath())));
}
