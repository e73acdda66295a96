#pragma once

#include "os/clock.h"
#include "os/filedescriptor.h"
#include "os/sharedmemory.h"

#include <atomic>
#include <cstddef>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

/// Who is at the other end, as the kernel tells it.
struct PeerCredentials_t {
    uint32_t unProcessId;
    uint32_t unUserId;

    bool IsSameUser() const;
};

/// One end of a byte stream between two processes of a running system. One thread may send while
/// another receives. A peer that has gone is the error EPIPE or ECONNRESET, never a signal.
class CLocalSocket {
public:
    static constexpr size_t k_unMostDescriptors = 16;

    /// Fails with "not found" when nobody listens; waits only while the listener's queue is full.
    static CResult<CLocalSocket> Connect(std::string_view sName, CDeadline deadline);

    explicit CLocalSocket(CFileDescriptor socket) : m_socket(std::move(socket)) {}

    /// Sends all bytes. Copies of the descriptors travel with the first one.
    /// After a failure, a time-out too, an unknown part of the bytes has gone out.
    CStatus Send(std::span<const std::byte> bytes, CDeadline deadline,
                 std::span<const int> descriptors = {});

    /// Receives at least one byte and returns how many. Descriptors that came with them are
    /// appended to pDescriptors, or closed when that is null.
    CResult<size_t> Receive(std::span<std::byte> buffer, CDeadline deadline,
                            std::vector<CFileDescriptor>* pDescriptors = nullptr);

    /// Fills the whole buffer.
    CStatus ReceiveAll(std::span<std::byte> buffer, CDeadline deadline,
                       std::vector<CFileDescriptor>* pDescriptors = nullptr);

    CResult<PeerCredentials_t> GetPeer() const;

    /// True once the peer has closed its end, even if bytes are left to read.
    bool HasPeerClosed() const;

    /// Ends the stream, and with it any wait on it. Any thread may call this.
    void Shutdown();

    const CFileDescriptor& Descriptor() const { return m_socket; }

private:
    CFileDescriptor m_socket;
    int64_t m_nReceiveTimeoutMs = 0; ///< What the socket is set to; 0 is no limit.
};

/// Accepts connections under a name in the run folder.
class CLocalListener {
public:
    /// Fails with EADDRINUSE while a live process listens under the name. The name appears in the
    /// run folder only once it accepts connections, so a CListenerWatch that sees it can connect.
    static CResult<CLocalListener> Listen(std::string_view sName);

    CLocalListener(CLocalListener&& other) noexcept;
    ~CLocalListener();

    CResult<CLocalSocket> Accept(CDeadline deadline);

    /// Anyone may remove or replace the socket's file, after which nobody reaches this listener,
    /// while the claim keeps every other process from listening under the name. This listens
    /// again under the name in that case, once the connections that came before are accepted, and
    /// tells whether it did. The descriptor keeps its number. On the thread that accepts.
    CResult<bool> KeepName();

    /// Makes Accept fail with ECANCELED, now and from now on. Any thread may call this.
    void Shutdown();

    const CFileDescriptor& Descriptor() const { return m_socket; }

private:
    /// Which file the socket's name is, so that a file put in its place is told apart.
    struct FileIdentity_t {
        uint64_t ulDevice = 0;
        uint64_t ulInode = 0;

        bool operator==(const FileIdentity_t&) const = default;
    };

    CLocalListener(CSharedMemory claim, std::string sName, CFileDescriptor socket,
                   FileIdentity_t file, std::string sPath);

    /// A new socket that listens under the name, and its file.
    static CResult<std::pair<CFileDescriptor, FileIdentity_t>> Bind(std::string_view sName);

    CSharedMemory m_claim; ///< Makes the name ours, and frees it when we die.
    std::string m_sName;
    CFileDescriptor m_socket;
    FileIdentity_t m_file;
    std::string m_sPath;
    std::atomic<bool> m_bShutdown = false;
};

/// Tells a client that waits for a server when a listener appears under a name, so that it need
/// not poll. Listeners that appear after the watch was made count, also before they are asked for.
class CListenerWatch {
public:
    /// A watch that failed to start waits out each deadline, as a plain sleep would.
    CListenerWatch();

    /// True as soon as a listener has appeared under the name since the watch was made or since
    /// the last call that reported it; false when the deadline passed first.
    bool WaitForListener(std::string_view sName, CDeadline deadline);

private:
    /// Adds the names of the socket files that appeared meanwhile to m_appeared.
    void ReadEvents();

    CFileDescriptor m_notify;
    std::set<std::string, std::less<>> m_appeared; ///< Socket file names, not object names.
};

} // namespace os
