#pragma once

#include "gpu/log.h"

#include <vulkan/vulkan_core.h>

namespace gpu {

[[gnu::format(printf, 2, 3)]] void Log(ELogLevel eLevel, const char* pchFormat, ...);

/// Logs an error and passes the result on.
[[gnu::format(printf, 2, 3)]] EResult Fail(EResult eResult, const char* pchFormat, ...);

/// Logs a command that is dropped. A program repeats those in every frame, so only the first few
/// of each kind are logged.
void LogDropped(const char* pchCommand, const char* pchReason);

/// Translates the result of a Vulkan call, and logs it unless it is a success.
EResult Check(VkResult result, const char* pchCall);

} // namespace gpu

/// Returns from the calling function unless the result is Ok.
#define GPU_TRY(expression)                                                                        \
    do {                                                                                           \
        if (const ::gpu::EResult eTried = (expression); eTried != ::gpu::EResult::Ok)              \
            return eTried;                                                                         \
    } while (false)
