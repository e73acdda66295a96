#pragma once

#include "tandril/handles.h"
#include "tandril/mailbox.h"

#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>

class CAppCore;

/// This process's mailboxes in the server. Polling an empty one sends nothing until its generation
/// counter moves. For any thread.
class CVRMailboxClient final : public vr::IVRMailbox {
public:
    explicit CVRMailboxClient(CAppCore& connection) : m_connection(connection) {}

    /// Forgets the mailboxes, which the server drops with the connection.
    void Cleanup();

    vr::EVRMailboxError RegisterMailbox(const char* pchName, vr::MailboxHandle_t* pulHandle,
                                        char* pchUniqueName, uint32_t unUniqueNameSize) override;
    vr::EVRMailboxError UnregisterMailbox(vr::MailboxHandle_t ulHandle) override;
    vr::EVRMailboxError SendMailboxMessage(vr::MailboxHandle_t ulFrom, const char* pchTo,
                                           const char* pchText) override;
    vr::EVRMailboxError GetNextMessage(vr::MailboxHandle_t ulHandle, char* pchBuffer,
                                       uint32_t unBufferSize, uint32_t* punNeededSize) override;

private:
    struct MailboxRecord_t {
        /// Hands out the oldest fetched message, or keeps it when it does not fit.
        vr::EVRMailboxError TakeFetched(std::span<char> buffer, uint32_t& unNeededSize);

        vr::PathHandle_t ulGenerationPath;
        int32_t nGenerationWhenEmpty = 0;
        uint32_t unTaken = 0; ///< Of the mailbox's messages, which the server counts too.
        /// More than one only when several threads fetched with buffers too small.
        std::deque<std::string> fetched;
    };

    /// Null for a handle that is not registered. The caller holds the lock.
    MailboxRecord_t* FindRecord(vr::MailboxHandle_t ulHandle);

    CAppCore& m_connection;
    std::mutex m_mutex; ///< Never held during a request.
    std::map<vr::MailboxHandle_t, MailboxRecord_t> m_records;
};
