#pragma once

#include "vrcommon/mailbox/vrmailboxbase.h"

#include <functional>
#include <map>

/// A mailbox with one handler for each message type, pumped by its owner's loop.
///
/// A message is a JSON object. Its "type" selects the handler, in any case. A request also has a
/// "returnAddress", and may have a "message_id" that the reply repeats.
class CVRMailbox : public CVRMailboxBase {
public:
    /// The message may be anything that is JSON: read it through vrcore/json.h.
    using Handler = std::function<void(const Json::Value& message)>;

    /// From then on the mailbox answers "request_handlers" with the types that it handles.
    vr::EVRMailboxError Register(const std::string& sName) override;

    /// Also removes every handler.
    vr::EVRMailboxError Unregister() override;

    /// Replaces an earlier handler of that type.
    void RegisterHandler(const std::string& sType, Handler handler);

    /// Passes every message of that type on to another mailbox.
    void RegisterForward(const std::string& sType, const std::string& sTo);

    /// Handles the waiting messages, oldest first. One that is not JSON ends this round.
    /// A handler may change the handlers, and may unregister the mailbox.
    void PumpMessages();

    vr::EVRMailboxError SendReply(const Json::Value& request, Json::Value reply) const;

private:
    void OnRequestHandlers(const Json::Value& request) const;

    std::map<std::string, Handler> m_handlers; ///< By lower-case type.
};
