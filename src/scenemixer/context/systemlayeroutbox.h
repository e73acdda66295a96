#pragma once

#include "vrcommon/mailbox/vrmailboxbase.h"

#include <json/value.h>

#include <mutex>
#include <string>
#include <vector>

/// What the compositor asks of the system layer, whose mailbox is reached through the server's
/// even in this process. Each message sets a state that the next of its kind replaces: a fade of
/// one type, the scene's alpha. One that the server did not take, because it stood still or was
/// busy, is kept and sent again, ahead of later ones, by the next send or flush; only the newest
/// of each kind is kept. One that the server took and refused is dropped. For any thread.
class CSystemLayerOutbox {
public:
    CSystemLayerOutbox(const CVRMailboxBase& mailbox, std::string sDestination)
        : m_mailbox(mailbox), m_sDestination(std::move(sDestination)) {}

    /// The message needs a "type".
    void Send(Json::Value message);

    /// Sends what is kept.
    void Flush();

private:
    struct Kept_t {
        std::string sKind;
        Json::Value message;
    };

    static std::string GetKind(const Json::Value& message);
    /// The caller holds the lock.
    void SendKept();

    const CVRMailboxBase& m_mailbox;
    const std::string m_sDestination;
    std::mutex m_mutex; ///< Held while sending, so that messages go in the order they were given.
    std::vector<Kept_t> m_kept; ///< Oldest first, one of each kind.
    bool m_bLoggedFailure = false;
};
