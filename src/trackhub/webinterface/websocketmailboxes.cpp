/*
 * Lets WebSocket clients own mailboxes and exchange messages as JSON text frames. OnRequest picks
 * the action by the request's "type"; Register files a forwarder under the connection's id, and
 * from then on that forwarder turns arriving messages into frames for its socket. Unregister,
 * OnClosed and Clear take forwarders out again. m_mutex guards the map, and forwarders are
 * destroyed after it is released.
 */
#include "trackhub/webinterface/websocketmailboxes.h"

#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/json.h"

using namespace vr;

bool SendJsonFrame(CWebSocket& socket, const Json::Value& message) {
    return socket.SendText(Json_ToCompactString(message));
}

namespace {

void Answer(CWebSocket& socket, const char* pchType, const std::string& sName,
            EVRMailboxError eError, const std::string& sUniqueName = {}) {
    Json::Value answer;
    answer["type"] = pchType;
    answer["name"] = sName;
    answer["error"] = int32_t(eError); // an EVRMailboxError; 0 is success
    // Registering is the one request that yields a unique name, and just when it succeeds; other
    // answers lack the member.
    if (!sUniqueName.empty())
        answer["unique_name"] = sUniqueName;
    SendJsonFrame(socket, answer);
}

} // namespace

void CWebSocketMailboxes::OnRequest(const WebSocketPtr& pSocket, const Json::Value& request) {
    const std::string sType = JsonGetString(request, "type");
    if (sType == "mailbox_register")
        return Register(pSocket, JsonGetString(request, "name"));
    if (sType == "mailbox_unregister")
        return Unregister(pSocket, JsonGetString(request, "name"));
    if (sType == "mailbox_send")
        return Send(pSocket, request);
    Json::Value answer;
    answer["type"] = "unknown_request";
    answer["request_type"] = sType;
    SendJsonFrame(*pSocket, answer);
}

void CWebSocketMailboxes::Register(const WebSocketPtr& pSocket, const std::string& sName) {
    // The forwarder holds the socket weakly: a message that arrives as it closes goes nowhere.
    const std::weak_ptr<CWebSocket> pWeakSocket = pSocket;
    auto pForwarder = std::make_unique<CMailboxForwarder>(
        m_registry, [pWeakSocket, sName](const std::string& sText) {
            const WebSocketPtr pTarget = pWeakSocket.lock();
            if (!pTarget)
                return;
            Json::Value frame;
            frame["type"] = "mailbox_message";
            frame["mailbox"] = sName;
            // A text that is not JSON still arrives, as a text.
            if (Json_ParseString(sText, frame["message"], nullptr) != JsonResult_Ok)
                frame["message"] = sText;
            SendJsonFrame(*pTarget, frame);
        });

    // Locked after pForwarder was created, so a forwarder that is not stored below is destroyed
    // once the mutex is free again.
    const std::scoped_lock lock(m_mutex);
    Registrations& registrations = m_byConnection[pSocket->GetId()];
    // This is the result for an empty name, which passes both tests below untouched. A name that
    // this connection already holds is refused without asking the registry.
    EVRMailboxError eError = VRMailboxError_InvalidName;
    if (registrations.contains(sName))
        eError = VRMailboxError_DuplicateName;
    else if (!sName.empty())
        eError = pForwarder->Register(sName);
    const std::string sUniqueName = eError ? std::string() : pForwarder->GetUniqueName();
    if (!eError)
        registrations.emplace(sName, std::move(pForwarder));
    Answer(*pSocket, "mailbox_registered", sName, eError, sUniqueName);
}

void CWebSocketMailboxes::Unregister(const WebSocketPtr& pSocket, const std::string& sName) {
    std::unique_ptr<CMailboxForwarder> pGone;
    {
        const std::scoped_lock lock(m_mutex);
        Registrations& registrations = m_byConnection[pSocket->GetId()];
        if (auto found = registrations.extract(sName))
            pGone = std::move(found.mapped());
    }
    // Read before the reset, as the pointer is what tells whether the name was registered.
    const EVRMailboxError eError = pGone ? VRMailboxError_None : VRMailboxError_InvalidHandle;
    // Destroyed outside the lock and ahead of the answer, so the forwarder is gone by the time the
    // client reads "mailbox_unregistered".
    pGone.reset();
    Answer(*pSocket, "mailbox_unregistered", sName, eError);
}

void CWebSocketMailboxes::Send(const WebSocketPtr& pSocket, const Json::Value& request) {
    const std::string sDestination = JsonGetString(request, "destination");
    const Json::Value& message = JsonMember(request, "message");
    // A string is sent as its bare characters, so "hi" arrives without quotes; any other value is
    // sent as JSON text.
    const std::string sText =
        message.isString() ? message.asString() : Json_ToStyledString(message);

    MailboxHandle_t ulFrom = k_ulInvalidMailbox;
    {
        const std::scoped_lock lock(m_mutex);
        const Registrations& registrations = m_byConnection[pSocket->GetId()];
        // "from" is looked up among this connection's own registrations, so a name registered by
        // another client is not found and the sender stays k_ulInvalidMailbox.
        if (const auto found = registrations.find(JsonGetString(request, "from"));
            found != registrations.end())
            ulFrom = found->second->GetHandle();
    }
    const EVRMailboxError eError =
        sDestination.empty()
            ? VRMailboxError_InvalidName
            : m_registry.SendMailboxMessage(ulFrom, sDestination.c_str(), sText.c_str());
    // Success gets no answer; a failure names the destination, not the sender.
    if (eError)
        Answer(*pSocket, "mailbox_send_failed", sDestination, eError);
}

void CWebSocketMailboxes::OnClosed(uint64_t ulConnectionId) {
    // Outlives the locked block, so the forwarders are destroyed without the mutex. A connection
    // with no entry leaves it empty.
    std::optional<Registrations> gone;
    {
        const std::scoped_lock lock(m_mutex);
        if (auto found = m_byConnection.extract(ulConnectionId))
            gone = std::move(found.mapped());
    }
}

void CWebSocketMailboxes::Clear() {
    // Declared ahead of the lock and therefore destroyed after it, which frees the mutex before
    // the forwarders go.
    std::map<uint64_t, Registrations> gone;
    const std::scoped_lock lock(m_mutex);
    gone.swap(m_byConnection);
}
