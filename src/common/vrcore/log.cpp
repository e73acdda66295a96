/*
 * Forwards printf-style messages to the module's log dispatcher. The variadic functions go through
 * LogV, so formatting happens in one place, Dispatch.
 */
#include "vrcore/log.h"

#include "vrcore/assert.h"
#include "vrcore/environment.h"
#include "vrcore/logdispatcher.h"

#include <array>

void LogInfo(const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogV(LogLevel_Info, pchFormat, args);
    va_end(args);
}

void LogWithLevel(ELogLevel eLevel, const char* pchFormat, ...) {
    va_list args;
    va_start(args, pchFormat);
    LogV(eLevel, pchFormat, args);
    va_end(args);
}

void LogV(ELogLevel eLevel, const char* pchFormat, va_list args) {
    GetLogDispatcher()->Dispatch(eLevel, pchFormat, args);
}

void LogVerboseHaptic(const char* pchFormat, ...) {
    // Read once, on the first call; later changes to the environment have no effect.
    static const bool s_bEnabled =
        GetEnvironmentVariableAsBool("LUMETRA_VERBOSE_HAPTIC_LOG", false);
    if (!s_bEnabled)
        return;

    va_list args;
    va_start(args, pchFormat);
    LogV(LogLevel_Info, pchFormat, args);
    va_end(args);
    VR_ASSERT(false);
}

const char* GetLogLevelName(int32_t nLevel) {
    // Indexed by level, so the order must match ELogLevel: 4 gives "Detail", while 5 fails the
    // range check.
    static constexpr std::array k_names = {"Fatal", "Error", "Warning", "Info", "Detail"};
    return nLevel >= LogLevel_Fatal && nLevel <= LogLevel_Detail ? k_names[nLevel] : "<unknown>";
}
