#pragma once

#include "generated_proto/vrmsgtype.h"
#include "os/filedescriptor.h"
#include "os/socket.h"
#include "vrcore/log.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CPipeAcceptor;
class CPipeStream;

inline constexpr const char* k_pchServerPipeName = "VR_ServerPipe";
inline constexpr const char* k_pchCompositorPipeName = "VR_CompositorPipe";

/// How a try to connect to a pipe ended.
enum class EPipeConnectResult {
    Connected,
    NoListener,   ///< Nobody listens under the name.
    NotAnswering, ///< Somebody listens, but did not answer within the connect's time.
    Failed,
};

/// Goes before every payload.
struct IPCMessageHeader_t {
    VRMsgType eType = VRMsg_None;
    uint32_t unSequence = 0; ///< A response repeats its request's.
    uint32_t unLength = 0;
};
static_assert(sizeof(IPCMessageHeader_t) == 12);

/// One end of a message pipe between two processes of the same user: closed, listening or
/// connected. Any failure of a connection closes it, after which it can be connected again.
///
/// Any thread may send or close. One thread at a time reads: the connection's thread, or a
/// requester that holds a CIPCPipeLock. For schema messages see requests.h.
class CIPCPipe {
public:
    static constexpr uint32_t k_unMaxPayloadLength = 64 << 20;

    CIPCPipe() = default;
    ~CIPCPipe();

    /// Closes what was open and connects. Fails at once when nobody listens.
    bool Connect(std::string_view sName, bool bAppendNamespace = true) {
        return TryConnect(sName, bAppendNamespace) == EPipeConnectResult::Connected;
    }
    EPipeConnectResult TryConnect(std::string_view sName, bool bAppendNamespace = true);

    /// Starts to listen. Refused while the endpoint is open, or another one has the name.
    bool Create(std::string_view sName, bool bAppendNamespace = true);

    /// Waits for a client to complete its handshake; pAccepted is null when none did in time.
    /// False once listening has ended.
    bool WaitForConnection(uint32_t unTimeoutMs, std::unique_ptr<CIPCPipe>& pAccepted);

    /// Also ends every wait on this endpoint and on its peer.
    void Close();

    /// True while connected or listening.
    bool IsConnected() const;

    /// Closes the endpoint if its peer has gone.
    void CheckBrokenPipe();

    /// As the kernel reports it, so the peer cannot lie. 0 while not connected.
    uint32_t GetPeerProcessId() const;

    uint32_t TakeSequenceNumber() { return m_unSendCounter.fetch_add(1); }

    bool SendMessage(VRMsgType eType, uint32_t unSequence, std::span<const std::byte> payload);
    bool SendSimpleMessage(VRMsgType eType, uint32_t unSequence) {
        return SendMessage(eType, unSequence, {});
    }

    /// For a peer that answers each request, in order, or ends the connection. Once a request
    /// to it has timed out, it counts as not answering: further requests fail at once, unsent,
    /// until anything comes from it, as the late response does once it goes on. So a stopped peer
    /// costs a requester one time-out, not one for each request.
    void SetFailFastWhileUnanswered(bool bFailFast) { m_bFailFastWhileUnanswered = bFailFast; }

    /// False while requests are to fail at once. Checks for the late response without a wait.
    bool IsPeerAnswering();

    /// Called when a request has timed out.
    void NoteUnansweredRequest();

    /// True with the type VRMsg_None when nothing came in time. Otherwise the whole payload must
    /// be read before the next header.
    bool GetNextMessage(IPCMessageHeader_t& header, uint32_t unTimeoutMs);
    bool ReadPayload(std::span<std::byte> payload);

    /// On a server's end: sends the descriptor along with the next message. The result, 0 on
    /// failure, is the value that the client gives to ImportHandle once it has read that message.
    uint64_t ExportHandle(os::CFileDescriptor handle);

    /// Empty for a value that was not exported, or was imported before.
    os::CFileDescriptor ImportHandle(uint64_t ulExportedValue);

    std::string GetPipeName() const;

    /// While verbose, every message is logged under the display name, or else the pipe's name.
    void SetVerbose(bool bVerbose) { m_bVerbose = bVerbose; }
    void SetDisplayName(std::string_view sDisplayName);

    /// Logs once the endpoint's lock is free, since a log listener may itself send on this pipe.
    void LogDeferred(const char* pchFormat, ...) VR_PRINTF_FORMAT(2, 3);

private:
    friend class CIPCPipeLock;

    std::shared_ptr<CPipeStream> GetStream() const;
    std::string GetLogName() const;
    void LogSentMessage(const IPCMessageHeader_t& header);
    void CloseAfterReadError(CPipeStream& stream, os::CError error);

    /// Leaves alone a newer connection that another thread has made meanwhile.
    bool CloseStream(CPipeStream& stream);

    /// Held for a whole message, or from a request to its response.
    std::recursive_mutex m_exchangeMutex;
    uint32_t m_unLockDepth = 0;
    std::vector<std::string> m_deferredLines;

    /// Never held during a wait. A waiter shares what it waits on, so Close cannot free it.
    mutable std::mutex m_stateMutex;
    std::shared_ptr<CPipeStream> m_pStream;
    std::shared_ptr<CPipeAcceptor> m_pAcceptor;
    std::string m_sPipeName;
    std::string m_sDisplayName;

    std::atomic<uint32_t> m_unSendCounter = 1;
    std::atomic<bool> m_bVerbose = false;
    std::atomic<bool> m_bFailFastWhileUnanswered = false;
};

/// What a client does between its tries to connect: it waits for the time between tries, and wakes
/// as soon as a server listens under the name. Made before the first try, so that a server that
/// begins to listen just after a failed try is not missed.
class CPipeConnectWait {
public:
    void Wait(std::string_view sName, uint32_t unTimeoutMs, bool bAppendNamespace = true);

private:
    os::CListenerWatch m_watch;
};

/// Keeps other threads' messages off an endpoint. It may be nested; the outermost one writes the
/// deferred log lines after it has let go.
class [[nodiscard]] CIPCPipeLock {
public:
    explicit CIPCPipeLock(CIPCPipe& pipe);
    ~CIPCPipeLock();

    CIPCPipeLock(const CIPCPipeLock&) = delete;
    CIPCPipeLock& operator=(const CIPCPipeLock&) = delete;

private:
    CIPCPipe& m_pipe;
};
