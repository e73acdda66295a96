#pragma once

#include "trackhub/webinterface/mailboxforwarder.h"
#include "trackhub/webinterface/websocket.h"

#include <json/value.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class CEventQueue;

/// The consoles: WebSocket connections that show the log lines which processes send for them,
/// and pass typed lines on to mailboxes. For any thread.
///
/// Each console is announced to every process with VREvent_ConsoleOpened, its connection id in
/// the first 64 bits of the data, and VREvent_ConsoleClosed when it goes. A process then sends
/// its lines with that id, or with 0 for every console.
class CWebConsoles {
public:
    CWebConsoles(CVRMailboxServer& registry, CEventQueue& events)
        : m_registry(registry), m_events(events) {}

    void OnOpened(const WebSocketPtr& pSocket);
    void OnLine(const WebSocketPtr& pSocket, std::string_view svLine);
    void OnClosed(uint64_t ulConnectionId);
    void Clear();

    /// Sends "logmessage" messages to their consoles.
    void Deliver(const std::vector<std::pair<uint64_t, Json::Value>>& messages);

private:
    struct Console_t {
        WebSocketPtr pSocket;
        std::unique_ptr<CMailboxForwarder> pReplies; ///< Where its commands are answered.
    };

    void Help(const Console_t& console, std::string_view svMailbox);
    void SendCommand(const Console_t& console, std::string_view svLine);

    CVRMailboxServer& m_registry;
    CEventQueue& m_events;
    std::mutex m_mutex;
    std::map<uint64_t, Console_t> m_consoles;
};

/// A console's typed line "mailbox type key=value ..." as the message it sends: the type, each
/// pair as a text member, and the return address. Nothing without a mailbox and a type.
std::optional<std::pair<std::string, Json::Value>>
ParseConsoleCommand(std::string_view svLine, const std::string& sReturnAddress);
