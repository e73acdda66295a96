#pragma once

#include "os/event.h"
#include "tandril/mailbox.h"
#include "tandril/propertyaccessor.h"
#include "vrcore/ipc/syncobjects.h"

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// The system's one registry of mailboxes. For any thread.
///
/// Messages to a "group/member" name that has no mailbox wait for it, the last hundred of them,
/// for the 256 names that were last sent to.
/// Messages to a bare group reach the members that it has at that moment.
class CVRMailboxServer final : public vr::IVRMailbox {
public:
    /// The paths carry each mailbox's generation: see mailboxgeneration.h. onSend runs at each
    /// send, on the sender's thread and under the registry's lock, for a reader that polls.
    explicit CVRMailboxServer(vr::IVRPaths& paths, std::function<void()> onSend = {})
        : m_paths(&paths), m_onSend(std::move(onSend)) {}

    vr::EVRMailboxError RegisterMailbox(const char* pchName, vr::MailboxHandle_t* pulHandle,
                                        char* pchUniqueName, uint32_t unUniqueNameSize) override;
    vr::EVRMailboxError UnregisterMailbox(vr::MailboxHandle_t ulHandle) override;
    vr::EVRMailboxError SendMailboxMessage(vr::MailboxHandle_t ulFrom, const char* pchTo,
                                           const char* pchText) override;
    vr::EVRMailboxError GetNextMessage(vr::MailboxHandle_t ulHandle, char* pchBuffer,
                                       uint32_t unBufferSize, uint32_t* punNeededSize) override;

    /// Sends one "mailbox_registered" as soon as the name or group has a mailbox. Of the requests
    /// that still wait, the 256 newest are kept.
    void RequestRegistrationNotification(const std::string& sName,
                                         const std::string& sReturnAddress, int32_t nMessageId);

    /// That mailbox gets a "mailbox_unhandled_message" for each message that has to wait, until it
    /// is unregistered. A name that has no mailbox is ignored.
    void AddUnhandledMessageListener(const std::string& sMailboxName);

    /// Writes the generations that the system paths' writers kept out when they changed. The
    /// server's main loop calls it in every frame.
    void PublishGenerations();

    /// An auto-reset event that every send to this lower-case destination sets. It stays the
    /// registry's, and is valid until it is removed.
    os::CEvent* CreateMessageEvent(const char* pchName);
    bool RemoveMessageEvent(const os::CEvent* pEvent);

private:
    /// The members of a group share one copy of a text.
    using Queue = std::deque<std::shared_ptr<const std::string>>;

    struct Name_t {
        std::string sName;
        std::string sGroup;

        bool IsGroup() const { return sName == sGroup; }
    };

    struct Mailbox_t {
        Name_t name;
        Queue queue;
        vr::PathHandle_t ulGenerationPath;
        uint32_t unGeneration = 0;
    };

    struct Watcher_t {
        std::string sReturnAddress;
        int32_t nMessageId;
    };

    struct MessageEvent_t {
        std::string sDestination;
        os::CEvent event{os::EReset::Auto};
    };

    /// Nothing for a name with a second '/'.
    static std::optional<Name_t> ParseMailboxName(std::string_view svText);

    vr::EVRMailboxError CheckNewName(const Name_t& name) const;
    std::vector<Watcher_t> TakeWatchers(const Name_t& name);
    void RaiseGeneration(Mailbox_t& mailbox);
    void TryPublishGenerations();
    bool Deliver(const Name_t& destination, const char* pchText);
    vr::EVRMailboxError SendMessageInternal(vr::MailboxHandle_t ulFrom, const char* pchTo,
                                            const char* pchText, bool bNotifyListeners);
    void NotifyRegistered(const Watcher_t& watcher, const std::string& sName);
    void NotifyUnhandled(const std::multiset<std::string>& listeners, const std::string& sName,
                         const char* pchText);

    const vr::CPathAccessor m_paths;
    const std::function<void()> m_onSend;

    std::mutex m_mutex; ///< Guards all below. Notifications are sent without it.
    std::map<vr::MailboxHandle_t, Mailbox_t> m_mailboxes;
    /// Each mailbox under its unique name and under its group, in the order of registration.
    std::multimap<std::string, Mailbox_t*> m_mailboxesByAddress;
    std::map<std::string, std::vector<Watcher_t>> m_watchersByAddress;
    std::deque<std::string> m_watchedAddresses; ///< One for each watcher, the oldest first.
    std::map<std::string, Queue> m_pendingByName;
    std::deque<std::string> m_pendingNames; ///< Those of m_pendingByName, the oldest first.
    std::multiset<std::string> m_unhandledListeners;
    std::list<MessageEvent_t> m_messageEvents;
    vr::MailboxHandle_t m_ulNextHandle = 1;
    /// Each generation path's newest value, or nothing for an erasure, still to be written.
    std::map<vr::PathHandle_t, std::optional<int32_t>> m_unpublished;
    /// The write lock of the system paths in every process; null until it can be opened.
    std::unique_ptr<IPC::IMutex> m_pPathWriters;
};
