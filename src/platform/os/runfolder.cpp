#include "os/runfolder.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr size_t k_unLongestFileStem = 200;

uint64_t HashFnv1a(std::string_view sText) {
    uint64_t ulHash = 0xcbf29ce484222325;
    for (const unsigned char ch : sText)
        ulHash = (ulHash ^ ch) * 0x100000001b3;
    return ulHash;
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
    std::string sFolder = ChooseRunFolder([](const char* pchName) {
        const char* pchValue = getenv(pchName);
        return std::string(pchValue ? pchValue : "");
    });
    if (mkdir(sFolder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        return CError::Last();

    // Anyone may make entries in /dev/shm, so neither a link nor a stranger's folder will do.
    struct stat status;
    if (lstat(sFolder.c_str(), &status) != 0)
        return CError::Last();
    if (!S_ISDIR(status.st_mode))
        return CError(ENOTDIR);
    if (status.st_uid != geteuid())
        return CError(EACCES);
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) && chmod(sFolder.c_str(), S_IRWXU) != 0)
        return CError::Last();
    return sFolder;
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
