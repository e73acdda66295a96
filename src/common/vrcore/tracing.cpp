#include "vrcore/tracing.h"

#include "os/trace.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

#include <cstdio>

namespace {

constexpr size_t k_unMaxEventLength = 510;
constexpr int k_nLocationPieces = 3;

const char* GetChannel(ETraceSeverity eSeverity) {
    switch (eSeverity) {
    case TraceSeverity_Severe:
        return "severe";
    case TraceSeverity_Notable:
        return "notable";
    default:
        return "normal";
    }
}

const char* ShortenLocation(const char* pchLocation) {
    int nPieces = 0;
    for (size_t i = std::string_view(pchLocation).size(); i > 0; --i) {
        const char ch = pchLocation[i - 1];
        if ((ch == '/' || ch == '\\') && ++nPieces == k_nLocationPieces)
            return pchLocation + i;
    }
    return pchLocation;
}

} // namespace

void EtwWriteString(const char* pchText, ETraceSeverity eSeverity) {
    if (!os::IsTracing() && eSeverity != TraceSeverity_Severe)
        return;

    const CThreadWatchdogLocation location("EventWriteString");
    const std::string sText(
        std::string_view(pchText ? pchText : "NULL").substr(0, k_unMaxEventLength));
    os::WriteTraceEvent(GetChannel(eSeverity), sText);
    if (eSeverity == TraceSeverity_Severe)
        LogInfo("Error! EventWriteString Severe: %s\n", sText.c_str());
}

void EtwWriteStringF(const char* pchFormat, ...) {
    if (!os::IsTracing())
        return;

    va_list args;
    va_start(args, pchFormat);
    EtwWriteString(FormatStringV(pchFormat, args).c_str());
    va_end(args);
}

void EtwWriteScopeEvent(bool bBegin, const char* pchName, const char* pchLocation,
                        const char* pchLabel) {
    if (os::IsTracing()) {
        EtwWriteStringF("%s[%s] %s file=%s", bBegin ? ">" : "<", EmptyIfNull(pchName),
                        EmptyIfNull(pchLabel), ShortenLocation(EmptyIfNull(pchLocation)));
    }
}

void EtwBeginEvent(const char* pchName, const char* pchLocation, const char* pchLabel) {
    EtwWriteScopeEvent(true, pchName, pchLocation, pchLabel);
}

void EtwEndEvent(const char* pchName, const char* pchLocation, const char* pchLabel) {
    EtwWriteScopeEvent(false, pchName, pchLocation, pchLabel);
}

uint64_t GetNextProfilerEventId() {
    static constinit std::atomic<uint64_t> s_ulNextId = 1;
    return s_ulNextId++;
}

CEtwScope::CEtwScope(const char* pchName, const char* pchLocation, const char* pchLabelFormat, ...)
    : m_pchName(pchName), m_pchLocation(pchLocation), m_bActive(os::IsTracing() && pchLabelFormat) {
    if (!m_bActive)
        return;

    va_list args;
    va_start(args, pchLabelFormat);
    std::vsnprintf(m_label.data(), m_label.size(), pchLabelFormat, args);
    va_end(args);
    EtwBeginEvent(m_pchName, m_pchLocation, m_label.data());
}
