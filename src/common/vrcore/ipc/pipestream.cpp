/*
 * Frames messages on a socket as a header followed by its payload. One receive may bring a header
 * together with bytes that follow it; m_unread marks what is still to be consumed, and ReadPayload
 * drains that before it turns to the socket. A caller must therefore read exactly the header's
 * unLength bytes before the next ReadHeader. Descriptors queued by ExportHandle leave with the
 * next Write.
 */
#include "vrcore/ipc/pipestream.h"

#include <algorithm>
#include <cstring>

os::CStatus CPipeStream::Write(const IPCMessageHeader_t& header,
                               std::span<const std::byte> payload) {
    std::array<std::byte, k_unBufferSize> front;
    const size_t unInFront = std::min(payload.size(), front.size() - sizeof(header));
    std::memcpy(front.data(), &header, sizeof(header));
    std::ranges::copy(payload.first(unInFront), front.begin() + sizeof(header));

    // Emptying the queue here sends each handle once, whatever the outcome, while the local vector
    // keeps them open until the send is over.
    const auto handles = std::exchange(m_outgoingHandles, {});
    std::vector<int> descriptors;
    for (const os::CFileDescriptor& handle : handles)
        descriptors.push_back(handle.Get());

    const os::CDeadline deadline = k_transferTimeout;
    const auto status =
        m_socket.Send(std::span(front).first(sizeof(header) + unInFront), deadline, descriptors);
    return status ? m_socket.Send(payload.subspan(unInFront), deadline) : status;
}

os::CResult<IPCMessageHeader_t> CPipeStream::ReadHeader(os::CDeadline deadline) {
    IPCMessageHeader_t header;
    while (m_unread.size() < sizeof(header)) {
        // The clock starts at a header's first bytes and outlives the call, so short polls cannot
        // extend it. With one-second polls, those that end within the five seconds return an empty
        // header; the first that would run past them returns the time-out as an error.
        if (!m_unread.empty() && !m_partialHeaderDeadline)
            m_partialHeaderDeadline = k_transferTimeout;
        const bool bStallEndsWait =
            m_partialHeaderDeadline && m_partialHeaderDeadline->Ticks() < deadline.Ticks();

        const auto status = FillBuffer(bStallEndsWait ? *m_partialHeaderDeadline : deadline);
        if (status)
            continue;
        if (status.Error().IsTimeout() && !bStallEndsWait)
            return header;
        return status.Error();
    }
    m_partialHeaderDeadline.reset();
    TakeBuffered(std::as_writable_bytes(std::span(&header, 1)));

    // An empty header tells the caller that nothing came in time, so a peer may not send that type
    // itself.
    if (header.eType == VRMsg_None)
        return os::CError(EBADMSG);
    if (header.unLength > CIPCPipe::k_unMaxPayloadLength)
        return os::CError(EMSGSIZE);
    return header;
}

os::CStatus CPipeStream::ReadPayload(std::span<std::byte> payload) {
    payload = payload.subspan(TakeBuffered(payload));
    if (payload.empty())
        return {};

    const os::CDeadline deadline = k_transferTimeout;
    while (!payload.empty()) {
        const auto received = Receive(payload, deadline);
        if (!received)
            return received.Error();
        payload = payload.subspan(*received);
    }
    return {};
}

bool CPipeStream::HasInput() const {
    // Bytes already buffered no longer show on the socket, so they are checked first.
    return !m_unread.empty() || m_socket.Descriptor().WaitReadable(os::Duration::zero());
}

uint64_t CPipeStream::ExportHandle(os::CFileDescriptor handle) {
    if (m_eEnd != EEnd::Server || !handle ||
        m_outgoingHandles.size() == os::CLocalSocket::k_unMostDescriptors) {
        return 0;
    }
    m_outgoingHandles.push_back(std::move(handle));
    return ++m_ulExportedCount;
}

os::CFileDescriptor CPipeStream::ImportHandle(uint64_t ulExportedValue) {
    // A value below the first one kept wraps to a huge index and fails the test, as 0 - 1 does.
    // The slot stays after the move, so the other values keep their places.
    const uint64_t ulIndex = ulExportedValue - m_ulFirstReceivedValue;
    return ulIndex < m_receivedHandles.size() ? std::move(m_receivedHandles[ulIndex])
                                              : os::CFileDescriptor();
}

os::CStatus CPipeStream::FillBuffer(os::CDeadline deadline) {
    const size_t unKept = m_unread.size();
    if (unKept > 0)
        std::memmove(m_readBuffer.data(), m_unread.data(), unKept);

    const auto received = Receive(std::span(m_readBuffer).subspan(unKept), deadline);
    // Needed after a failed receive too, since the kept bytes now lie at the front of the buffer.
    m_unread = std::span(m_readBuffer).first(unKept + (received ? *received : 0));
    return received.Error();
}

os::CResult<size_t> CPipeStream::Receive(std::span<std::byte> buffer, os::CDeadline deadline) {
    // A server takes no descriptors, so no client can fill its table.
    auto received =
        m_socket.Receive(buffer, deadline, m_eEnd == EEnd::Client ? &m_receivedHandles : nullptr);
    // Each drop moves the first value along, which keeps the index right: after two drops from 1,
    // value 3 is at index 0.
    while (m_receivedHandles.size() > os::CLocalSocket::k_unMostDescriptors) {
        m_receivedHandles.erase(m_receivedHandles.begin());
        ++m_ulFirstReceivedValue;
    }
    return received;
}

size_t CPipeStream::TakeBuffered(std::span<std::byte> destination) {
    const size_t unCount = std::min(destination.size(), m_unread.size());
    std::ranges::copy(m_unread.first(unCount), destination.begin());
    m_unread = m_unread.subspan(unCount);
    return unCount;
}
