#include "tethra/driver_tethra/session/trldriverfiles.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "os/filedescriptor.h"
#include "os/files.h"
#include "os/folders.h"
#include "tandril/resources.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string TRLGetResourceFullPath(vr::IVRResources* pResources, const std::string& sResource) {
    if (!pResources)
        return {};
    std::vector<char> path(4096);
    const uint32_t unLength = pResources->GetResourceFullPath(sResource.c_str(), "", path.data(),
                                                              static_cast<uint32_t>(path.size()));
    return unLength > 0 && unLength <= path.size() ? std::string(path.data()) : std::string();
}

std::string TRLGetDiagnosticsFolder() {
    const std::string sFolder = os::GetStateFolder() + "/lumetra/tethra";
    std::error_code error;
    std::filesystem::create_directories(sFolder, error);
    return sFolder;
}

std::string TRLGetLocalTimeFileStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%F-%H-%M-%S", &local);
    return stamp.data();
}

double TRLGetFileWriteTime(const std::string& sPath) {
    // Only the file's times are wanted: opening it would wait on a FIFO.
    struct stat status {};
    if (stat(sPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        access(sPath.c_str(), R_OK) != 0)
        return -1;
    const uint64_t ulNanoseconds = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                                   static_cast<uint64_t>(status.st_mtim.tv_nsec);
    // The sum of the two halves, as the watch compares it: any write changes it.
    return static_cast<double>(ulNanoseconds >> 32) +
           static_cast<double>(ulNanoseconds & 0xffffffff);
}

std::string TRLReadWholeFile(const std::string& sPath) {
    const os::CFileDescriptor file(::open(sPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        std::fprintf(stderr, "Error: Cannot open file %s\n", sPath.c_str());
        return {};
    }
    auto text = os::ReadToEnd(file);
    if (!text) {
        TRLLogMessage(false, "Error reading %s: Bytes read invalid.\n", sPath.c_str());
        return {};
    }
    return std::move(*text);
}
