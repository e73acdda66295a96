/*
 * Connects WebSocket consoles with the mailbox registry. OnOpened gives each connection a mailbox
 * of its own, whose forwarder thread turns answers into "reply" lines on the socket. Typed lines
 * take the other way: OnLine passes them to Help or SendCommand, which send a message that names
 * that mailbox as its return address. Deliver spreads log messages over the open consoles. All of
 * these share m_consoles under m_mutex, while the forwarder's sink works without that lock.
 */
#include "trackhub/webinterface/webconsoles.h"

#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/webinterface/websocketmailboxes.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr const char* k_pchUsage =
    "Commands: \"help\"; \"help MAILBOX\" lists what that mailbox handles; "
    "\"MAILBOX TYPE [KEY=VALUE]...\" sends it a message, whose answer is shown here.";

void SendConsoleLine(CWebSocket& socket, const char* pchType, const std::string& sText) {
    Json::Value line;
    line["sType"] = pchType;
    line["sMessage"] = sText;
    SendJsonFrame(socket, line);
}

// The connection id fills the first word of the event's data. The event concerns no device, hence
// the invalid device index.
void PostConsoleEvent(CEventQueue& events, EVREventType eType, uint64_t ulConnectionId) {
    VREventData_t data{};
    data.rulWords[0] = ulConnectionId;
    events.QueueEvent(eType, k_unTrackedDeviceIndexInvalid, data);
}

/// The answer to "request_handlers" as a line for people; other answers as their JSON.
std::string DescribeReply(const std::string& sText) {
    // An answer that does not parse as JSON is shown just as it came.
    Json::Value reply;
    if (Json_ParseString(sText, reply, nullptr) != JsonResult_Ok)
        return sText;
    if (JsonGetString(reply, "type") != "request_handlers_response")
        return Json_ToCompactString(reply);
    std::vector<std::string> types;
    for (const Json::Value& type : JsonAsArray(JsonMember(reply, "handlers")))
        types.push_back(JsonAsString(type));
    return "Handles: " + JoinStrings(types, ", ");
}

} // namespace

// With the return address "r", the line "web_input get_state a=1 b=x=y" gives the mailbox
// "web_input" and the message {type: "get_state", a: "1", b: "x=y", returnAddress: "r"}. Repeated
// spaces are skipped, and since words are split at spaces, a value cannot contain one.
std::optional<std::pair<std::string, Json::Value>>
ParseConsoleCommand(std::string_view svLine, const std::string& sReturnAddress) {
    std::vector<std::string> words;
    for (std::string& sWord : SplitString(TrimString(svLine), ' ')) {
        if (!sWord.empty())
            words.push_back(std::move(sWord));
    }
    if (words.size() < 2)
        return std::nullopt;
    Json::Value message;
    message["type"] = words[1];
    for (size_t unWord = 2; unWord < words.size(); ++unWord) {
        // The first "=" ends the key, so a value may hold more of them or be empty ("a="). A word
        // without "=" or with an empty key rejects the whole line, and the caller shows the usage
        // text.
        const size_t unEquals = words[unWord].find('=');
        if (unEquals == std::string::npos || unEquals == 0)
            return std::nullopt;
        message[words[unWord].substr(0, unEquals)] = words[unWord].substr(unEquals + 1);
    }
    // Written after the typed pairs, so that a typed "returnAddress=..." cannot divert the answer.
    message["returnAddress"] = sReturnAddress;
    return std::pair{words[0], std::move(message)};
}

void CWebConsoles::OnOpened(const WebSocketPtr& pSocket) {
    // The sink runs on the forwarder's thread and holds the socket weakly: it does not prolong the
    // connection's life, and an answer that comes after the socket has gone is dropped.
    const std::weak_ptr<CWebSocket> pWeakSocket = pSocket;
    auto pReplies =
        std::make_unique<CMailboxForwarder>(m_registry, [pWeakSocket](const std::string& sText) {
            if (const WebSocketPtr pTarget = pWeakSocket.lock())
                SendConsoleLine(*pTarget, "reply", DescribeReply(sText));
        });
    // Without a reply mailbox the console still shows log lines and sends commands, but gets no
    // answers. pReplies is therefore null for such a console, and its users check for that.
    if (pReplies->Register("web_console") != VRMailboxError_None)
        pReplies.reset();
    {
        const std::scoped_lock lock(m_mutex);
        m_consoles[pSocket->GetId()] = {pSocket, std::move(pReplies)};
    }
    // Announced only once the console is in the map, so that lines sent in response to the event
    // find it there.
    PostConsoleEvent(m_events, VREvent_ConsoleOpened, pSocket->GetId());
}

void CWebConsoles::OnClosed(uint64_t ulConnectionId) {
    // Declared outside the locked block, because destroying the console joins its forwarder
    // thread. That wait then happens after the lock is released, and other consoles are not held
    // up by it.
    std::optional<Console_t> gone;
    {
        const std::scoped_lock lock(m_mutex);
        auto found = m_consoles.extract(ulConnectionId);
        if (!found)
            return;
        gone = std::move(found.mapped());
    }
    PostConsoleEvent(m_events, VREvent_ConsoleClosed, ulConnectionId);
}

void CWebConsoles::Clear() {
    // Declared before the lock, so it is destroyed after the lock is released; the forwarder
    // threads are joined then. No closing events are posted, and a later OnClosed for one of these
    // ids finds nothing and posts none either.
    std::map<uint64_t, Console_t> gone;
    const std::scoped_lock lock(m_mutex);
    gone.swap(m_consoles);
}

void CWebConsoles::OnLine(const WebSocketPtr& pSocket, std::string_view svLine) {
    // Held until the command is sent, because Help and SendCommand use a reference into the map
    // that OnClosed or Clear could otherwise remove.
    std::unique_lock lock(m_mutex);
    const auto found = m_consoles.find(pSocket->GetId());
    if (found == m_consoles.end())
        return;
    const Console_t& console = found->second;
    const std::vector<std::string> words = SplitString(TrimString(svLine), ' ');
    if (words.empty() || words[0].empty())
        return;
    // Taken before any mailbox is looked up, so a mailbox named "help" cannot be addressed from a
    // console.
    if (words[0] == "help")
        return Help(console, words.size() > 1 ? std::string_view(words[1]) : std::string_view());
    SendCommand(console, svLine);
}

void CWebConsoles::Help(const Console_t& console, std::string_view svMailbox) {
    if (svMailbox.empty() || !console.pReplies)
        return SendConsoleLine(*console.pSocket, "reply", k_pchUsage);
    // The answer does not come back here: it arrives in the console's own mailbox, and
    // DescribeReply turns it into the "Handles: ..." line.
    Json::Value request;
    request["type"] = "request_handlers";
    request["returnAddress"] = console.pReplies->GetUniqueName();
    const std::string sText = Json_ToStyledString(request);
    if (m_registry.SendMailboxMessage(console.pReplies->GetHandle(), std::string(svMailbox).c_str(),
                                      sText.c_str()) != VRMailboxError_None)
        SendConsoleLine(*console.pSocket, "reply", "No such mailbox: " + std::string(svMailbox));
}

void CWebConsoles::SendCommand(const Console_t& console, std::string_view svLine) {
    const std::string sReturnAddress = console.pReplies ? console.pReplies->GetUniqueName() : "";
    const auto command = ParseConsoleCommand(svLine, sReturnAddress);
    if (!command)
        return SendConsoleLine(*console.pSocket, "reply", k_pchUsage);
    const std::string sText = Json_ToStyledString(command->second);
    const MailboxHandle_t ulFrom =
        console.pReplies ? console.pReplies->GetHandle() : k_ulInvalidMailbox;
    if (m_registry.SendMailboxMessage(ulFrom, command->first.c_str(), sText.c_str()) !=
        VRMailboxError_None)
        SendConsoleLine(*console.pSocket, "reply", "No such mailbox: " + command->first);
}

void CWebConsoles::Deliver(const std::vector<std::pair<uint64_t, Json::Value>>& messages) {
    if (messages.empty())
        return;
    // The sockets are copied under the lock and written to without it, so that a slow send does
    // not block the opening, closing or typing of other consoles. The shared pointers keep a
    // socket alive if its console closes meanwhile.
    std::vector<WebSocketPtr> sockets;
    {
        const std::scoped_lock lock(m_mutex);
        for (const auto& [ulId, console] : m_consoles)
            sockets.push_back(console.pSocket);
    }
    for (const auto& [ulTarget, message] : messages) {
        const std::string sText = Json_ToCompactString(message);
        for (const WebSocketPtr& pSocket : sockets) {
            if (ulTarget == 0 || ulTarget == pSocket->GetId())
                pSocket->SendText(sText);
        }
    }
}
