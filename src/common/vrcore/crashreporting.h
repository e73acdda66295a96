#pragma once

#include <cstdint>
#include <functional>

// Crash reports are dumps that the store client's library writes. Each carries a comment and the
// newest log lines. Until InitCrashReporting has succeeded, asking for one does nothing.

/// Runs just before each dump, after a crash inside the signal handler.
using CrashCallback_t = std::function<void(bool bFatal)>;

/// True under a debugger and when LUMETRA_DISABLE_CRASH_REPORTING is a number other than 0.
/// The first answer stands.
bool IsCrashReportingDisabled();

/// For programs only, early and once: it takes over the process's crash signals for good.
void InitCrashReporting(CrashCallback_t callback = {});

/// Has a crash write a dump and a log line. True when this took the place of another handler, such
/// as one that a driver installed.
bool InstallUnhandledExceptionFilter();

/// Runs a program's body with that filter in place. An exception that escapes it writes a dump
/// and ends the process with exit code 1.
int RunWithCrashHandler(const std::function<int()>& body);

/// These write a dump now and return.
void WriteMiniDump(const char* pchComment, bool bFatal);
void WriteAssertMiniDump(const char* pchComment, bool bFatal);

/// The code is a signal number and pExceptionInfo its siginfo_t.
void WriteExceptionMiniDump(uint32_t unExceptionCode, void* pExceptionInfo);
