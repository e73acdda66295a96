#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

struct mg_connection;

/// What a WebSocket connection is for, from the path of its handshake.
enum class EWebSocketKind {
    General, ///< "/mailbox" and any other path: mailboxes, or the store client.
    Console, ///< "/console": log lines out, typed lines in.
};

/// One open WebSocket connection. Any thread may send on it; once its close handler has marked it
/// closed, sending does nothing, as the server frees the connection after that handler.
class CWebSocket {
public:
    CWebSocket(mg_connection* pConnection, uint64_t ulId, EWebSocketKind eKind)
        : m_pConnection(pConnection), m_ulId(ulId), m_eKind(eKind) {}

    /// Never 0, and not used again while the server runs.
    uint64_t GetId() const { return m_ulId; }
    EWebSocketKind GetKind() const { return m_eKind; }

    /// False once it is closed, or when the peer is gone.
    bool SendText(std::string_view svText);
    bool SendBinary(std::span<const uint8_t> bytes);
    /// Asks the peer to close; its answer ends the connection.
    bool SendClose();

    void MarkClosed();

private:
    bool Send(int nOpcode, const void* pData, size_t unSize);

    std::mutex m_mutex; ///< Held while writing, so that frames do not interleave.
    mg_connection* m_pConnection;
    const uint64_t m_ulId;
    const EWebSocketKind m_eKind;
};

using WebSocketPtr = std::shared_ptr<CWebSocket>;
