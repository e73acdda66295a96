#include "os/trace.h"

#include "os/environment.h"
#include "os/files.h"
#include "os/process.h"
#include "os/thread.h"

#include <algorithm>
#include <climits>
#include <mutex>

namespace os {

constinit std::atomic<bool> detail::g_bTracing = false;

namespace {

// The file is opened for each event, so that there is nothing to close when a library is unloaded
// or the program exits while other threads still trace.
constinit std::mutex g_pathMutex;
constinit char g_rchPath[PATH_MAX] = {};

[[maybe_unused]] const bool g_bReadAtLoad = (SetTraceFile(GetVariable("LUMETRA_TRACE_FILE")), true);

std::string GetTraceFile() {
    std::scoped_lock lock(g_pathMutex);
    return g_rchPath;
}

} // namespace

void SetTraceFile(std::string_view svPath) {
    std::scoped_lock lock(g_pathMutex);
    g_rchPath[svPath.copy(g_rchPath, sizeof(g_rchPath) - 1)] = '\0';
    detail::g_bTracing = !svPath.empty();
}

void WriteTraceEvent(std::string_view svChannel, std::string_view svText) {
    if (!IsTracing())
        return;

    std::string sLine = std::to_string(GetTicks()) + " " + std::to_string(GetCurrentProcessId()) +
                        " " + std::to_string(GetCurrentThreadId()) + " ";
    sLine.append(svChannel).append(" ").append(svText);
    std::ranges::replace(sLine, '\n', ' ');
    if (const auto file = OpenForAppending(GetTraceFile()))
        static_cast<void>(WriteAll(file->Get(), sLine + "\n"));
}

} // namespace os
