#pragma once

#include "vrcommon/mailbox/vrmailboxbase.h"

#include <mutex>

/// A mailbox from which to ask another one something and wait for the answer. Threads that ask
/// through the same one take turns.
class CVRReplyMailbox : public CVRMailboxBase {
public:
    /// Takes a bare group name, within which the mailbox gets a unique one.
    vr::EVRMailboxError Register(const std::string& sGroup) override;

    /// Adds "message_id" and "returnAddress" to the request, and waits that long (a second unless
    /// given) for a reply with that id and type. The first message to arrive decides. On failure
    /// the reply is null.
    vr::EVRMailboxError SendAndWaitForReply(const std::string& sTo, Json::Value request,
                                            const std::string& sReplyType, Json::Value& reply,
                                            double flTimeoutSeconds = 1);

private:
    void DiscardMessages();
    vr::EVRMailboxError WaitForMessage(Json::Value& message, double flTimeoutSeconds);

    std::mutex m_mutex;
    uint32_t m_unNextMessageId = 1;
};
