/*
 * Serves one client's mailbox requests from the shared registry and remembers which handles that
 * client registered. Registering, unregistering and fetching hold the connection's mutex across
 * their registry calls, so the handle map and the registry change together. A fetched text is kept
 * here, because the registry drops it once read, and is repeated until the client's count moves
 * past it. Closing empties the map and turns later registrations away.
 */
#include "vrcommon/mailbox/mailboxconnection.h"

#include "generated_proto/vr_mailbox_messages.pb.h"
#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcore/ipc/connectionthread.h"

#include <array>

using namespace vr;

void CMailboxConnection::RegisterHandlers(CConnectionThread& connection) {
    connection.RegisterHandler<VRMsg_ClientMailbox_RegisterMailbox>([this](IConnectionContext&,
                                                                           const auto& request,
                                                                           auto& response) {
        MailboxHandle_t ulHandle = k_ulInvalidMailbox;
        // Must come before set_handle, since Register fills ulHandle. On a closed connection it
        // stays k_ulInvalidMailbox.
        response.set_error(Register(request.name(), &ulHandle, response.mutable_mailbox_name()));
        response.set_handle(ulHandle);
        return true;
    });
    connection.RegisterHandler<VRMsg_ClientMailbox_UnregisterMailbox>(
        [this](IConnectionContext&, const auto& request, auto& response) {
            response.set_error(Unregister(request.handle()));
            return true;
        });
    connection.RegisterHandler<VRMsg_ClientMailbox_SendMailboxMessage>(
        [this](IConnectionContext&, const auto& request, auto& response) {
            response.set_error(m_registry.SendMailboxMessage(
                request.sender_handle(), request.destination().c_str(), request.message().c_str()));
            return true;
        });
    connection.RegisterHandler<VRMsg_ClientMailbox_GetNextMessage>(
        [this](IConnectionContext&, const auto& request, auto& response) {
            uint32_t unNumber = 0;
            response.set_error(
                Fetch(request.handle(), request.taken(), response.mutable_message(), &unNumber));
            response.set_number(unNumber);
            return true;
        });
}

void CMailboxConnection::Close() {
    const std::scoped_lock lock(m_mutex);
    // Register holds the same mutex from its check to its map entry. A racing registration is
    // therefore either in the map and removed below, or sees the flag and is refused.
    m_bClosed = true;
    for (const auto& [ulHandle, handedOut] : m_ownMailboxes)
        m_registry.UnregisterMailbox(ulHandle);
    m_ownMailboxes.clear();
}

EVRMailboxError CMailboxConnection::Register(const std::string& sName, MailboxHandle_t* pulHandle,
                                             std::string* psUniqueName) {
    const std::scoped_lock lock(m_mutex);
    if (m_bClosed)
        return VRMailboxError_InternalFailure;
    std::array<char, k_unMaxMailboxNameLength + 1> uniqueName{};
    if (const EVRMailboxError eError = m_registry.RegisterMailbox(
            sName.c_str(), pulHandle, uniqueName.data(), uniqueName.size())) {
        return eError;
    }
    m_ownMailboxes[*pulHandle] = {};
    *psUniqueName = uniqueName.data();
    return VRMailboxError_None;
}

EVRMailboxError CMailboxConnection::Unregister(MailboxHandle_t ulHandle) {
    const std::scoped_lock lock(m_mutex);
    // The erase runs first and gives 0 for a handle that this client doesn't own, so a foreign
    // handle never reaches the registry.
    return m_ownMailboxes.erase(ulHandle) ? m_registry.UnregisterMailbox(ulHandle)
                                          : VRMailboxError_InvalidHandle;
}

EVRMailboxError CMailboxConnection::Fetch(MailboxHandle_t ulHandle, uint32_t unTaken,
                                          std::string* psText, uint32_t* punNumber) {
    const std::scoped_lock lock(m_mutex);
    const auto found = m_ownMailboxes.find(ulHandle);
    if (found == m_ownMailboxes.end())
        return VRMailboxError_InvalidHandle;
    HandedOut_t& handedOut = found->second;
    // The first text has number 0. A fetch with unTaken 0 repeats it, while one with unTaken 1
    // drops it and moves on to number 1. If nothing is waiting then, the number stays 1 for the
    // next text, because without a text this step is skipped.
    if (handedOut.sText && unTaken > handedOut.unNumber) {
        handedOut.sText.reset();
        ++handedOut.unNumber;
    }

    if (!handedOut.sText) {
        constexpr size_t k_unFirstBufferSize = 4096;
        std::vector<char> buffer(k_unFirstBufferSize);
        if (const EVRMailboxError eError = FetchMailboxText(m_registry, ulHandle, buffer))
            return eError;
        handedOut.sText = buffer.data();
    }
    *psText = *handedOut.sText;
    *punNumber = handedOut.unNumber;
    return VRMailboxError_None;
}
