// uriproxy: what the desktop runs for "lumetra://" links. It starts one of the runtime's programs,
// or opens a page of the server's web interface, and says how that went only by its exit code.

#include "os/names.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/webinterfaceport.h"

#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int k_nFailure = -1;
constexpr std::string_view k_svScheme = "lumetra://";

struct ProgramLink_t {
    std::string_view svAction;
    const char* pchExecutable;
    std::string_view svArguments;
};

constexpr ProgramLink_t k_programLinks[] = {
    {"start/", "launchgate.exe", ""},
    {"trackhub/", "launchgate.exe", "-startupinfo trackhub"},
    {"layerscope/", "layerscope.exe", ""},
};

struct PageLink_t {
    std::string_view svAction;
    std::string_view svPage;
};

constexpr PageLink_t k_pageLinks[] = {
    {"webui/", "/lumetra/index.html"},
    {"webconsole/", "/console/index.html"},
};

/// A registry that lists no runtime names no installation; a program is never looked for
/// relative to whatever folder the desktop started this one in.
bool ListsNoRuntime() {
    if (!GetEnvironmentVariableAsString("VR_OVERRIDE").empty())
        return false;
    CPathRegistry registry;
    return FileExists(PathRegistry_GetFilePath()) && registry.Load() &&
           registry.GetRuntimePaths().empty();
}

std::optional<std::string> GetRuntimeBinPath(const char* pchExecutable) {
    std::string sRuntime;
    if (!PathRegistry_GetPaths(&sRuntime, nullptr, nullptr) || sRuntime.empty() || ListsNoRuntime())
        return std::nullopt;
    return os::MapPlatformName(JoinPath4(sRuntime, "bin", "win64", pchExecutable));
}

int StartProgram(const ProgramLink_t& link) {
    const std::optional<std::string> sPath = GetRuntimeBinPath(link.pchExecutable);
    if (!sPath || !FileExists(*sPath))
        return k_nFailure;
    return SpawnProcessWithArgString(*sPath, link.svArguments) ? 0 : k_nFailure;
}

/// Opens nothing where the runtime's settings cannot be read, and fails when another user's
/// program holds the web interface's port: the desktop's browser would show that program's page.
int OpenPage(const PageLink_t& link) {
    CSettingsManager settings;
    if (settings.Init() != vr::VRSettingsError_None)
        return 0;
    const uint16_t unPort = ReadWebInterfacePort(&settings);
    if (!IsWebInterfaceOurs(unPort))
        return k_nFailure;
    ShellOpen(MakeWebInterfaceOrigin(unPort) + std::string(link.svPage));
    return 0;
}

int HandleLink(std::string_view svLink) {
    if (!StringHasPrefix(svLink, k_svScheme))
        return k_nFailure;
    std::string sAction(svLink.substr(k_svScheme.size()));
    if (!sAction.ends_with('/'))
        sAction += '/';
    for (const ProgramLink_t& link : k_programLinks) {
        if (StringEqualsIgnoreCase(sAction, link.svAction))
            return StartProgram(link);
    }
    for (const PageLink_t& link : k_pageLinks) {
        if (StringEqualsIgnoreCase(sAction, link.svAction))
            return OpenPage(link);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return argc < 2 ? k_nFailure : HandleLink(argv[1]);
}
