/*
 * Writes frames to one connection under a mutex; the public senders differ in the opcode and data
 * that they hand to Send.
 */
#include "trackhub/webinterface/websocket.h"

#include <civetweb.h>

bool CWebSocket::SendText(std::string_view svText) {
    return Send(MG_WEBSOCKET_OPCODE_TEXT, svText.data(), svText.size());
}

bool CWebSocket::SendBinary(std::span<const uint8_t> bytes) {
    return Send(MG_WEBSOCKET_OPCODE_BINARY, bytes.data(), bytes.size());
}

bool CWebSocket::Send(int nOpcode, const void* pData, size_t unSize) {
    const std::scoped_lock lock(m_mutex);
    if (!m_pConnection)
        return false;
    // The write is made first; an empty frame, such as the one from SendClose, then counts as sent
    // whatever it returned.
    return mg_websocket_write(m_pConnection, nOpcode, static_cast<const char*>(pData), unSize) >
               0 ||
           unSize == 0;
}

bool CWebSocket::SendClose() {
    return Send(MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, nullptr, 0);
}

void CWebSocket::MarkClosed() {
    // Waits for a write in progress, so no sender still uses the connection once this returns.
    const std::scoped_lock lock(m_mutex);
    m_pConnection = nullptr;
}
