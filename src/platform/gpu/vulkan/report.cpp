/*
 * Formats messages for the registered callbacks, or for stderr when there are none, and turns
 * Vulkan results into EResult. Log and Fail both end in LogArguments; Check gets there through
 * Fail, and LogDropped through Log once it has counted the repeat. Callbacks and repeat counts
 * share one state behind one mutex.
 */
#include "gpu/vulkan/report.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>

namespace gpu {
namespace {

constexpr uint32_t k_unMostRepeats = 8;

struct LogState_t {
    std::mutex mutex;
    std::map<LogCallback_t, uint32_t> callbacks; ///< With how often each was added.
    // Keyed by the addresses of the two strings, not by their text, so callers should pass
    // literals.
    std::map<std::pair<const char*, const char*>, uint32_t> droppedCounts;
};

/// Never destroyed: a device may be released after the static objects are gone.
LogState_t& GetLogState() {
    static auto* const s_pState = new LogState_t;
    return *s_pState;
}

void LogArguments(ELogLevel eLevel, const char* pchFormat, va_list arguments) {
    char szLine[2048];
    std::vsnprintf(szLine, sizeof szLine, pchFormat, arguments);

    LogState_t& state = GetLogState();
    // Held while the callbacks run, so a callback must not log, or add or remove one: the mutex
    // cannot be locked twice by a thread.
    const std::scoped_lock lock(state.mutex);
    for (const auto& [pfnCallback, unCount] : state.callbacks)
        pfnCallback(eLevel, szLine);
    if (state.callbacks.empty() && eLevel != ELogLevel::Info)
        std::fprintf(stderr, "gpu: %s\n", szLine);
}

EResult Translate(VkResult result) {
    switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY:
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_TOO_MANY_OBJECTS:
        return EResult::OutOfMemory;
    case VK_ERROR_DEVICE_LOST:
        return EResult::DeviceLost;
    case VK_ERROR_FORMAT_NOT_SUPPORTED:
    case VK_ERROR_FEATURE_NOT_PRESENT:
    case VK_ERROR_EXTENSION_NOT_PRESENT:
        return EResult::Unsupported;
    default:
        return EResult::Failed;
    }
}

} // namespace

void AddLogCallback(LogCallback_t pfnCallback) {
    LogState_t& state = GetLogState();
    const std::scoped_lock lock(state.mutex);
    // A new entry starts at zero. A callback added twice still gets each line once, and stays
    // until it is removed twice.
    ++state.callbacks[pfnCallback];
}

void RemoveLogCallback(LogCallback_t pfnCallback) {
    LogState_t& state = GetLogState();
    const std::scoped_lock lock(state.mutex);
    const auto found = state.callbacks.find(pfnCallback);
    if (found != state.callbacks.end() && --found->second == 0)
        state.callbacks.erase(found);
}

void Log(ELogLevel eLevel, const char* pchFormat, ...) {
    va_list arguments;
    va_start(arguments, pchFormat);
    LogArguments(eLevel, pchFormat, arguments);
    va_end(arguments);
}

EResult Fail(EResult eResult, const char* pchFormat, ...) {
    va_list arguments;
    va_start(arguments, pchFormat);
    LogArguments(ELogLevel::Error, pchFormat, arguments);
    va_end(arguments);
    return eResult;
}

void LogDropped(const char* pchCommand, const char* pchReason) {
    {
        LogState_t& state = GetLogState();
        const std::scoped_lock lock(state.mutex);
        uint32_t& unCount = state.droppedCounts[{pchCommand, pchReason}];
        // The count stops at 8, so the ninth call and those after it return here and it cannot
        // wrap.
        if (unCount == k_unMostRepeats)
            return;
        ++unCount;
    }
    // The lock is released by now, because LogArguments takes the same mutex.
    Log(ELogLevel::Error, "%s was dropped: %s", pchCommand, pchReason);
}

EResult Check(VkResult result, const char* pchCall) {
    // Vulkan's errors are negative. VK_TIMEOUT or VK_SUBOPTIMAL_KHR, being positive, give Ok
    // without a log line, so a caller that cares must look at the VkResult itself.
    if (result >= VK_SUCCESS)
        return EResult::Ok;
    return Fail(Translate(result), "%s failed with result %d", pchCall, result);
}

const char* GetResultName(EResult eResult) {
    static constexpr const char* k_names[] = {
        "Ok",          "NotReady",    "Timeout",  "Abandoned",   "Occluded",   "InvalidArgument",
        "InvalidCall", "Unsupported", "NotFound", "OutOfMemory", "DeviceLost", "Failed"};
    // Checks the number of names only; their order must follow EResult by hand.
    static_assert(std::size(k_names) == static_cast<size_t>(EResult::Failed) + 1);
    return eResult <= EResult::Failed ? k_names[static_cast<size_t>(eResult)] : "Unknown";
}

} // namespace gpu
