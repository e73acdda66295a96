/*
 * Sends a JSON request to another mailbox and polls this one until an answer comes or time runs
 * out. SendAndWaitForReply holds the mutex for the whole exchange: it empties the queue, stamps
 * the request with an id and this mailbox's name, sends it, waits, and checks the message that
 * arrives. The order matters, since emptying the queue after sending could throw away the answer
 * itself.
 */
#include "vrcommon/mailbox/vrreplymailbox.h"

#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

// The sleep between two looks at the queue, so a reply can go unnoticed for about this long.
constexpr uint32_t k_unPollIntervalMs = 2;

bool IsExpectedReply(const Json::Value& message, uint32_t unId, const std::string& sType) {
    const uint32_t unReceivedId = JsonGetUint32(message, "message_id");
    const std::string sReceivedType = JsonGetString(message, "type");
    // If request 7 timed out and its answer arrives during the wait for 8, the ids differ and it
    // is refused.
    if (unReceivedId != unId) {
        LogInfo("Sent message id %u, received %u (%s). Rejecting response.\n", unId, unReceivedId,
                sReceivedType.c_str());
        return false;
    }
    if (sReceivedType != sType) {
        LogInfo("Expected response %s, received %s. Rejecting response.\n", sType.c_str(),
                sReceivedType.c_str());
        return false;
    }
    return true;
}

} // namespace

EVRMailboxError CVRReplyMailbox::Register(const std::string& sGroup) {
    if (sGroup.find('/') != std::string::npos) {
        LogInfo("CVRReplyMailbox requires that the user only specify a group name so the full name "
                "can be unique: %s\n",
                sGroup.c_str());
        return VRMailboxError_InvalidName;
    }
    return CVRMailboxBase::Register(sGroup);
}

EVRMailboxError CVRReplyMailbox::SendAndWaitForReply(const std::string& sTo, Json::Value request,
                                                     const std::string& sReplyType,
                                                     Json::Value& reply, double flTimeoutSeconds) {
    // Time spent waiting for the lock does not count towards the time-out, whose deadline is set
    // later, in WaitForMessage.
    const std::scoped_lock lock(m_mutex);
    reply = Json::Value();

    // A reply that came after its time-out would otherwise be taken for this one.
    DiscardMessages();

    // The id advances even if sending fails, so a number is not used again until the counter
    // wraps.
    const uint32_t unId = m_unNextMessageId++;
    JsonMakeMember(request, "message_id") = unId;
    JsonMakeMember(request, "returnAddress") = GetName();
    if (const EVRMailboxError eError = SendJsonMessage(sTo, request))
        return eError;

    Json::Value message;
    const EVRMailboxError eError = WaitForMessage(message, flTimeoutSeconds);
    if (eError == VRMailboxError_Timeout)
        LogInfo("Timed out waiting for reply of type %s from %s\n", sReplyType.c_str(),
                sTo.c_str());
    if (eError)
        return eError;
    if (!IsExpectedReply(message, unId, sReplyType))
        return VRMailboxError_ReplyRejected;
    reply = std::move(message);
    return VRMailboxError_None;
}

void CVRReplyMailbox::DiscardMessages() {
    Json::Value message;
    EVRMailboxError eError;
    do {
        // A message that cannot be parsed does not stop the clearing; an error other than that
        // does, including the one for an empty queue.
        eError = GetNextMessage(message);
    } while (eError == VRMailboxError_None || eError == VRMailboxError_ParseFailed);
}

EVRMailboxError CVRReplyMailbox::WaitForMessage(Json::Value& message, double flTimeoutSeconds) {
    const int64_t nDeadline = GetTicks() + SecondsToTicks(flTimeoutSeconds);
    while (GetTicks() < nDeadline) {
        // Sleeping comes before looking, so a message that arrives during the last sleep is still
        // returned. With a time-out of 0 or less the queue is not looked at.
        ThreadSleep(k_unPollIntervalMs);
        if (const auto eError = GetNextMessage(message); eError != VRMailboxError_NoMessage)
            return eError;
    }
    return VRMailboxError_Timeout;
}
