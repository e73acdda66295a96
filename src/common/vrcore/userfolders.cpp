/*
 * Checks that the run, config and log folders can be written, and turns the first failure into a
 * line of text and an exit error. ReportUserFolderProblem calls CheckUserFolders, which first asks
 * the os layer about the run folder, then walks a table whose rows pair a locator with the name,
 * variable and error to report. CheckFolder does the actual test by making the folder and a
 * short-lived file in it. CheckWritableFolder uses the same test for a folder that the caller
 * names.
 */
#include "vrcore/userfolders.h"

#include "os/files.h"
#include "os/runfolder.h"
#include "vrcore/environment.h"
#include "vrcore/pathregistry.h"
#include "vrcore/strings.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// A row holds a function instead of a path, so the table can be constexpr while the path is worked
// out at the time of the check.
struct UserFolder_t {
    const char* pchName;
    const char* pchVariable;
    vr::EVRInitError eError;
    std::string (*pfnLocate)();
};

std::string LocateRunFolder() {
    return os::ChooseRunFolder(
        [](const char* pchName) { return GetEnvironmentVariableAsString(pchName); });
}

/// The user's login name, else the number.
std::string NameUser(uid_t unUser) {
    passwd entry;
    passwd* pFound = nullptr;
    std::array<char, 4096> buffer;
    // A user without an entry gives 0 with a null pFound, so both are tested. A buffer that is too
    // small gives an error, and the bare number is used. The name lies in the local buffer and
    // must be formatted before returning.
    if (getpwuid_r(unUser, &entry, buffer.data(), buffer.size(), &pFound) == 0 && pFound)
        return FormatString("%s (%u)", pFound->pw_name, unUser);
    return std::to_string(unUser);
}

// The run folder is made by the os layer, which also refuses one that is not this user's.
std::optional<std::string> CheckRunFolder() {
    if (const auto folder = os::GetRunFolder(); !folder) {
        // EACCES alone does not prove a foreign owner, as a user's own folder can give it too.
        // Only with a known, different owner is the user named; the rest gets the general message
        // below.
        if (const auto owner = os::GetRunFolderOwner();
            folder.Error().Code() == EACCES && owner && *owner != os::GetRunFolderUser()) {
            return FormatString("Refusing the run folder %s: it belongs to the user %s. Make it a "
                                "folder of yours, or set LUMETRA_RUN_DIR to another one.",
                                LocateRunFolder().c_str(), NameUser(*owner).c_str());
        }
        return FormatString("Unable to use the run folder %s (%s): make it a folder of yours, or "
                            "set LUMETRA_RUN_DIR to another one.",
                            LocateRunFolder().c_str(), folder.Error().Text().c_str());
    }
    return std::nullopt;
}

// The run folder must stay first, since CheckUserFolders takes its error from index 0. The order
// also decides which problem is reported when several folders fail.
constexpr UserFolder_t k_userFolders[] = {
    {"run folder", "LUMETRA_RUN_DIR", vr::VRInitError_IPC_NamespaceUnavailable, LocateRunFolder},
    {"config folder", "VR_CONFIG_PATH", vr::VRInitError_Init_UserConfigDirectoryInvalid,
     PathRegistry_GetConfigPath},
    {"log folder", "VR_LOG_PATH", vr::VRInitError_Init_NoLogPath, PathRegistry_GetLogPath},
};

enum class EFolderKind { Shared, Private };

/// Errno of the attempt to make the folder and write a file there, or 0.
int TryWriting(const std::string& sFolder, EFolderKind eKind) {
    // Once the folder is missing, writing in it could only say so, not why it could not be made.
    const os::CStatus made = eKind == EFolderKind::Private ? os::CreatePrivateFolders(sFolder)
                                                           : os::CreateFolders(sFolder);
    if (!made)
        return made.Error().Code();
    // mkstemp replaces the six X's in place, so the string must be writable, and afterwards it
    // holds the name that unlink needs. The unique name lets several processes probe one folder at
    // once.
    std::string sProbe = sFolder + "/.writable-XXXXXX";
    const int nFile = mkstemp(sProbe.data());
    if (nFile < 0)
        return errno;
    close(nFile);
    unlink(sProbe.c_str());
    return 0;
}

std::optional<std::string> CheckFolder(const std::string& sFolder, const char* pchName,
                                       const char* pchRemedy, EFolderKind eKind) {
    if (sFolder.empty())
        return std::nullopt; // Where nothing names a folder, the caller has its own error.
    if (const int nError = TryWriting(sFolder, eKind)) {
        return FormatString("Unable to write to the %s %s (%s): make it writable, or %s.", pchName,
                            sFolder.c_str(), os::CError(nError).Text().c_str(), pchRemedy);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> CheckWritableFolder(const std::string& sFolder, const char* pchName,
                                               const char* pchRemedy) {
    return CheckFolder(sFolder, pchName, pchRemedy, EFolderKind::Shared);
}

std::optional<FolderProblem_t> CheckUserFolders() {
    // The os layer's check comes before the loop because it can tell whose folder it is. The loop
    // then probes the run folder once more, for writing.
    if (std::optional<std::string> sMessage = CheckRunFolder())
        return FolderProblem_t{k_userFolders[0].eError, std::move(*sMessage)};
    // What the user set and what the system logged is nobody else's to read.
    if (const auto registry = os::GetFileInfo(PathRegistry_GetFolder());
        registry && registry->bFolder)
        static_cast<void>(os::CreatePrivateFolders(PathRegistry_GetFolder()));
    // The first folder that fails ends the loop, so the ones after it are neither made nor probed.
    for (const UserFolder_t& folder : k_userFolders) {
        // For the log folder this gives "set VR_LOG_PATH to another one", which CheckFolder puts
        // after "make it writable, or".
        const std::string sRemedy = FormatString("set %s to another one", folder.pchVariable);
        if (auto sMessage = CheckFolder(folder.pfnLocate(), folder.pchName, sRemedy.c_str(),
                                        EFolderKind::Private))
            return FolderProblem_t{folder.eError, std::move(*sMessage)};
    }
    return std::nullopt;
}

std::optional<vr::EVRInitError> ReportUserFolderProblem(const char* pchProgram) {
    const std::optional<FolderProblem_t> problem = CheckUserFolders();
    if (!problem)
        return std::nullopt;
    std::fprintf(stderr, "%s: %s\n", pchProgram, problem->sMessage.c_str());
    return problem->eError;
}
