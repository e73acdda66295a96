#include "tethra/driver_tethra/session/cwinsockimpl.h"

#include "tethra/driver_tethra/session/ccontrolconnection.h"

#include "vrcore/log.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>

CWinsockImpl::CWinsockImpl(os::CFileDescriptor socket, CControlConnection& connection)
    : m_connection(connection), m_socket(std::move(socket)) {}

CWinsockImpl::~CWinsockImpl() = default;

void CWinsockImpl::Send(const void* pData, size_t unSize) {
    if (!m_socket)
        return;
    if (m_pending.size() + unSize > k_unMaxPendingBytes) {
        LogWithLevel(LogLevel_Warning,
                     "Control connection %d holds %zu unsent bytes; dropping the connection",
                     m_socket.Get(), m_pending.size() + unSize);
        Close();
        m_connection.MarkDisconnected();
        return;
    }
    const auto* pBytes = static_cast<const std::byte*>(pData);
    m_pending.insert(m_pending.end(), pBytes, pBytes + unSize);
    if (m_pending.empty())
        return;
    const ssize_t nSent =
        ::send(m_socket.Get(), m_pending.data(), m_pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (nSent < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            LogWithLevel(LogLevel_Warning, "Error sending to control connection %d: %d",
                         m_socket.Get(), errno);
            Fail();
        }
        return;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + nSent);
}

void CWinsockImpl::Receive() {
    std::array<std::byte, k_unReceiveChunk> chunk;
    while (m_socket) {
        const ssize_t nRead = ::recv(m_socket.Get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (nRead > 0) {
            LogInfo("Bytes received for control connection %d: %d", m_socket.Get(),
                    static_cast<int>(nRead));
            m_connection.OnBytesReceived(chunk.data(), static_cast<size_t>(nRead));
        } else if (nRead == 0) {
            LogInfo("Control Connection %d closing...", m_socket.Get());
            m_connection.OnPeerClosed();
            return;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else if (errno != EINTR) {
            LogWithLevel(LogLevel_Warning, "recv failed with error: %d\n", errno);
            Fail();
            return;
        }
    }
}

void CWinsockImpl::Close() {
    if (!m_socket)
        return;
    if (::shutdown(m_socket.Get(), SHUT_WR) != 0 && errno != ENOTCONN)
        LogWithLevel(LogLevel_Error, "shutdown failed with error: %d\n", errno);
    m_socket.Close();
}

void CWinsockImpl::Fail() {
    Close();
    m_connection.MarkDisconnected();
}
