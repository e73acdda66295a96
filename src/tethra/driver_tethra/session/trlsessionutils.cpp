/*
 * Gives the driver its logging, text formatting, file reading and path helpers. Log calls format
 * into a stack buffer and pass the text to a log object shared by the whole process, whose mutex
 * guards the file, the on/off switch and the fatal handler. A fatal line is written to both logs
 * first and then handed to the handler. The file helpers report failure through an empty text or
 * -1 rather than by throwing.
 */
#include "tethra/driver_tethra/session/trlsessionutils.h"

#include "os/folders.h"
#include "tandril/resources.h"
#include "vrcore/paths.h"
#include "vrcore/processlog.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int64_t k_nDriverLogSizeLimit = 0x20000;

// The mutex guards all the other members; it is not recursive, so no code holding it may log
// through these functions.
struct DriverLog_t {
    std::mutex mutex;
    std::unique_ptr<CVRLog> pLog;
    bool bEnabled = true;
    TRLFatalHandler fatalHandler;
};

/// Ends with the plug-in, when the server unloads it, after its threads have ended.
DriverLog_t& DriverLog() {
    static DriverLog_t s_log;
    return s_log;
}

/// The driver's own log file, made on the first line of the process.
void WriteDriverLog(ELogLevel eLevel, const char* pchText) {
    DriverLog_t& log = DriverLog();
    const std::scoped_lock lock(log.mutex);
    // Tested before the file is made, so a log that is switched off from the start creates none.
    if (!log.bEnabled)
        return;
    if (!log.pLog) {
        log.pLog = std::make_unique<CVRLog>();
        log.pLog->Init(false, "driver_tethra", nullptr, false, k_nDriverLogSizeLimit);
    }
    // The text is already formatted; passing it as an argument keeps a percent sign in it from
    // being read as a format.
    log.pLog->LogAtLevel(eLevel, "%s", pchText);
}

} // namespace

std::string TRLGetResourceFullPath(vr::IVRResources* pResources, const std::string& sResource) {
    if (!pResources)
        return {};
    std::vector<char> path(4096);
    const uint32_t unLength = pResources->GetResourceFullPath(sResource.c_str(), "", path.data(),
                                                              static_cast<uint32_t>(path.size()));
    // Zero means no path, and a length above 4096 means that the path did not fit; both give an
    // empty text.
    return unLength > 0 && unLength <= path.size() ? std::string(path.data()) : std::string();
}

std::string TRLGetDiagnosticsFolder() {
    const std::string sFolder = os::GetStateFolder() + "/lumetra/tethra";
    std::error_code error;
    // The error_code overload does not throw. The path is returned even if the folder could not be
    // made, so a failure shows when a file in it is opened.
    std::filesystem::create_directories(sFolder, error);
    return sFolder;
}

std::string TRLGetLocalTimeFileStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The stamp resolves to one second: two calls within the same second give the same text.
    std::array<char, 64> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%F-%H-%M-%S", &local);
    return stamp.data();
}

std::string TRLFormatString(const char* pchFormat, ...) {
    std::array<char, 16384> buffer{};
    va_list args;
    va_start(args, pchFormat);
    const int nLength = std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
    // vsnprintf returns the length the full text needs without its terminator, so 16383 characters
    // still fit and 16384 do not.
    if (nLength < 0 || static_cast<size_t>(nLength) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<size_t>(nLength));
}

void TRLSetFatalHandler(TRLFatalHandler handler) {
    const std::scoped_lock lock(DriverLog().mutex);
    DriverLog().fatalHandler = std::move(handler);
}

void TRLSetDriverLogEnabled(bool bEnabled) {
    const std::scoped_lock lock(DriverLog().mutex);
    DriverLog().bEnabled = bEnabled;
}

int32_t TRLLogMessage(bool bFatal, const char* pchFormat, ...) {
    std::array<char, 8192> buffer{};
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
    const ELogLevel eLevel = bFatal ? LogLevel_Fatal : LogLevel_Info;
    WriteDriverLog(eLevel, buffer.data());
    // The module's log reaches the host's driver log.
    LogWithLevel(eLevel, "%s", buffer.data());
    if (!bFatal)
        return 0;
    // The handler is copied under the lock and called outside it, since a handler that logs would
    // otherwise wait forever on the mutex its own thread holds.
    TRLFatalHandler handler;
    {
        const std::scoped_lock lock(DriverLog().mutex);
        handler = DriverLog().fatalHandler;
    }
    const std::string sMessage =
        std::string("The Tethra Driver encountered a fatal error:\n") + buffer.data() + "\n";
    return handler ? handler(sMessage) : 0;
}

void TRLLogInfo(const char* pchFormat, ...) {
    std::array<char, 8192> buffer{};
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
    WriteDriverLog(LogLevel_Info, buffer.data());
}

double TRLGetFileWriteTime(const std::string& sPath) {
    // Opening the file tests that it can be read, which stat alone does not tell.
    std::ifstream file(sPath, std::ios::binary);
    struct stat status {};
    if (!file || stat(sPath.c_str(), &status) != 0)
        return -1;
    // A present-day nanosecond count exceeds the 53 bits a double holds exactly, while the sum of
    // its 32-bit halves fits: 0x0000000200000003 gives 2 + 3 = 5. The sum is not negative, so it
    // cannot be mistaken for -1.
    const uint64_t ulNanoseconds = static_cast<uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                                   static_cast<uint64_t>(status.st_mtim.tv_nsec);
    // The sum of the two halves, as the watch compares it: any write changes it.
    return static_cast<double>(ulNanoseconds >> 32) +
           static_cast<double>(ulNanoseconds & 0xffffffff);
}

std::string TRLReadWholeFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "Error: Cannot open file %s\n", sPath.c_str());
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The position in the table is the result, so the order of the names must stay. The comparison is
// case-sensitive: "CBR" gives 1, "cbr" gives 4.
int32_t TRLRateModeFromName(std::string_view svName) {
    constexpr std::array<std::string_view, 4> k_names{"Classic", "CBR", "VBR", "TEST"};
    for (size_t unMode = 0; unMode < k_names.size(); ++unMode) {
        if (svName == k_names[unMode])
            return static_cast<int32_t>(unMode);
    }
    return 4;
}
