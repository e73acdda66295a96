#include "os/runfolder.h"

#include "os/hash.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr size_t k_unLongestFileStem = 200;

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
    // Root joins another user's system, as the helper service does, but leaves the folder as it is.
    if (status.st_uid != geteuid())
        return geteuid() == 0 ? CResult<std::string>(sFolder) : CError(EACCES);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) && chmod(sFolder.c_str(), S_IRWXU) != 0)
        return CError::Last();
    return sFolder;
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
