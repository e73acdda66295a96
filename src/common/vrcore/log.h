#pragma once

#include <cstdarg>
#include <cstdint>

/// Has the compiler check a printf format. The numbers count parameters from 1, `this` included.
#define VR_PRINTF_FORMAT(format, firstArgument)                                                    \
    __attribute__((__format__(__printf__, format, firstArgument)))

/// A lower number is more severe.
enum ELogLevel : int32_t {
    LogLevel_Fatal = 0,
    LogLevel_Error = 1,
    LogLevel_Warning = 2,
    LogLevel_Info = 3,
    LogLevel_Detail = 4,
};

/// These hand one line to every listener of the module's log dispatcher, from any thread.
/// A missing final newline is added; a line is cut at 4,095 characters.
void LogInfo(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
void LogWithLevel(ELogLevel eLevel, const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);
void LogV(ELogLevel eLevel, const char* pchFormat, va_list args) VR_PRINTF_FORMAT(2, 0);

/// Logs and asserts, but only while LUMETRA_VERBOSE_HAPTIC_LOG is true.
void LogVerboseHaptic(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);

/// Sets the level of the process log and of the log buffer.
void SetLogLevel(int32_t nLevel);

/// Whether the process log takes lines of this level; ask before building a costly one.
bool IsLogLevelEnabled(ELogLevel eLevel);

const char* GetLogLevelName(int32_t nLevel);
