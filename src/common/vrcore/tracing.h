#pragma once

#include "vrcore/log.h"

#include <array>
#include <cstdint>

// Marks and scopes for timelines. They go to the trace file (see os/trace.h), and cost one branch
// while there is none.

enum ETraceSeverity : int32_t {
    TraceSeverity_Normal = 0,
    TraceSeverity_Severe = 1, ///< Also logged, whether or not a trace is taken.
    TraceSeverity_Notable = 2,
};

void EtwWriteString(const char* pchText, ETraceSeverity eSeverity = TraceSeverity_Normal);
void EtwWriteStringF(const char* pchFormat, ...) VR_PRINTF_FORMAT(1, 2);

/// One end of a scope. pchLocation is "file:line", as VR_SOURCE_LOCATION gives it.
void EtwWriteScopeEvent(bool bBegin, const char* pchName, const char* pchLocation,
                        const char* pchLabel);
void EtwBeginEvent(const char* pchName, const char* pchLocation, const char* pchLabel);
void EtwEndEvent(const char* pchName, const char* pchLocation, const char* pchLabel);

/// 1, 2, 3, ... from any thread.
uint64_t GetNextProfilerEventId();

/// Writes a begin event now and the matching end event when it is destroyed.
/// The name and location are not copied. A null format makes a scope that writes nothing.
class CEtwScope {
public:
    CEtwScope(const char* pchName, const char* pchLocation, const char* pchLabelFormat, ...)
        VR_PRINTF_FORMAT(4, 5);
    ~CEtwScope() {
        if (m_bActive)
            EtwEndEvent(m_pchName, m_pchLocation, m_label.data());
    }
    CEtwScope(const CEtwScope&) = delete;
    CEtwScope& operator=(const CEtwScope&) = delete;

private:
    std::array<char, 512> m_label;
    const char* m_pchName;
    const char* m_pchLocation;
    bool m_bActive;
};

#define VR_STRINGIFY_TEXT(text) #text
#define VR_STRINGIFY(macro) VR_STRINGIFY_TEXT(macro)
#define VR_CONCAT_TEXT(a, b) a##b
#define VR_CONCAT(a, b) VR_CONCAT_TEXT(a, b)
#define VR_SOURCE_LOCATION __FILE__ ":" VR_STRINGIFY(__LINE__)

/// Traces the rest of the enclosing block: VR_TRACE_SCOPE("Render", "frame %u", unFrame);
#define VR_TRACE_SCOPE(name, ...)                                                                  \
    const CEtwScope VR_CONCAT(traceScope, __LINE__)(name, VR_SOURCE_LOCATION, __VA_ARGS__)
