/*
 * Wraps one registry handle and its unique name, and turns the registry's texts into JSON and
 * back. Each operation looks the interface up anew and gives up when there is none. Receiving goes
 * through FetchMailboxText into a buffer that is kept between messages and only grows.
 */
#include "vrcommon/mailbox/vrmailboxbase.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcore/assert.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <array>
#include <utility>

using namespace vr;

CVRMailboxBase::~CVRMailboxBase() {
    // Qualified, because a derived class's override can no longer run during this destructor.
    CVRMailboxBase::Unregister();
}

EVRMailboxError CVRMailboxBase::Register(const std::string& sName) {
    IVRMailbox* pMailboxes = vr_internal::VRMailbox();
    if (!pMailboxes)
        return VRMailboxError_NoInterface;

    constexpr size_t k_unFirstBufferSize = 1024;
    // FetchMailboxText needs a buffer that isn't empty. A later registration keeps the size
    // already reached.
    if (m_receiveBuffer.empty())
        m_receiveBuffer.resize(k_unFirstBufferSize);

    MailboxHandle_t ulHandle = k_ulInvalidMailbox;
    std::array<char, k_unMaxMailboxNameLength + 1> uniqueName{};
    if (const EVRMailboxError eError = pMailboxes->RegisterMailbox(
            sName.c_str(), &ulHandle, uniqueName.data(), uniqueName.size())) {
        return eError;
    }
    // The old mailbox goes only after the new one exists, so a failure above leaves it usable. The
    // call is qualified to bypass overrides: CVRMailbox's would clear its handlers. On a first
    // registration it just returns an error, which is ignored.
    CVRMailboxBase::Unregister();
    m_ulHandle = ulHandle;
    m_sName = StringFromBuffer(uniqueName);
    return VRMailboxError_None;
}

EVRMailboxError CVRMailboxBase::Unregister() {
    IVRMailbox* pMailboxes = vr_internal::VRMailbox();
    if (!pMailboxes)
        return VRMailboxError_NoInterface;
    if (!IsRegistered())
        return VRMailboxError_InvalidHandle;
    m_sName.clear();
    // The handle is reset before the registry answers, so the object counts as unregistered
    // whatever the result.
    return pMailboxes->UnregisterMailbox(std::exchange(m_ulHandle, k_ulInvalidMailbox));
}

EVRMailboxError CVRMailboxBase::GetNextMessage(Json::Value& message) {
    IVRMailbox* pMailboxes = vr_internal::VRMailbox();
    if (!pMailboxes)
        return VRMailboxError_NoInterface;
    if (!IsRegistered())
        return VRMailboxError_InvalidHandle;
    if (const EVRMailboxError eError = FetchMailboxText(*pMailboxes, m_ulHandle, m_receiveBuffer))
        return eError;

    // The text has already left the queue, so one that fails to parse is not seen again.
    message = Json::Value();
    std::string sError;
    if (Json_ParseString(StringFromBuffer(m_receiveBuffer), message, &sError) != JsonResult_Ok) {
        LogInfo("Parse failed for JSON message in mailbox %s: %s\n", m_sName.c_str(),
                sError.c_str());
        return VRMailboxError_ParseFailed;
    }
    return VRMailboxError_None;
}

EVRMailboxError CVRMailboxBase::SendMessage(const std::string& sTo,
                                            const std::string& sText) const {
    IVRMailbox* pMailboxes = vr_internal::VRMailbox();
    if (!pMailboxes)
        return VRMailboxError_NoInterface;
    VR_ASSERT(m_ulHandle != vr::k_ulInvalidMailbox);
    if (!IsRegistered())
        return VRMailboxError_InvalidHandle;
    return pMailboxes->SendMailboxMessage(m_ulHandle, sTo.c_str(), sText.c_str());
}

EVRMailboxError CVRMailboxBase::SendJsonMessage(const std::string& sTo,
                                                const Json::Value& message) const {
    return SendMessage(sTo, Json_ToStyledString(message));
}

EVRMailboxError FetchMailboxText(IVRMailbox& mailboxes, MailboxHandle_t ulHandle,
                                 std::vector<char>& buffer) {
    uint32_t unNeeded = 0;
    const auto eError = mailboxes.GetNextMessage(ulHandle, buffer.data(), buffer.size(), &unNeeded);
    if (eError != VRMailboxError_BufferTooSmall)
        return eError;
    // If a text needs 3000 bytes and the buffer has 1024, the first call reports 3000 and leaves
    // the message queued, and the second takes it. That holds while only one reader at a time uses
    // the handle.
    buffer.resize(unNeeded);
    return mailboxes.GetNextMessage(ulHandle, buffer.data(), buffer.size(), &unNeeded);
}
