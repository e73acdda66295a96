#pragma once

#include "tandril/mailbox.h"

#include <string>
#include <vector>

namespace Json {
class Value;
}

/// Owns one mailbox, through the process's vr::IVRMailbox; without that interface every operation
/// gives VRMailboxError_NoInterface. It belongs to one thread, but any thread may send while it
/// stays registered.
class CVRMailboxBase {
public:
    CVRMailboxBase() = default;
    CVRMailboxBase(const CVRMailboxBase&) = delete;
    CVRMailboxBase& operator=(const CVRMailboxBase&) = delete;
    virtual ~CVRMailboxBase();

    /// A name without '/' joins that group. Success gives up an earlier registration.
    virtual vr::EVRMailboxError Register(const std::string& sName);
    virtual vr::EVRMailboxError Unregister();

    bool IsRegistered() const { return m_ulHandle != vr::k_ulInvalidMailbox; }

    /// The unique name, which serves as a return address. Empty while not registered.
    const std::string& GetName() const { return m_sName; }

    /// Takes the oldest message, also one that is not JSON.
    vr::EVRMailboxError GetNextMessage(Json::Value& message);

    /// The destination is a mailbox or a whole group.
    vr::EVRMailboxError SendMessage(const std::string& sTo, const std::string& sText) const;
    vr::EVRMailboxError SendJsonMessage(const std::string& sTo, const Json::Value& message) const;

private:
    std::string m_sName;
    vr::MailboxHandle_t m_ulHandle = vr::k_ulInvalidMailbox;
    std::vector<char> m_receiveBuffer;
};

/// Takes a mailbox's oldest message into the buffer as a terminated text. The buffer, which must
/// not be empty, grows when the text needs it.
vr::EVRMailboxError FetchMailboxText(vr::IVRMailbox& mailboxes, vr::MailboxHandle_t ulHandle,
                                     std::vector<char>& buffer);
