/*
 * Carries messages between processes over a named local endpoint, which is either a listener that
 * hands out a new pipe for each client or one end of a stream. Two locks share the work: the state
 * mutex guards the names and the pointers to stream and acceptor for a moment at a time, while
 * CIPCPipeLock spans a whole exchange and is taken first where both are needed. Calls that may
 * wait work on a shared pointer copied out under the state mutex, so another thread can close the
 * pipe meanwhile. Log lines gather during an exchange and are written once its lock is released.
 */
#include "vrcore/ipc/ipcpipe.h"

#include "vrcore/assert.h"
#include "vrcore/ipc/pipehandshake.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

namespace {

// Both ends must pass the same bAppendNamespace, or the client looks for a name other than the one
// listened on.
std::string MakePipeName(std::string_view sName, bool bAppendNamespace) {
    return std::string(sName) + (bAppendNamespace ? GetSharedResourceNamespaceSuffix() : "");
}

} // namespace

CIPCPipe::~CIPCPipe() {
    Close();
}

EPipeConnectResult CIPCPipe::TryConnect(std::string_view sName, bool bAppendNamespace) {
    // Connecting logs, so it runs outside the lock, on an endpoint that refuses to send.
    Close();
    std::string sPipeName = MakePipeName(sName, bAppendNamespace);
    auto stream = ConnectPipeStream(sPipeName);

    const CIPCPipeLock exchangeLock(*this);
    const std::scoped_lock lock(m_stateMutex);
    // The name is kept on failure too, so that later log lines can tell which pipe was meant.
    m_sPipeName = std::move(sPipeName);
    m_pStream = stream ? *std::move(stream) : nullptr;
    if (stream)
        return EPipeConnectResult::Connected;
    // Tells the caller what a retry may meet: nobody listens at the name, somebody listens but did
    // not answer in time, or something else went wrong.
    if (stream.Error().IsNotFound())
        return EPipeConnectResult::NoListener;
    return stream.Error().IsTimeout() ? EPipeConnectResult::NotAnswering
                                      : EPipeConnectResult::Failed;
}

void CPipeConnectWait::Wait(std::string_view sName, uint32_t unTimeoutMs, bool bAppendNamespace) {
    m_watch.WaitForListener(MakePipeName(sName, bAppendNamespace),
                            std::chrono::milliseconds(unTimeoutMs));
}

bool CIPCPipe::Create(std::string_view sName, bool bAppendNamespace) {
    if (IsConnected())
        return false;

    const std::string sPipeName = MakePipeName(sName, bAppendNamespace);
    auto listener = os::CLocalListener::Listen(sPipeName);
    if (!listener) {
        LogInfo("CreatePipeInternal failed on pipe %s because %s\n", sPipeName.c_str(),
                listener.Error().Text().c_str());
        return false;
    }
    const std::scoped_lock lock(m_stateMutex);
    m_sPipeName = sPipeName;
    m_pAcceptor = std::make_shared<CPipeAcceptor>(*std::move(listener), sPipeName);
    return true;
}

// True with an empty pAccepted means that the time ran out and the listener still stands; false
// means that there is no listener, or no longer one. A loop that accepts clients must therefore
// check both.
bool CIPCPipe::WaitForConnection(uint32_t unTimeoutMs, std::unique_ptr<CIPCPipe>& pAccepted) {
    pAccepted.reset();
    std::unique_lock lock(m_stateMutex);
    const auto pAcceptor = m_pAcceptor;
    lock.unlock();
    if (!pAcceptor)
        return false;

    auto stream = pAcceptor->Accept(os::TimeoutFromMilliseconds(unTimeoutMs));
    if (stream) {
        pAccepted = std::make_unique<CIPCPipe>();
        // The new pipe is known to no other thread yet, so its members are set without its lock.
        pAccepted->m_sPipeName = GetPipeName();
        pAccepted->m_pStream = *std::move(stream);
    } else if (!stream.Error().IsTimeout()) {
        // An error other than a time-out ends the listening; any but ECANCELED trips the assertion
        // as well.
        VR_ASSERT_MSG(stream.Error().Code() == ECANCELED,
                      "Failed to WaitForConnection on pipe %s because %s\n", GetPipeName().c_str(),
                      stream.Error().Text().c_str());
        Close();
        return false;
    }
    return true;
}

void CIPCPipe::Close() {
    // Takes the state mutex alone: a thread in the middle of a send holds the exchange lock, and
    // waiting for that would keep Close from cutting the send short. The pointers are emptied
    // first, so a second Close finds nothing to do.
    const std::scoped_lock lock(m_stateMutex);
    if (const auto pStream = std::exchange(m_pStream, nullptr))
        pStream->Shutdown();
    if (const auto pAcceptor = std::exchange(m_pAcceptor, nullptr))
        pAcceptor->Shutdown();
}

bool CIPCPipe::CloseStream(CPipeStream& stream) {
    stream.Shutdown();
    const std::scoped_lock lock(m_stateMutex);
    // Another thread may have closed the pipe or connected it anew since the caller took its
    // stream. Only the stream that failed is dropped, never its successor, and only the caller
    // that dropped it gets true. The caller's own shared pointer keeps the stream alive past the
    // reset.
    if (m_pStream.get() != &stream)
        return false;
    m_pStream.reset();
    return true;
}

void CIPCPipe::CloseAfterReadError(CPipeStream& stream, os::CError error) {
    // When the pipe was already closed on this side, the failed read is only the result of that
    // and is not logged.
    if (!CloseStream(stream))
        return;
    if (error.Code() == EPIPE || error.Code() == ECONNRESET) {
        LogDeferred("Closing pipe %s because it was broken from the other end\n",
                    GetPipeName().c_str());
    } else {
        LogDeferred("Closing pipe %s because a read failed: %s\n", GetPipeName().c_str(),
                    error.Text().c_str());
    }
}

bool CIPCPipe::IsConnected() const {
    const std::scoped_lock lock(m_stateMutex);
    return m_pStream || m_pAcceptor;
}

void CIPCPipe::CheckBrokenPipe() {
    if (const auto pStream = GetStream(); pStream && pStream->HasPeerClosed())
        CloseAfterReadError(*pStream, os::CError(EPIPE));
}

uint32_t CIPCPipe::GetPeerProcessId() const {
    const auto pStream = GetStream();
    return pStream ? pStream->GetPeerProcessId() : 0;
}

bool CIPCPipe::SendMessage(VRMsgType eType, uint32_t unSequence,
                           std::span<const std::byte> payload) {
    // Held over the whole write, so that messages of two threads don't mix in the stream.
    const CIPCPipeLock lock(*this);
    const auto pStream = GetStream();
    if (eType == VRMsg_None || !pStream)
        return false;

    const IPCMessageHeader_t header{eType, unSequence, static_cast<uint32_t>(payload.size())};
    const bool bFits = payload.size() <= k_unMaxPayloadLength;
    const os::CStatus status = bFits ? pStream->Write(header, payload) : os::CError(EMSGSIZE);
    if (!status) {
        LogDeferred("IPCPipe(%s) failed to write message of %zu bytes because %s\n",
                    GetPipeName().c_str(), sizeof(header) + payload.size(),
                    status.Error().Text().c_str());
        // A payload that is too long was never written, so the stream is still in step and stays
        // open. A failed write may have left part of a message behind, after which the peer could
        // not find the next header.
        if (bFits)
            CloseStream(*pStream);
        return false;
    }
    if (m_bVerbose)
        LogSentMessage(header);
    ++m_unSendCounter;
    return true;
}

void CIPCPipe::LogSentMessage(const IPCMessageHeader_t& header) {
    const std::string sName = GetLogName();
    if (header.unLength > 0) {
        LogDeferred("IPCPipe(%s): Sending packed message type %u, seq %u, len %u\n", sName.c_str(),
                    header.eType, header.unSequence, header.unLength);
    } else {
        LogDeferred("IPCPipe(%s): Sending simple message type %u, seq %u\n", sName.c_str(),
                    header.eType, header.unSequence);
    }
    LogDeferred("IPCPipe(%s): Wrote %zu bytes of total message length\n", sName.c_str(),
                sizeof(header) + header.unLength);
}

bool CIPCPipe::IsPeerAnswering() {
    const CIPCPipeLock lock(*this);
    const auto pStream = GetStream();
    // Without a stream the answer is true as well: the caller goes on to send, and learns there
    // that the pipe is closed.
    if (!pStream || !pStream->bResponseOverdue)
        return true;
    // Any input counts as a sign of life, also a late response to a request long given up.
    if (!pStream->HasInput())
        return false;
    pStream->bResponseOverdue = false;
    LogDeferred("The peer of pipe %s answers again\n", GetPipeName().c_str());
    return true;
}

void CIPCPipe::NoteUnansweredRequest() {
    const CIPCPipeLock lock(*this);
    const auto pStream = GetStream();
    // The exchange comes last, so the flag is set only when failing fast is wanted and a stream
    // exists. The first unanswered request sets it and logs; a second finds it set and returns
    // silently. Since the flag belongs to the stream, it does not carry over to a new connection.
    if (!m_bFailFastWhileUnanswered || !pStream || std::exchange(pStream->bResponseOverdue, true))
        return;
    LogDeferred("Requests on pipe %s fail at once until its peer answers again\n",
                GetPipeName().c_str());
}

// True does not promise a message: a header of type VRMsg_None means that none came, and
// SendMessage refuses to send that type. No exchange lock is taken here, so a thread that waits
// for input does not by itself hold up senders.
bool CIPCPipe::GetNextMessage(IPCMessageHeader_t& header, uint32_t unTimeoutMs) {
    header = {};
    const auto pStream = GetStream();
    if (!pStream)
        return false;

    const auto received = pStream->ReadHeader(os::TimeoutFromMilliseconds(unTimeoutMs));
    if (!received) {
        CloseAfterReadError(*pStream, received.Error());
        return false;
    }
    header = *received;
    if (m_bVerbose && header.eType != VRMsg_None) {
        LogDeferred("IPCPipe(%s): Next message type %u, seq %u, len %u\n", GetLogName().c_str(),
                    header.eType, header.unSequence, header.unLength);
    }
    return true;
}

bool CIPCPipe::ReadPayload(std::span<std::byte> payload) {
    // A message without payload succeeds here even if the pipe was closed after its header
    // arrived.
    if (payload.empty())
        return true;
    const auto pStream = GetStream();
    if (!pStream)
        return false;

    if (const auto status = pStream->ReadPayload(payload); !status) {
        CloseAfterReadError(*pStream, status.Error());
        LogDeferred("IPCPipe(%s) failed to read payload of %zu bytes", GetPipeName().c_str(),
                    payload.size());
        return false;
    }
    return true;
}

// The handle is given up in either case; 0 means that there was no stream to export it through.
uint64_t CIPCPipe::ExportHandle(os::CFileDescriptor handle) {
    const CIPCPipeLock lock(*this);
    const auto pStream = GetStream();
    return pStream ? pStream->ExportHandle(std::move(handle)) : 0;
}

os::CFileDescriptor CIPCPipe::ImportHandle(uint64_t ulExportedValue) {
    const CIPCPipeLock lock(*this);
    const auto pStream = GetStream();
    return pStream ? pStream->ImportHandle(ulExportedValue) : os::CFileDescriptor();
}

std::shared_ptr<CPipeStream> CIPCPipe::GetStream() const {
    const std::scoped_lock lock(m_stateMutex);
    return m_pStream;
}

std::string CIPCPipe::GetPipeName() const {
    const std::scoped_lock lock(m_stateMutex);
    return m_sPipeName;
}

std::string CIPCPipe::GetLogName() const {
    const std::scoped_lock lock(m_stateMutex);
    return m_sDisplayName.empty() ? m_sPipeName : m_sDisplayName;
}

void CIPCPipe::SetDisplayName(std::string_view sDisplayName) {
    const std::scoped_lock lock(m_stateMutex);
    m_sDisplayName = sDisplayName;
}

// The text is formatted at once, so arguments such as GetPipeName().c_str() need to live only for
// this call. Called outside an exchange, its own lock is the outermost, and the line is written on
// return.
void CIPCPipe::LogDeferred(const char* pchFormat, ...) {
    const CIPCPipeLock lock(*this);
    va_list args;
    va_start(args, pchFormat);
    m_deferredLines.push_back(FormatStringV(pchFormat, args));
    va_end(args);
}

CIPCPipeLock::CIPCPipeLock(CIPCPipe& pipe) : m_pipe(pipe) {
    m_pipe.m_exchangeMutex.lock();
    // The same thread may lock again, as SendMessage does through LogDeferred; the depth is
    // changed only while the mutex is held.
    ++m_pipe.m_unLockDepth;
}

CIPCPipeLock::~CIPCPipeLock() {
    std::vector<std::string> lines;
    // Only the outermost lock takes the lines: in a failed send the depth goes 1, 2 in
    // LogDeferred, back to 1, where they stay, and then 0. They are swapped out before the unlock
    // because the mutex guards them.
    if (--m_pipe.m_unLockDepth == 0)
        lines.swap(m_pipe.m_deferredLines);
    m_pipe.m_exchangeMutex.unlock();

    // Runs on the local copy after the unlock, so a slow log holds up no other user of the pipe.
    // The "%s" keeps a percent sign in a line from being read as a format.
    for (const std::string& sLine : lines)
        LogInfo("%s", sLine.c_str());
}
