#pragma once

#include "vrcore/log.h"

// A failed assert logs an error line and calls the assert handlers, and then the caller goes on.
// Only the fatal forms end the process. Asserts are part of every build.
//
//   VR_ASSERT(unIndex < unCount);                  reports the condition's text
//   VR_ASSERT_MSG(pDevice, "No device %u", unId);  a lone text is taken literally, not as a format
//   VR_ASSERT_FAILED("Unknown class %d", nClass);  for a place that should not be reached

#define VR_ASSERT(condition) VR_ASSERT_MSG(condition, #condition)
#define VR_ASSERT_MSG(condition, ...) ((condition) ? void() : VR_ASSERT_FAILED(__VA_ARGS__))
#define VR_ASSERT_FAILED(...) VR_REPORT_ASSERT(false, __VA_ARGS__)

#define VR_ASSERT_FATAL(condition) VR_ASSERT_FATAL_MSG(condition, #condition)
#define VR_ASSERT_FATAL_MSG(condition, ...)                                                        \
    ((condition) ? void() : VR_REPORT_ASSERT(true, __VA_ARGS__))

#define VR_REPORT_ASSERT(fatal, text, ...)                                                         \
    (__VA_OPT__(void(sizeof(CheckAssertFormat(text, __VA_ARGS__))), )                              \
         AssertMsgImpl(GetAssertHandlerRegistry(), __FILE__, __LINE__, fatal, 1 __VA_OPT__(+1),    \
                       text __VA_OPT__(, ) __VA_ARGS__))

class CAssertHandlerRegistry;
CAssertHandlerRegistry* GetAssertHandlerRegistry();

/// Reports a failed assert. nArgumentCount is 0 without a text, 1 for a literal text, and more for
/// a printf format with its arguments.
[[gnu::cold]] void AssertMsgImpl(CAssertHandlerRegistry* pRegistry, const char* pchFile,
                                 int32_t nLine, bool bFatal, int32_t nArgumentCount,
                                 const char* pchText, ...);

/// Never called: it has the compiler check an assert's format.
int CheckAssertFormat(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);
