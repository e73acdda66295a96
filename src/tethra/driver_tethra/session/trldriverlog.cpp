#include "tethra/driver_tethra/session/trldriverlog.h"

#include "vrcore/processlog.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

namespace {

constexpr int64_t k_nDriverLogSizeLimit = 0x20000;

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
    if (!log.bEnabled)
        return;
    if (!log.pLog) {
        log.pLog = std::make_unique<CVRLog>();
        log.pLog->Init(false, "driver_tethra", nullptr, false, k_nDriverLogSizeLimit);
    }
    log.pLog->LogAtLevel(eLevel, "%s", pchText);
}

} // namespace

std::string TRLFormatString(const char* pchFormat, ...) {
    std::array<char, 16384> buffer{};
    va_list args;
    va_start(args, pchFormat);
    const int nLength = std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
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
    TRLFatalHandler handler;
    {
        const std::scoped_lock lock(DriverLog().mutex);
        handler = DriverLog().fatalHandler;
    }
    const std::string sMessage =
        std::string("The Tethra Driver encountered a fatal error:\n") + buffer.data() + "\n";
    return handler ? handler(sMessage) : 0;
}

void TRLLogFlooded(CLogFlood& flood, const char* pchFormat, ...) {
    const std::optional<uint64_t> ulHeldBack = flood.Admit();
    if (!ulHeldBack)
        return;
    std::array<char, 8192> buffer{};
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
    // The count goes before the line's own end.
    std::string_view svLine(buffer.data());
    while (svLine.ends_with('\n'))
        svLine.remove_suffix(1);
    char count[64];
    TRLLogMessage(false, "%.*s%s", static_cast<int>(svLine.size()), svLine.data(),
                  CLogFlood::DescribeHeldBack(*ulHeldBack, count));
}

void TRLLogInfo(const char* pchFormat, ...) {
    std::array<char, 8192> buffer{};
    va_list args;
    va_start(args, pchFormat);
    std::vsnprintf(buffer.data(), buffer.size(), pchFormat, args);
    va_end(args);
    WriteDriverLog(LogLevel_Info, buffer.data());
}
