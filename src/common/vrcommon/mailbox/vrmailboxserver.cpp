/*
 * Keeps the mailboxes, their queues and what waits for names not yet registered, all under one
 * mutex. A send parses the destination, signals events, then queues the text for each matching
 * mailbox or parks it under the name; registering that name later picks the parked texts up. Every
 * arrival also raises the mailbox's counter, which is published through the system paths when
 * their write lock is free. Notifications are themselves sends and take the mutex again, so they
 * go out after it is released.
 */
#include "vrcommon/mailbox/vrmailboxserver.h"

#include "tandril/containerhandles.h"
#include "vrcommon/mailbox/mailboxgeneration.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcore/assert.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr uint32_t k_unMaxGroupLength = 64;
constexpr size_t k_unMaxPendingMessages = 100;
/// Any client can name any mailbox, so what waits is bounded in names as well as in messages.
constexpr size_t k_unMaxPendingNames = 256;
constexpr size_t k_unMaxWatchers = 256;

std::string GetMessageType(const char* pchText) {
    Json::Value message;
    std::string sIgnoredError;
    // Text that isn't JSON gives an empty type, while JSON without a textual type gives "UNKNOWN".
    if (Json_ParseString(pchText, message, &sIgnoredError) != JsonResult_Ok)
        return {};
    const Json::Value& type = JsonMember(message, "type");
    return type.isString() ? type.asString() : "UNKNOWN";
}

} // namespace

std::optional<CVRMailboxServer::Name_t>
CVRMailboxServer::ParseMailboxName(std::string_view svText) {
    const std::string sName = StringToLower(svText);
    // "Foo/Bar" becomes name "foo/bar" in group "foo". "foo" has no slash, so both searches give
    // npos and name and group are equal, which marks a bare group. "a/b/c" finds slashes at 1 and
    // 3 and is refused.
    if (sName.find('/') != sName.rfind('/'))
        return std::nullopt;
    return Name_t{sName, sName.substr(0, sName.find('/'))};
}

EVRMailboxError CVRMailboxServer::CheckNewName(const Name_t& name) const {
    if (name.sName.size() > k_unMaxMailboxNameLength) {
        LogInfo("Mailbox name %s is longer than the %u limit.\n", name.sName.c_str(),
                k_unMaxMailboxNameLength);
        return VRMailboxError_InvalidName;
    }
    if (name.sGroup.size() > k_unMaxGroupLength) {
        LogInfo("Mailbox group %s is longer than the %u limit.\n", name.sGroup.c_str(),
                k_unMaxGroupLength);
        return VRMailboxError_InvalidName;
    }
    // By now the name has a slash, which no group key has, so only another mailbox's unique name
    // can match.
    if (m_mailboxesByAddress.contains(name.sName)) {
        LogInfo("Duplicate mailbox name %s. Make one of those unique.\n", name.sName.c_str());
        return VRMailboxError_DuplicateName;
    }
    return VRMailboxError_None;
}

EVRMailboxError CVRMailboxServer::RegisterMailbox(const char* pchName, MailboxHandle_t* pulHandle,
                                                  char* pchUniqueName, uint32_t unUniqueNameSize) {
    if (!pchName || !*pchName || !pulHandle)
        return VRMailboxError_InvalidArgument;
    std::optional<Name_t> name = ParseMailboxName(pchName);
    if (!name)
        return VRMailboxError_InvalidName;

    std::unique_lock lock(m_mutex);
    // Used up even when the registration fails below, so a handle is never given out twice. It
    // also makes group members unique: "foo" with handle 7 becomes "foo/7", and the length check
    // counts that suffix.
    const MailboxHandle_t ulHandle = m_ulNextHandle++;
    if (name->IsGroup())
        name->sName += "/" + std::to_string(ulHandle);
    if (const EVRMailboxError eError = CheckNewName(*name))
        return eError;
    // This and the path lookup can still fail, so they come before anything is stored.
    if (pchUniqueName &&
        CopyStringToBuffer(name->sName, pchUniqueName, unUniqueNameSize) > unUniqueNameSize) {
        return VRMailboxError_BufferTooSmall;
    }
    const PathHandle_t ulGenerationPath = m_paths.ToHandle(GetMailboxGenerationPath(name->sName));
    if (ulGenerationPath == k_ulInvalidPathHandle)
        return VRMailboxError_InternalFailure;

    // Map nodes don't move, so the address index can hold pointers to the mailbox until it is
    // unregistered.
    Mailbox_t& mailbox = m_mailboxes[ulHandle] = {*name, {}, ulGenerationPath};
    m_mailboxesByAddress.emplace(name->sName, &mailbox);
    m_mailboxesByAddress.emplace(name->sGroup, &mailbox);
    // The name must leave both m_pendingByName and m_pendingNames, or the limit on waiting names
    // would count one that is gone.
    if (const auto pending = m_pendingByName.extract(name->sName)) {
        mailbox.queue = std::move(pending.mapped());
        std::erase(m_pendingNames, name->sName);
    }
    // Raises the counter to 1 even when no message was waiting, so the path gets a value from the
    // start.
    RaiseGeneration(mailbox);
    const std::vector<Watcher_t> watchers = TakeWatchers(*name);
    *pulHandle = ulHandle;
    // NotifyRegistered sends through this registry, which would lock the mutex a second time.
    lock.unlock();

    for (const Watcher_t& watcher : watchers)
        NotifyRegistered(watcher, name->sName);
    return VRMailboxError_None;
}

std::vector<CVRMailboxServer::Watcher_t> CVRMailboxServer::TakeWatchers(const Name_t& name) {
    std::vector<Watcher_t> watchers;
    for (const std::string& sAddress : {name.sName, name.sGroup}) {
        if (const auto taken = m_watchersByAddress.extract(sAddress)) {
            watchers.insert(watchers.end(), taken.mapped().begin(), taken.mapped().end());
            // Removes every entry of this address: two watchers of "foo" have two entries, and
            // both leave together.
            std::erase(m_watchedAddresses, sAddress);
        }
    }
    return watchers;
}

EVRMailboxError CVRMailboxServer::UnregisterMailbox(MailboxHandle_t ulHandle) {
    const std::scoped_lock lock(m_mutex);
    // The extracted node keeps the mailbox alive to the end of the function, for the pointer
    // comparison and the name below. Messages still queued are destroyed with it.
    const auto removed = m_mailboxes.extract(ulHandle);
    if (!removed)
        return VRMailboxError_InvalidHandle;
    const Mailbox_t& mailbox = removed.mapped();
    std::erase_if(m_mailboxesByAddress,
                  [&](const auto& entry) { return entry.second == &mailbox; });
    m_unhandledListeners.erase(mailbox.name.sName);
    // Replaces a value still waiting to be written, so that an old counter can't appear after the
    // erasure.
    m_unpublished[mailbox.ulGenerationPath] = std::nullopt;
    TryPublishGenerations();
    return VRMailboxError_None;
}

void CVRMailboxServer::RaiseGeneration(Mailbox_t& mailbox) {
    // Only the newest value is kept for a path: three sends while the write lock is taken lead to
    // one write. Past the int32 range the value wraps to negative, so only a change has meaning,
    // not the order.
    m_unpublished[mailbox.ulGenerationPath] = static_cast<int32_t>(++mailbox.unGeneration);
    TryPublishGenerations();
}

void CVRMailboxServer::PublishGenerations() {
    const std::scoped_lock lock(m_mutex);
    TryPublishGenerations();
}

void CVRMailboxServer::TryPublishGenerations() {
    if (m_unpublished.empty())
        return;
    // Tried again at each call until it opens. Until then the values are written without the lock.
    if (!m_pPathWriters) {
        m_pPathWriters =
            OpenNamespacedMutex(CPropertyManager::SharedContainerName(k_ulRootPathContainer));
    }
    // Any process may hold the system paths' write section, for as long as it is stopped, and no
    // sender or registering client waits for it: the writes wait here for a later turn. Readers
    // meanwhile fail to read the counter, and so ask for their messages.
    if (m_pPathWriters && !m_pPathWriters->Wait(0))
        return;
    for (const auto& [ulPath, generation] : m_unpublished) {
        if (generation)
            m_paths.Set(k_ulRootPathContainer, ulPath, *generation);
        else
            m_paths.Erase(k_ulRootPathContainer, ulPath);
    }
    m_unpublished.clear();
    if (m_pPathWriters)
        m_pPathWriters->Release();
}

/// False when the message has to wait for its mailbox.
bool CVRMailboxServer::Deliver(const Name_t& destination, const char* pchText) {
    const auto pText = std::make_shared<const std::string>(pchText);
    // A bare group matches all its members, a full name at most one mailbox.
    const auto [first, last] = m_mailboxesByAddress.equal_range(destination.sName);
    for (auto it = first; it != last; ++it) {
        it->second->queue.push_back(pText);
        RaiseGeneration(*it->second);
    }
    // A text for a group without members is dropped, yet counts as delivered, so no listener hears
    // of it.
    if (first != last || destination.IsGroup())
        return true;

    const auto [waiting, bNewName] = m_pendingByName.try_emplace(destination.sName);
    Queue& pending = waiting->second;
    if (bNewName) {
        m_pendingNames.push_back(destination.sName);
        // The 257th name pushes out the oldest, with all its texts. The new name is at the back,
        // so the reference to its queue stays valid. A name keeps the place of its first waiting
        // text; later sends don't renew it.
        if (m_pendingNames.size() > k_unMaxPendingNames) {
            m_pendingByName.erase(m_pendingNames.front());
            m_pendingNames.pop_front();
        }
    }
    if (pending.size() == k_unMaxPendingMessages)
        pending.pop_front();
    pending.push_back(pText);
    return false;
}

EVRMailboxError CVRMailboxServer::SendMailboxMessage(MailboxHandle_t ulFrom, const char* pchTo,
                                                     const char* pchText) {
    return SendMessageInternal(ulFrom, pchTo, pchText, true);
}

EVRMailboxError CVRMailboxServer::SendMessageInternal(MailboxHandle_t ulFrom, const char* pchTo,
                                                      const char* pchText, bool bNotifyListeners) {
    if (!pchTo || !*pchTo || !pchText || !*pchText)
        return VRMailboxError_InvalidArgument;
    const std::optional<Name_t> destination = ParseMailboxName(pchTo);
    if (!destination)
        return VRMailboxError_InvalidName;

    std::unique_lock lock(m_mutex);
    // Set before the message is queued, but under the lock, so a woken reader that calls
    // GetNextMessage waits until this send is done. Names must match in full: an event for "foo"
    // isn't set by a send to "foo/bar".
    for (MessageEvent_t& messageEvent : m_messageEvents) {
        if (messageEvent.sDestination == destination->sName)
            messageEvent.event.Set();
    }
    if (m_onSend)
        m_onSend();
    // k_ulInvalidMailbox is let through as the sender, which the registry's own notifications use.
    if (ulFrom != k_ulInvalidMailbox && !m_mailboxes.contains(ulFrom))
        return VRMailboxError_InvalidHandle;

    // Deliver stands first so that it runs for every send. Notices pass false for
    // bNotifyListeners; otherwise a notice that had to wait would cause further notices without
    // end.
    if (!Deliver(*destination, pchText) && bNotifyListeners && !m_unhandledListeners.empty()) {
        // Copied because the set may change once the lock is released.
        const std::multiset<std::string> listeners = m_unhandledListeners;
        lock.unlock();
        NotifyUnhandled(listeners, destination->sName, pchText);
    }
    return VRMailboxError_None;
}

EVRMailboxError CVRMailboxServer::GetNextMessage(MailboxHandle_t ulHandle, char* pchBuffer,
                                                 uint32_t unBufferSize, uint32_t* punNeededSize) {
    if (!punNeededSize)
        return VRMailboxError_InvalidArgument;
    const std::scoped_lock lock(m_mutex);
    const auto found = m_mailboxes.find(ulHandle);
    if (found == m_mailboxes.end())
        return VRMailboxError_InvalidHandle;
    Queue& queue = found->second.queue;
    if (queue.empty())
        return VRMailboxError_NoMessage;

    *punNeededSize = CopyStringToBuffer(*queue.front(), pchBuffer, unBufferSize);
    // The message stays queued until it has been copied whole. A null buffer thus only asks for
    // the size.
    if (!pchBuffer || *punNeededSize > unBufferSize)
        return VRMailboxError_BufferTooSmall;
    queue.pop_front();
    return VRMailboxError_None;
}

void CVRMailboxServer::RequestRegistrationNotification(const std::string& sName,
                                                       const std::string& sReturnAddress,
                                                       int32_t nMessageId) {
    const std::string sAddress = StringToLower(sName);
    const Watcher_t watcher{sReturnAddress, nMessageId};
    // The check and the entry share one lock, so a registration can't slip between them unnoticed.
    // The lock ends with the if statement, before the notification below is sent.
    if (const std::scoped_lock lock(m_mutex); !m_mailboxesByAddress.contains(sAddress)) {
        m_watchersByAddress[sAddress].push_back(watcher);
        m_watchedAddresses.push_back(sAddress);
        if (m_watchedAddresses.size() > k_unMaxWatchers) {
            // Each entry in m_watchedAddresses stands for one watcher, so the front one's address
            // is in the map, and the first watcher there is the oldest of all. Empty lists are
            // removed to keep it so.
            const auto oldest = m_watchersByAddress.find(m_watchedAddresses.front());
            oldest->second.erase(oldest->second.begin());
            if (oldest->second.empty())
                m_watchersByAddress.erase(oldest);
            m_watchedAddresses.pop_front();
        }
        return;
    }
    // Carries the address that was asked for, which may be a bare group, whereas a watcher that
    // had to wait is told the unique name.
    NotifyRegistered(watcher, sAddress);
}

void CVRMailboxServer::NotifyRegistered(const Watcher_t& watcher, const std::string& sName) {
    Json::Value message;
    message["type"] = "mailbox_registered";
    message["mailbox_name"] = sName;
    message["message_id"] = watcher.nMessageId;
    SendMailboxMessage(k_ulInvalidMailbox, watcher.sReturnAddress.c_str(),
                       Json_ToStyledString(message).c_str());
}

void CVRMailboxServer::AddUnhandledMessageListener(const std::string& sMailboxName) {
    const std::string sName = StringToLower(sMailboxName);
    // Any client may ask, as often as it likes; the listener leaves with its mailbox.
    const std::scoped_lock lock(m_mutex);
    if (m_mailboxesByAddress.contains(sName) && !m_unhandledListeners.contains(sName))
        m_unhandledListeners.insert(sName);
}

void CVRMailboxServer::NotifyUnhandled(const std::multiset<std::string>& listeners,
                                       const std::string& sName, const char* pchText) {
    Json::Value message;
    message["type"] = "mailbox_unhandled_message";
    message["mailbox_name"] = sName;
    message["message_type"] = GetMessageType(pchText);
    const std::string sMessage = Json_ToStyledString(message);

    for (const std::string& sListener : listeners) {
        if (sListener == sName) {
            VR_ASSERT_FAILED(
                "Mailbox %s isn't registered, but is receiving unhandled message notifications",
                sListener.c_str());
        } else {
            SendMessageInternal(k_ulInvalidMailbox, sListener.c_str(), sMessage.c_str(), false);
        }
    }
}

os::CEvent* CVRMailboxServer::CreateMessageEvent(const char* pchName) {
    const std::scoped_lock lock(m_mutex);
    // A list keeps its elements in place, so the returned pointer survives the adding and removing
    // of other events. A null name becomes an empty one, which no send can match.
    MessageEvent_t& messageEvent = m_messageEvents.emplace_back();
    messageEvent.sDestination = EmptyIfNull(pchName);
    return &messageEvent.event;
}

bool CVRMailboxServer::RemoveMessageEvent(const os::CEvent* pEvent) {
    const std::scoped_lock lock(m_mutex);
    // Matches by address and destroys the event, so nobody may still be waiting on it. An unknown
    // pointer removes nothing and gives false.
    return std::erase_if(m_messageEvents,
                         [=](const MessageEvent_t& entry) { return &entry.event == pEvent; }) > 0;
}
