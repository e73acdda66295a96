/*
 * Learns the namespace number by one request and one reply on the namespace pipe, and remembers it
 * for the process. A single attempt opens a connection, checks the reply's type, size and sequence
 * number, and stores the value only when all of them fit. The waiting form repeats such attempts
 * until the value is no longer 0, then gives up and stays failed until a reset. Value and failure
 * are atomics, read without a lock.
 */
#include "vrcore/ipc/sharedresourcenamespaceclient.h"

#include "os/slowdown.h"
#include "vrcore/environment.h"
#include "vrcore/ipc/ipcpipe.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"

namespace {

/// A server that has not replied by then counts as not answering, so a sanitizer's slowdown
/// stretches it.
constexpr uint32_t k_unReplyTimeoutMs = 1000 * os::k_nBuildSlowdown;
constexpr uint32_t k_unRetryDelayMs = 100;
// With 100 ms between attempts this comes to about 10 seconds, and the 1001 under a debugger to
// about 100, plus whatever time the attempts themselves take.
constexpr int k_nAttempts = 101;
constexpr int k_nAttemptsUnderDebugger = 1001;

void Report(ELogLevel eLevel, const std::string& sText) {
    LogWithLevel(eLevel, "CSharedResourceNamespaceClient::Init(): %s\n", sText.c_str());
}

/// What went wrong; empty when unValue has been filled in. bSilent tells that nothing came.
std::string Query(CIPCPipe& pipe, uint32_t& unValue, bool& bSilent) {
    const uint32_t unSequence = pipe.TakeSequenceNumber();
    if (!pipe.SendSimpleMessage(VRMsg_GetNamespace, unSequence))
        return "failed to get server response";

    IPCMessageHeader_t header;
    if (!pipe.GetNextMessage(header, k_unReplyTimeoutMs))
        return "timed out waiting for server reply";
    // Set before the type check, because silence also ends there as a fault; the caller needs the
    // flag to tell a server that is mute from one that sent something wrong.
    bSilent = header.eType == VRMsg_None;
    if (header.eType != VRMsg_GetNamespaceResponse)
        return FormatString("received unexpected message type %u", header.eType);
    if (header.unLength != sizeof(unValue))
        return FormatString("invalid payload size %u", header.unLength);
    if (header.unSequence != unSequence) {
        return FormatString("mismatched reply sequence %u, expected %u", header.unSequence,
                            unSequence);
    }
    if (!pipe.ReadPayload(std::as_writable_bytes(std::span(&unValue, 1))))
        return "failed to retreive payload";
    return {};
}

} // namespace

// Quiet covers the failed connection only: once connected, a fault is logged either way. The
// failure flag is neither read nor changed here.
ENamespaceAnswer CSharedResourceNamespaceClient::Init(bool bQuiet) {
    CIPCPipe pipe;
    const EPipeConnectResult eConnected = pipe.TryConnect(k_pchNamespacePipeName, false);
    if (eConnected != EPipeConnectResult::Connected) {
        if (!bQuiet)
            Report(LogLevel_Error, "failed connect");
        return eConnected == EPipeConnectResult::NotAnswering ? ReportNotAnswering()
                                                              : ENamespaceAnswer::NoServer;
    }
    uint32_t unValue = 0;
    bool bSilent = false;
    if (const std::string sFault = Query(pipe, unValue, bSilent); !sFault.empty()) {
        Report(LogLevel_Error, sFault);
        return bSilent ? ReportNotAnswering() : ENamespaceAnswer::NoServer;
    }
    m_unValue = unValue;
    Report(LogLevel_Info, FormatString("received namespace data %u", unValue));
    // 0 stands for "not known", so a server that replies with 0 is treated as no server at all.
    return unValue != 0 ? ENamespaceAnswer::Answered : ENamespaceAnswer::NoServer;
}

ENamespaceAnswer CSharedResourceNamespaceClient::ReportNotAnswering() {
    Report(LogLevel_Error, "trackhub listens, but does not answer");
    return ENamespaceAnswer::NotAnswering;
}

void CSharedResourceNamespaceClient::InitIfNeeded() {
    // A known value or an earlier failure returns at once, so only the first caller after a reset
    // pays for the wait.
    if (m_bFailed || m_unValue != 0)
        return;

    const CThreadWatchdogLocation location("CSharedResourceNamespaceClient::InitIfNeeded");
    const int nAttempts = IsDebuggerAttached() ? k_nAttemptsUnderDebugger : k_nAttempts;
    CPipeConnectWait wait;
    for (int nAttempt = 0; nAttempt < nAttempts; ++nAttempt) {
        // The loop can outlast a watchdog's limit, so the thread reports itself alive before each
        // attempt.
        ThreadWatchdogCheckin();
        Init(false);
        if (m_unValue != 0)
            return;
        Report(LogLevel_Warning, "still waiting for trackhub to reply with namespace data");
        wait.Wait(k_pchNamespacePipeName, k_unRetryDelayMs, false);
    }
    Report(LogLevel_Error, "timed out contacting trackhub for a namespace");
    m_bFailed = true;
}

// Clears the failure as well, which is what lets a process that gave up ask again.
void CSharedResourceNamespaceClient::Reset(uint32_t unValue) {
    m_unValue = unValue;
    m_bFailed = false;
}
