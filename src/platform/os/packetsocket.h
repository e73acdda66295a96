#pragma once

#include "os/clock.h"
#include "os/error.h"
#include "os/filedescriptor.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace os {

struct SocketAddress_t;

/// Ends the waits of the packet sockets that were given it, at once and from any thread, and
/// every later wait of theirs too, with ECANCELED.
class CWaitCancel {
public:
    static CResult<CWaitCancel> Create();

    void Cancel();
    bool IsCancelled() const { return m_bCancelled->load(); }
    /// Readable once cancelled.
    int Descriptor() const { return m_pipe.readEnd.Get(); }

private:
    explicit CWaitCancel(Pipe_t pipe);

    Pipe_t m_pipe;
    std::unique_ptr<std::atomic<bool>> m_bCancelled;
};

/// One end of a connection under a name of the run folder that keeps the bounds of the messages
/// sent on it: each Receive gets one whole message, or its start when the buffer is too small.
/// A peer that has gone is EPIPE, never a signal.
class CPacketSocket {
public:
    struct Received_t {
        size_t unSize;
        /// The message was longer than the buffer; its rest is lost.
        bool bTruncated;
    };

    /// Fails with ENOENT when nobody listens; waits while the listener's queue is full.
    static CResult<CPacketSocket> Connect(std::string_view sName, CDeadline deadline,
                                          const CWaitCancel* pCancel = nullptr);

    /// The same, for a socket file by its absolute path.
    static CResult<CPacketSocket> ConnectToPath(const std::string& sPath, CDeadline deadline,
                                                const CWaitCancel* pCancel = nullptr);

    CPacketSocket(CFileDescriptor socket, const CWaitCancel* pCancel)
        : m_socket(std::move(socket)), m_pCancel(pCancel) {}

    CStatus Send(std::span<const std::byte> message, CDeadline deadline);
    CResult<Received_t> Receive(std::span<std::byte> buffer, CDeadline deadline);

    const CFileDescriptor& Descriptor() const { return m_socket; }

private:
    static CResult<CPacketSocket> Connect(const SocketAddress_t& address, CDeadline deadline,
                                          const CWaitCancel* pCancel);

    CFileDescriptor m_socket;
    const CWaitCancel* m_pCancel;
};

/// Accepts packet connections under a name of the run folder, whose file is the name itself.
class CPacketListener {
public:
    /// Takes the name over from a listener that has gone.
    static CResult<CPacketListener> Listen(std::string_view sName);
    /// The same, for a socket file by its absolute path.
    static CResult<CPacketListener> ListenAtPath(const std::string& sPath);

    CPacketListener(CPacketListener&& other) noexcept = default;
    ~CPacketListener();

    CResult<CPacketSocket> Accept(CDeadline deadline, const CWaitCancel* pCancel = nullptr);

    const CFileDescriptor& Descriptor() const { return m_socket; }

private:
    static CResult<CPacketListener> Listen(const SocketAddress_t& address);

    CPacketListener(CFileDescriptor socket, std::string sPath)
        : m_socket(std::move(socket)), m_sPath(std::move(sPath)) {}

    CFileDescriptor m_socket;
    std::string m_sPath;
};

} // namespace os
