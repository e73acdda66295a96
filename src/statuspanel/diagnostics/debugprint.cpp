/*
 * Text goes to standard error first and then, if its descriptor is open, to standard output,
 * flushed so that it shows at once.
 */
#include "debugprint.h"

#include <cstdarg>
#include <cstdio>
#include <fcntl.h>

namespace {

constexpr size_t k_unBufferSize = 2048;

bool IsOpen(FILE* pStream) {
    // F_GETFD changes nothing and fails on a closed descriptor.
    return fcntl(fileno(pStream), F_GETFD) != -1;
}

} // namespace

void DebugPrintf(const char* pchFormat, ...) {
    char buffer[k_unBufferSize];
    va_list arguments;
    va_start(arguments, pchFormat);
    std::vsnprintf(buffer, sizeof(buffer), pchFormat, arguments);
    va_end(arguments);
    DebugOutput(buffer);
}

void DebugOutput(const char* pchText) {
    std::fputs(pchText, stderr);
    if (IsOpen(stdout)) {
        std::fputs(pchText, stdout);
        std::fflush(stdout);
    }
}
