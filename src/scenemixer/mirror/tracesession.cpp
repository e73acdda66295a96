/*
 * Manages the compositor's trace files, with a non-empty m_sPath marking a running trace. Capture
 * stops the current trace, opens its file in the viewer and starts a new one.
 */
#include "scenemixer/mirror/tracesession.h"

#include "os/trace.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

namespace {

// 50 shifted left by 20 bits is 52,428,800 bytes, or 50 MiB.
constexpr int64_t k_nLargestFileSize = 50 << 20;

} // namespace

bool CTraceSession::Start() {
    // The counter keeps apart the names of two files started within the same second.
    const std::string sPath =
        JoinPath(PathRegistry_GetLogPath(),
                 FormatString("lumetra_%s_%d.trace",
                              FormatLocalTime("%F-%H-%M-%S", GetUnixTime()).c_str(), ++m_nFiles));
    os::SetTraceFile(sPath);
    m_sPath = os::IsTracing() ? sPath : "";
    return IsRunning();
}

void CTraceSession::Stop() {
    if (IsRunning())
        os::SetTraceFile("");
    m_sPath.clear();
}

bool CTraceSession::Capture() {
    const CThreadWatchdogSuspension suspension;
    // Copied first, because Stop clears m_sPath.
    const std::string sFinished = m_sPath;
    Stop();
    if (!sFinished.empty() &&
        !SpawnProcess(JoinPath(StripFilename(GetExecutablePath()), "gpulens"), {sFinished}))
        LogWithLevel(LogLevel_Error, "Failed to launch gpulens\n");
    if (!Start())
        LogWithLevel(LogLevel_Error, "Failed to restart trace capture\n");
    // Tells whether the new trace runs; a viewer that fails to launch is only logged.
    return IsRunning();
}

void CTraceSession::LimitSize() const {
    if (IsRunning() && GetFileSizeUtf8(m_sPath) > k_nLargestFileSize)
        WriteStringToFile(m_sPath, "");
}
