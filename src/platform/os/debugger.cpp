/*
 * Detects a tracer through the kernel's status file for this process, raises the breakpoint trap
 * and writes text to standard error.
 */
#include "os/debugger.h"

#include "os/files.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace os {

// Crash handlers ask too, so this allocates nothing.
bool IsDebuggerAttached() {
    const CFileDescriptor file(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    char buffer[512];
    const ssize_t nRead = read(file.Get(), buffer, sizeof(buffer));
    // A failed open or read yields -1, hence an empty text and the answer false.
    const std::string_view svStatus(buffer, std::max<ssize_t>(nRead, 0));
    return svStatus.find("\nTracerPid:\t") != std::string_view::npos &&
           svStatus.find("\nTracerPid:\t0\n") == std::string_view::npos;
}

void BreakIntoDebugger() {
    raise(SIGTRAP);
}

void WriteDebugOutput(std::string_view svText) {
    static_cast<void>(WriteAll(STDERR_FILENO, svText));
}

} // namespace os
