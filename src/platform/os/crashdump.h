#pragma once

#include "os/error.h"

#include <cstdint>
#include <string_view>

namespace os {

/// Runs inside the signal handler, on the thread that crashed. pSignalInfo is the siginfo_t.
using CrashHandler_t = void (*)(int nSignal, void* pSignalInfo);

/// Has the handler run once when the process crashes; then the signal ends the process.
/// True when this took the place of something else. For programs: a library that stays loaded for
/// only a while must leave its host's signals alone.
bool InstallCrashHandler(CrashHandler_t pfnHandler);

/// Ends the process with SIGABRT and without any crash handler.
[[noreturn]] void Abort();

/// For a process that is on its way out: ends it should its last words hang on some lock.
void SetLastWordsDeadline();

struct CrashDump_t {
    std::string_view svProgram; ///< Starts the file's name.
    std::string_view svBuild;
    std::string_view svComment;
    int nSignal = 0; ///< 0 for a dump that was asked for.
    const void* pSignalInfo = nullptr;
};

/// Writes a new text file "<program>_<process id>_<number>.dmp" with the comment and the calling
/// thread's backtrace. Fit for a signal handler once InstallCrashHandler has run.
CStatus WriteCrashDump(const char* pchFolder, const CrashDump_t& dump);

/// Gives the calling thread a spare stack, on which a crash handler can run after a stack overflow.
class CSignalStack {
public:
    CSignalStack();
    ~CSignalStack();
    CSignalStack(const CSignalStack&) = delete;
    CSignalStack& operator=(const CSignalStack&) = delete;

private:
    void* m_pMemory = nullptr; ///< Null when the thread had such a stack already.
};

} // namespace os
