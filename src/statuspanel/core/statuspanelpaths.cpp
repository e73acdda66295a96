/*
 * Finds the app's folders at start and maps them to Qt search prefixes, so that other code can
 * name a file as "prefix:file". GetStatusPanelPaths must run first: it fills the struct that
 * RegisterSearchPaths reads. Within it the registry comes before the log and the log before the
 * folder search, whose results are logged.
 */
#include "statuspanel/core/statuspanelpaths.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/pathregistryrepair.h"
#include "vrcore/paths.h"
#include "vrcore/processlog.h"

#include <QDir>

#include <array>

namespace {

constexpr int64_t k_nLogSizeLimit = 131'072;
constexpr std::array k_contentPrefixes{"icons", "translations", "data", "stylesheets"};

void AddSearchPath(const char* pchPrefix, const std::string& sFolder) {
    QString sNative = QDir::toNativeSeparators(QString::fromStdString(sFolder));
    if (!sNative.endsWith(QDir::separator()))
        sNative += QDir::separator();
    QDir::addSearchPath(QString::fromLatin1(pchPrefix), sNative);
}

void LogFolder(const char* pchWhat, const std::string& sFolder) {
    LogInfo("%s Path: %s %s\n", pchWhat, sFolder.c_str(),
            !sFolder.empty() && IsDirectory(sFolder) ? "exists." : "not found.");
}

} // namespace

// The path itself is not tried, just the folders above it, nearest first. For "/opt/app/bin/panel"
// and "tools" it tests "/opt/app/bin/tools", "/opt/app/tools", "/opt/tools" and "/tools".
std::string FindAncestorSubfolder(const std::string& sPath, const std::string& sName) {
    // The walk goes on up to "/" itself, which StripFilename gives as an empty path.
    const auto parentOf = [](const std::string& sChild) {
        // For "/opt" the stripped parent is empty and becomes "/". A relative path has no such
        // last step and ends the loop with an empty parent.
        const std::string sParent = StripFilename(sChild);
        return sParent.empty() && sChild.starts_with('/') && sChild != "/" ? std::string("/")
                                                                           : sParent;
    };
    for (std::string sFolder = parentOf(sPath); !sFolder.empty(); sFolder = parentOf(sFolder)) {
        if (const std::string sCandidate = JoinPath(sFolder, sName); IsDirectory(sCandidate))
            return sCandidate;
        if (sFolder == "/")
            break;
    }
    return {};
}

bool GetStatusPanelPaths(StatusPanelPaths_t& paths) {
    // What the repair did goes into the log as it opens; only a failure that ends the start is
    // printed.
    std::vector<std::string> repairMessages;
    if (InitPathRegistry(&repairMessages) != vr::VRInitError_None) {
        GetProcessLog()->WriteQueuedMessages(repairMessages);
        return false;
    }
    GetProcessLog()->SetOwnsTerminal(true);
    if (GetProcessLog()->Init(true, nullptr, &repairMessages, true, k_nLogSizeLimit) !=
        vr::VRInitError_None)
        return false;
    if (!PathRegistry_GetPaths(&paths.sRuntime, &paths.sConfig, &paths.sLog))
        return false;
    paths.sTools = FindAncestorSubfolder(GetExecutablePath(), "tools");
    LogFolder("Tools", paths.sTools);
    // With tools at "/opt/app/tools" this gives "/opt/app/demo". A missing demo folder is logged
    // but does not fail the start.
    paths.sDemo =
        paths.sTools.empty() ? std::string{} : JoinPath(StripFilename(paths.sTools), "demo");
    LogFolder("Demo", paths.sDemo);
    return true;
}

void RegisterSearchPaths(const StatusPanelPaths_t& paths) {
    // The prefix is also the name of the subfolder under "content/statuspanel".
    for (const char* pchPrefix : k_contentPrefixes)
        AddSearchPath(pchPrefix, JoinPath4(paths.sRuntime, "content", "statuspanel", pchPrefix));
    AddSearchPath("tools", paths.sTools);
    AddSearchPath("demo", paths.sDemo);
    AddSearchPath("runtime", paths.sRuntime);
    AddSearchPath("config", paths.sConfig);
    AddSearchPath("log", paths.sLog);
}
