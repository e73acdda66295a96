#pragma once

#include "tandril/mailbox.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

class CConnectionThread;

/// The server's end of one client's mailboxes. The client may read and unregister only those that
/// it registered, and they go when it does. A message that it fetched stays handed out until its
/// next fetch counts it as taken: the response may have come after the client stopped waiting.
class CMailboxConnection {
public:
    explicit CMailboxConnection(vr::IVRMailbox& registry) : m_registry(registry) {}
    ~CMailboxConnection() { Close(); }

    /// Serves the four mailbox requests. This object must outlive the thread.
    void RegisterHandlers(CConnectionThread& connection);

    /// For the end of the connection, from any thread: unregisters its mailboxes, and refuses a
    /// registration that is still on its way.
    void Close();

private:
    vr::EVRMailboxError Register(const std::string& sName, vr::MailboxHandle_t* pulHandle,
                                 std::string* psUniqueName);
    vr::EVRMailboxError Unregister(vr::MailboxHandle_t ulHandle);
    vr::EVRMailboxError Fetch(vr::MailboxHandle_t ulHandle, uint32_t unTaken, std::string* psText,
                              uint32_t* punNumber);

    struct HandedOut_t {
        uint32_t unNumber = 0; ///< Of the message handed out, else of the next one.
        std::optional<std::string> sText;
    };

    vr::IVRMailbox& m_registry;
    std::mutex m_mutex;
    std::map<vr::MailboxHandle_t, HandedOut_t> m_ownMailboxes;
    bool m_bClosed = false;
};
