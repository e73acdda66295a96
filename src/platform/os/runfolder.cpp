#include "os/runfolder.h"

#include "os/hash.h"

#include <atomic>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr size_t k_unLongestFileStem = 200;

/// The user whose system the helper service serves; none in every other process.
constexpr uid_t k_unNoServedUser = static_cast<uid_t>(-1);
std::atomic<uid_t> g_unServedUser = k_unNoServedUser;

bool IsVariableSet(const char* pchName) {
    const char* pchValue = getenv(pchName);
    return pchValue && *pchValue;
}

std::string LocateRunFolder() {
    return ChooseRunFolder([](const char* pchName) {
        const char* pchValue = getenv(pchName);
        return std::string(pchValue ? pchValue : "");
    });
}

} // namespace

std::string ChooseRunFolder(const std::function<std::string(const char*)>& getVariable) {
    if (std::string sFolder = getVariable("LUMETRA_RUN_DIR"); !sFolder.empty())
        return sFolder;
    if (const std::string sFolder = getVariable("XDG_RUNTIME_DIR"); !sFolder.empty())
        return sFolder + "/lumetra";
    return "/dev/shm/lumetra-" + std::to_string(geteuid());
}

CResult<std::string> GetRunFolder() {
    std::string sFolder = LocateRunFolder();
    if (mkdir(sFolder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return CError::Last();

    // Anyone may make entries in /dev/shm, so neither a link nor a stranger's folder will do.
    struct stat status;
    if (lstat(sFolder.c_str(), &status) != 0)
        return CError::Last();
    if (!S_ISDIR(status.st_mode))
        return CError(ENOTDIR);
    // Root too: a folder that a stranger made would hand her the root's clients.
    if (status.st_uid != GetRunFolderUser())
        return CError(EACCES);
    // The served user's folder is hers to keep as she has it.
    if (status.st_uid == geteuid() && (status.st_mode & (S_IRWXG | S_IRWXO)) &&
        chmod(sFolder.c_str(), S_IRWXU) != 0)
        return CError::Last();
    return sFolder;
}

CResult<uid_t> ServeRunFolderOwner() {
    // The folder of this user's own, which the environment does not name, is never another's.
    if (!IsVariableSet("LUMETRA_RUN_DIR") && !IsVariableSet("XDG_RUNTIME_DIR"))
        return geteuid();
    struct stat status;
    if (lstat(LocateRunFolder().c_str(), &status) != 0)
        return CError::Last();
    if (!S_ISDIR(status.st_mode))
        return CError(ENOTDIR);
    g_unServedUser = status.st_uid;
    return status.st_uid;
}

uid_t GetRunFolderUser() {
    const uid_t unServed = g_unServedUser;
    return unServed == k_unNoServedUser ? geteuid() : unServed;
}

std::optional<uid_t> GetRunFolderOwner() {
    struct stat status;
    if (lstat(LocateRunFolder().c_str(), &status) != 0)
        return std::nullopt;
    return status.st_uid;
}

CResult<CRunFolderWatch> CRunFolderWatch::Start() {
    std::string sFolder = LocateRunFolder();
    struct stat status;
    if (lstat(sFolder.c_str(), &status) != 0)
        return CError::Last();
    return CRunFolderWatch(std::move(sFolder), status.st_dev, status.st_ino);
}

bool CRunFolderWatch::IsGone() const {
    struct stat status;
    if (lstat(m_sFolder.c_str(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return status.st_dev != m_device || status.st_ino != m_inode;
}

std::string RunFileName(std::string_view sName, std::string_view sExtension) {
    std::string sFile;
    for (const char ch : sName) {
        switch (ch) {
        case '/':
            sFile += "%2F";
            break;
        case '%':
            sFile += "%25";
            break;
        case '\0':
            sFile += "%00";
            break;
        default:
            sFile += ch;
        }
    }
    if (sFile.size() > k_unLongestFileStem) {
        sFile.resize(k_unLongestFileStem);
        sFile += "%%" + std::to_string(HashFnv1a(sName));
    }
    return sFile.append(sExtension);
}

} // namespace os
