#pragma once

#include "os/socket.h"
#include "vrcore/ipc/ipcpipe.h"

#include <array>
#include <optional>

/// The framing of messages on a connected socket. A small message costs one write and one read.
/// One thread may write while another reads; after an error the stream is out of step for good.
class CPipeStream {
public:
    /// How long a peer may take over a header or payload that has begun, or to make room for one.
    /// A header, a payload and a response together stay below a connection thread's watchdog.
    static constexpr std::chrono::seconds k_transferTimeout{5};

    enum class EEnd { Client, Server };

    CPipeStream(os::CLocalSocket socket, uint32_t unPeerProcessId, EEnd eEnd)
        : m_socket(std::move(socket)), m_unPeerProcessId(unPeerProcessId), m_eEnd(eEnd) {}

    os::CStatus Write(const IPCMessageHeader_t& header, std::span<const std::byte> payload);

    /// An empty header when no whole one came in time.
    os::CResult<IPCMessageHeader_t> ReadHeader(os::CDeadline deadline);
    os::CStatus ReadPayload(std::span<std::byte> payload);

    /// Both ends count the descriptors of a connection from 1; that number is the exported value.
    /// Exporting belongs to the writer, importing to the reader.
    uint64_t ExportHandle(os::CFileDescriptor handle);
    os::CFileDescriptor ImportHandle(uint64_t ulExportedValue);

    /// Whether bytes have come that are still to be read, or the peer has closed. Takes no wait.
    bool HasInput() const;

    /// Set while a response that timed out is still to come. The owning endpoint's exchange lock
    /// guards it.
    bool bResponseOverdue = false;

    uint32_t GetPeerProcessId() const { return m_unPeerProcessId; }
    bool HasPeerClosed() const { return m_socket.HasPeerClosed(); }
    void Shutdown() { m_socket.Shutdown(); }

private:
    static constexpr size_t k_unBufferSize = 8192;

    os::CStatus FillBuffer(os::CDeadline deadline);
    os::CResult<size_t> Receive(std::span<std::byte> buffer, os::CDeadline deadline);
    size_t TakeBuffered(std::span<std::byte> destination);

    os::CLocalSocket m_socket;
    const uint32_t m_unPeerProcessId;
    const EEnd m_eEnd;

    std::array<std::byte, k_unBufferSize> m_readBuffer;
    std::span<std::byte> m_unread; ///< Within m_readBuffer.
    std::optional<os::CDeadline> m_partialHeaderDeadline;

    std::vector<os::CFileDescriptor> m_outgoingHandles;
    uint64_t m_ulExportedCount = 0;
    std::vector<os::CFileDescriptor> m_receivedHandles; ///< The newest ones only.
    uint64_t m_ulFirstReceivedValue = 1;
};
