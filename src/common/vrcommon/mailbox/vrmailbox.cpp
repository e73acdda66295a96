/*
 * Dispatches JSON messages to handlers by their type, on top of the base class's registration,
 * receiving and sending. The pump takes messages one at a time, looks up the lower-case type and
 * calls the handler, which may answer through SendReply. One handler is built in: it reports the
 * types of all the others.
 */
#include "vrcommon/mailbox/vrmailbox.h"

#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {
constexpr const char* k_pchRequestHandlers = "request_handlers";
}

EVRMailboxError CVRMailbox::Register(const std::string& sName) {
    const EVRMailboxError eError = CVRMailboxBase::Register(sName);
    // Added only on success. Handlers set before this call stay, so an owner may fill the map
    // first.
    if (eError == VRMailboxError_None)
        RegisterHandler(k_pchRequestHandlers,
                        std::bind_front(&CVRMailbox::OnRequestHandlers, this));
    return eError;
}

EVRMailboxError CVRMailbox::Unregister() {
    const EVRMailboxError eError = CVRMailboxBase::Unregister();
    // A failed call, such as one on a mailbox that isn't registered, leaves the handlers in place.
    if (eError == VRMailboxError_None)
        m_handlers.clear();
    return eError;
}

void CVRMailbox::RegisterHandler(const std::string& sType, Handler handler) {
    m_handlers[StringToLower(sType)] = std::move(handler);
}

void CVRMailbox::RegisterForward(const std::string& sType, const std::string& sTo) {
    RegisterHandler(sType,
                    [this, sTo](const Json::Value& message) { SendJsonMessage(sTo, message); });
}

void CVRMailbox::PumpMessages() {
    // Any error ends the loop: an empty queue, a text that doesn't parse, or the invalid handle
    // left by a handler that unregistered the mailbox. After a parse failure the later messages
    // wait for the next call.
    for (Json::Value message; GetNextMessage(message) == VRMailboxError_None;) {
        const std::string sType = StringToLower(JsonGetString(message, "type"));
        const auto found = m_handlers.find(sType);
        // A copy, which outlives whatever the handler does to the map.
        if (const Handler handler = found != m_handlers.end() ? found->second : nullptr) {
            handler(message);
        } else {
            LogInfo("Mailbox %s received message %s, which it didn't have a handler for\n",
                    GetName().c_str(), sType.c_str());
        }
    }
}

EVRMailboxError CVRMailbox::SendReply(const Json::Value& request, Json::Value reply) const {
    const Json::Value& returnAddress = JsonMember(request, "returnAddress");
    if (!returnAddress.isString() || returnAddress.asString().empty())
        return VRMailboxError_NoReturnAddress;
    JsonMakeMember(reply, "message_id") = JsonMember(request, "message_id");
    return SendJsonMessage(returnAddress.asString(), reply);
}

void CVRMailbox::OnRequestHandlers(const Json::Value& request) const {
    Json::Value reply;
    reply["type"] = "request_handlers_response";
    Json::Value& types = reply["handlers"] = Json::arrayValue;
    for (const auto& [sType, handler] : m_handlers) {
        if (sType != k_pchRequestHandlers)
            types.append(sType);
    }
    // The result is dropped, so a request without a return address gets no answer.
    SendReply(request, std::move(reply));
}
