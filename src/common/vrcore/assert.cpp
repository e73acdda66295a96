/*
 * Turns a failed assert into a log line, a call to each registered handler and then, if asked for,
 * an abort or a debugger break.
 */
#include "vrcore/assert.h"

#include "os/crashdump.h"
#include "os/debugger.h"
#include "vrcore/asserthandler.h"
#include "vrcore/nodestroy.h"
#include "vrcore/strings.h"

#include <cstdio>

// Built on the first call, so asserts during static initialisation find it ready.
CAssertHandlerRegistry* GetAssertHandlerRegistry() {
    static CNoDestroy<CAssertHandlerRegistry> s_registry;
    return s_registry.Get();
}

void AssertMsgImpl(CAssertHandlerRegistry* pRegistry, const char* pchFile, int32_t nLine,
                   bool bFatal, int32_t nArgumentCount, const char* pchText, ...) {
    char rchText[8192] = "<unknown>";
    // A lone text is copied, not formatted, so "100% done" keeps its percent sign.
    if (nArgumentCount == 1) {
        SafeStrCopy(rchText, sizeof(rchText), pchText);
    } else if (nArgumentCount > 1) {
        va_list args;
        va_start(args, pchText);
        std::vsnprintf(rchText, sizeof(rchText), pchText, args);
        va_end(args);
    }
    LogWithLevel(LogLevel_Error, "ASSERT: \"%s\" at %s:%d.\n", rchText, pchFile, nLine);

    // Acted on only after the last handler has run, and not reached when the assert is fatal.
    bool bBreak = false;
    pRegistry->ForEach([&](const CAssertHandlerRegistration& handler) {
        handler.Call(rchText, pchFile, nLine, bFatal, &bBreak);
    });

    // Not left to a handler: the code after a fatal assert must not run where none is installed.
    if (bFatal) {
        LogWithLevel(LogLevel_Error, "Aborting due to fatal assertion failure.");
        os::Abort();
    }
    if (bBreak)
        os::BreakIntoDebugger();
}
