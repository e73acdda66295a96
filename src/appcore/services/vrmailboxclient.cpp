#include "appcore/services/vrmailboxclient.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_mailbox_messages.pb.h"
#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/mailboxgeneration.h"
#include "vrcore/assert.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

EVRMailboxError ErrorOf(const auto& response) {
    return response ? EVRMailboxError(response->error()) : VRMailboxError_InternalFailure;
}

} // namespace

EVRMailboxError CVRMailboxClient::MailboxRecord_t::TakeFetched(std::span<char> buffer,
                                                               uint32_t& unNeededSize) {
    unNeededSize = static_cast<uint32_t>(fetched.front().size() + 1);
    if (unNeededSize > buffer.size())
        return VRMailboxError_BufferTooSmall;
    SafeStrCopy(buffer, fetched.front());
    fetched.pop_front();
    return VRMailboxError_None;
}

CVRMailboxClient::MailboxRecord_t* CVRMailboxClient::FindRecord(MailboxHandle_t ulHandle) {
    const auto found = m_records.find(ulHandle);
    return found == m_records.end() ? nullptr : &found->second;
}

void CVRMailboxClient::Cleanup() {
    const std::scoped_lock lock(m_mutex);
    m_records.clear();
}

EVRMailboxError CVRMailboxClient::RegisterMailbox(const char* pchName, MailboxHandle_t* pulHandle,
                                                  char* pchUniqueName, uint32_t unUniqueNameSize) {
    if (!pchName || !pulHandle)
        return VRMailboxError_InvalidArgument;
    if (pchUniqueName && unUniqueNameSize < k_unMaxMailboxNameLength)
        return VRMailboxError_BufferTooSmall;

    CVRMsg_ClientMailbox_RegisterMailbox request;
    request.set_name(pchName);
    const auto response =
        m_connection.SendMessageAndWait<VRMsg_ClientMailbox_RegisterMailbox>(request);
    if (response)
        *pulHandle = response->handle();
    if (const EVRMailboxError eError = ErrorOf(response))
        return eError;

    const std::string& sMailboxName = response->mailbox_name();
    VR_ASSERT(sMailboxName.size() <= vr::k_unMaxMailboxNameLength);
    const PathHandle_t ulGenerationPath =
        CPathAccessor(vr_internal::VRPaths()).ToHandle(GetMailboxGenerationPath(sMailboxName));
    if (ulGenerationPath == k_ulInvalidPathHandle) {
        UnregisterMailbox(std::exchange(*pulHandle, k_ulInvalidMailbox));
        return VRMailboxError_InternalFailure;
    }
    if (pchUniqueName)
        SafeStrCopy({pchUniqueName, unUniqueNameSize}, sMailboxName);

    const std::scoped_lock lock(m_mutex);
    m_records[*pulHandle] = {.ulGenerationPath = ulGenerationPath};
    return VRMailboxError_None;
}

EVRMailboxError CVRMailboxClient::UnregisterMailbox(MailboxHandle_t ulHandle) {
    {
        const std::scoped_lock lock(m_mutex);
        m_records.erase(ulHandle);
    }
    CVRMsg_ClientMailbox_UnregisterMailbox request;
    request.set_handle(ulHandle);
    return ErrorOf(m_connection.SendMessageAndWait<VRMsg_ClientMailbox_UnregisterMailbox>(request));
}

EVRMailboxError CVRMailboxClient::SendMailboxMessage(MailboxHandle_t ulFrom, const char* pchTo,
                                                     const char* pchText) {
    if (!pchTo || !pchText)
        return VRMailboxError_InvalidArgument;
    CVRMsg_ClientMailbox_SendMailboxMessage request;
    request.set_sender_handle(ulFrom);
    request.set_destination(pchTo);
    request.set_message(pchText);
    return ErrorOf(
        m_connection.SendMessageAndWait<VRMsg_ClientMailbox_SendMailboxMessage>(request));
}

EVRMailboxError CVRMailboxClient::GetNextMessage(MailboxHandle_t ulHandle, char* pchBuffer,
                                                 uint32_t unBufferSize, uint32_t* punNeededSize) {
    if (!pchBuffer || !punNeededSize)
        return VRMailboxError_InvalidArgument;
    const std::span buffer(pchBuffer, unBufferSize);

    std::unique_lock lock(m_mutex);
    MailboxRecord_t* pRecord = FindRecord(ulHandle);
    if (!pRecord)
        return VRMailboxError_InvalidHandle;
    if (!pRecord->fetched.empty())
        return pRecord->TakeFetched(buffer, *punNeededSize);
    const PathHandle_t ulGenerationPath = pRecord->ulGenerationPath;
    const int32_t nGenerationWhenEmpty = pRecord->nGenerationWhenEmpty;
    const uint32_t unTaken = pRecord->unTaken;
    lock.unlock();

    // Read before asking: a message that arrives in between moves the counter past this value.
    const int32_t nGeneration =
        CPathAccessor(vr_internal::VRPaths()).Get<int32_t>(k_ulRootPathContainer, ulGenerationPath);
    if (nGeneration == nGenerationWhenEmpty)
        return VRMailboxError_NoMessage;

    CVRMsg_ClientMailbox_GetNextMessage request;
    request.set_handle(ulHandle);
    request.set_taken(unTaken);
    auto response = m_connection.SendMessageAndWait<VRMsg_ClientMailbox_GetNextMessage>(request);
    if (!response)
        return VRMailboxError_InternalFailure;

    lock.lock();
    pRecord = FindRecord(ulHandle);
    if (!pRecord)
        return VRMailboxError_InvalidHandle;
    const EVRMailboxError eError = ErrorOf(response);
    if (eError == VRMailboxError_NoMessage)
        pRecord->nGenerationWhenEmpty = nGeneration;
    if (eError != VRMailboxError_None)
        return eError;
    // Another thread's fetch may have taken it meanwhile.
    if (response->number() < pRecord->unTaken)
        return VRMailboxError_NoMessage;
    pRecord->unTaken = response->number() + 1;
    pRecord->fetched.push_back(std::move(*response->mutable_message()));
    return pRecord->TakeFetched(buffer, *punNeededSize);
}
