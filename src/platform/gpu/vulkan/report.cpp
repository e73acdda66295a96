#include "gpu/vulkan/report.h"

#include "gpu/vulkan/librarystatic.h"

#include <cstdarg>
#include <cstdio>
#include <map>

namespace gpu {
namespace {

constexpr uint32_t k_unMostRepeats = 8;

struct LogState_t {
    std::map<LogCallback_t, uint32_t> callbacks; ///< With how often each was added.
    std::map<std::pair<const char*, const char*>, uint32_t> droppedCounts;
};

/// A device released after it has ended logs to the standard error.
constinit CLibraryStatic<LogState_t> g_logState;
const CLibraryStatic<LogState_t>::CEnd g_endLogState(g_logState);

void LogArguments(ELogLevel eLevel, const char* pchFormat, va_list arguments) {
    char szLine[2048];
    std::vsnprintf(szLine, sizeof szLine, pchFormat, arguments);

    bool bHeard = false;
    g_logState.Use([&](LogState_t& state) {
        for (const auto& [pfnCallback, unCount] : state.callbacks)
            pfnCallback(eLevel, szLine);
        bHeard = !state.callbacks.empty();
    });
    if (!bHeard && eLevel != ELogLevel::Info)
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
    g_logState.Use([&](LogState_t& state) { ++state.callbacks[pfnCallback]; });
}

void RemoveLogCallback(LogCallback_t pfnCallback) {
    g_logState.Use([&](LogState_t& state) {
        const auto found = state.callbacks.find(pfnCallback);
        if (found != state.callbacks.end() && --found->second == 0)
            state.callbacks.erase(found);
    });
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
    bool bRepeatedTooOften = false;
    g_logState.Use([&](LogState_t& state) {
        uint32_t& unCount = state.droppedCounts[{pchCommand, pchReason}];
        if (unCount == k_unMostRepeats)
            bRepeatedTooOften = true;
        else
            ++unCount;
    });
    if (!bRepeatedTooOften)
        Log(ELogLevel::Error, "%s was dropped: %s", pchCommand, pchReason);
}

EResult Check(VkResult result, const char* pchCall) {
    if (result >= VK_SUCCESS)
        return EResult::Ok;
    return Fail(Translate(result), "%s failed with result %d", pchCall, result);
}

const char* GetResultName(EResult eResult) {
    static constexpr const char* k_names[] = {
        "Ok",          "NotReady",    "Timeout",  "Abandoned",   "Occluded",   "InvalidArgument",
        "InvalidCall", "Unsupported", "NotFound", "OutOfMemory", "DeviceLost", "Failed"};
    static_assert(std::size(k_names) == static_cast<size_t>(EResult::Failed) + 1);
    return eResult <= EResult::Failed ? k_names[static_cast<size_t>(eResult)] : "Unknown";
}

} // namespace gpu
