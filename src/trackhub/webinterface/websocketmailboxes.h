#pragma once

#include "trackhub/webinterface/mailboxforwarder.h"
#include "trackhub/webinterface/websocket.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>

/// Mailboxes that pages and programs hold through a WebSocket, in the system's one registry.
/// The protocol is in docs/web.md. For any thread: each connection's frames come on its own.
class CWebSocketMailboxes {
public:
    explicit CWebSocketMailboxes(CVRMailboxServer& registry) : m_registry(registry) {}

    /// A text frame of a general connection.
    void OnRequest(const WebSocketPtr& pSocket, const Json::Value& request);

    /// Unregisters every mailbox of the connection.
    void OnClosed(uint64_t ulConnectionId);

    /// All of them, as when the server stops.
    void Clear();

private:
    using Registrations = std::map<std::string, std::unique_ptr<CMailboxForwarder>>;

    void Register(const WebSocketPtr& pSocket, const std::string& sName);
    void Unregister(const WebSocketPtr& pSocket, const std::string& sName);
    void Send(const WebSocketPtr& pSocket, const Json::Value& request);

    CVRMailboxServer& m_registry;
    std::mutex m_mutex;
    std::map<uint64_t, Registrations> m_byConnection; ///< Each connection's, by name.
};

/// Sends a JSON object as one text frame.
bool SendJsonFrame(CWebSocket& socket, const Json::Value& message);
