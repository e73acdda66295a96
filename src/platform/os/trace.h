#pragma once

#include <atomic>
#include <string_view>

namespace os {

// Event tracing. A process that starts with LUMETRA_TRACE_FILE set appends one line per event to
// that file: "<ticks> <process id> <thread id> <channel> <text>". Any number of processes may share
// it, and their ticks are comparable.

namespace detail {
extern std::atomic<bool> g_bTracing;
}

inline bool IsTracing() {
    return detail::g_bTracing.load(std::memory_order_relaxed);
}

/// Traces this program or library to the file from now on; an empty path stops that.
void SetTraceFile(std::string_view svPath);

void WriteTraceEvent(std::string_view svChannel, std::string_view svText);

} // namespace os
