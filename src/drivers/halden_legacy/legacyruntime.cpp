/*
 * Holds the single binding of the older runtime and passes its log lines to the driver log. Target
 * and last error line share one mutex, as the runtime may log from any thread.
 */
#include "drivers/halden_legacy/legacyruntime.h"

#include "tandril/drivercontext.h"

#include <mutex>
#include <string_view>

namespace {

struct RuntimeLog_t {
    std::mutex mutex;
    vr::IVRDriverLog* pTarget = nullptr;
    std::string sLastErrorLine;
};

RuntimeLog_t& Log() {
    // Built on first use, so a call during static initialization finds it ready.
    static RuntimeLog_t s_log;
    return s_log;
}

/// Lines of failures that the runtime reports for itself and retries, which would only fill the
/// log.
constexpr std::string_view k_quietCodes[] = {"Code: -1003", "Code: -3003"};

} // namespace

COvrBinding<LegacyOvrApi_t>& GetLegacyOvrRuntime() {
    static COvrBinding<LegacyOvrApi_t> s_binding;
    return s_binding;
}

std::string GetLegacyOvrErrorText() {
    // Zeroed, so the text is empty when no runtime is loaded.
    OvrErrorInfo_t info{};
    if (const LegacyOvrApi_t* pApi = LegacyOvrApi())
        pApi->ovr_GetLastErrorInfo(&info);
    info.achErrorString[sizeof(info.achErrorString) - 1] = 0;
    return info.achErrorString;
}

void CLegacyRuntimeLog::SetTarget(vr::IVRDriverLog* pLog) {
    const std::lock_guard lock(Log().mutex);
    Log().pTarget = pLog;
}

std::string CLegacyRuntimeLog::GetLastErrorLine() {
    const std::lock_guard lock(Log().mutex);
    return Log().sLastErrorLine;
}

void CLegacyRuntimeLog::ClearLastErrorLine() {
    const std::lock_guard lock(Log().mutex);
    Log().sLastErrorLine.clear();
}

void CLegacyRuntimeLog::OnRuntimeLog(uintptr_t, int32_t nLevel, const char* pchMessage) {
    if (!pchMessage)
        return;
    const std::string_view svMessage(pchMessage);
    // Held through the Log call below, so once SetTarget returns no line is still on its way to
    // the old target.
    const std::lock_guard lock(Log().mutex);
    // Kept before the checks below, so an error line is remembered even without a target or with a
    // quiet code.
    if (nLevel == k_nOvrLogLevelError)
        Log().sLastErrorLine = svMessage;
    if (!Log().pTarget)
        return;
    for (const std::string_view svCode : k_quietCodes) {
        if (svMessage.find(svCode) != std::string_view::npos)
            return;
    }
    Log().pTarget->Log(pchMessage);
}
