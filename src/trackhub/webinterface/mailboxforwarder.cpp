#include "trackhub/webinterface/mailboxforwarder.h"

#include "vrcommon/mailbox/vrmailboxbase.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

using namespace vr;

namespace {

/// Messages to the name itself wake the thread at once; those that reach the mailbox another
/// way (its group, or its unique name when it joined a group) wait for the next look.
constexpr std::chrono::milliseconds k_lookInterval(100);

} // namespace

CMailboxForwarder::~CMailboxForwarder() {
    if (m_ulHandle == k_ulInvalidMailbox)
        return;
    m_bStopping = true;
    m_pArrival->Set();
    m_thread.join();
    m_registry.RemoveMessageEvent(m_pArrival);
    m_registry.UnregisterMailbox(m_ulHandle);
}

EVRMailboxError CMailboxForwarder::Register(const std::string& sName) {
    std::array<char, 256> uniqueName{};
    if (const EVRMailboxError eError = m_registry.RegisterMailbox(
            sName.c_str(), &m_ulHandle, uniqueName.data(), uniqueName.size())) {
        m_ulHandle = k_ulInvalidMailbox;
        return eError;
    }
    m_sName = sName;
    m_sUniqueName = std::string(StringFromBuffer(uniqueName));
    m_pArrival = m_registry.CreateMessageEvent(StringToLower(sName).c_str());
    m_thread = std::thread(&CMailboxForwarder::Forward, this);
    return VRMailboxError_None;
}

void CMailboxForwarder::Forward() {
    SetCurrentThreadDescription("WebMailbox");
    while (!m_bStopping) {
        DeliverWaiting();
        m_pArrival->Wait(k_lookInterval);
    }
}

void CMailboxForwarder::DeliverWaiting() {
    while (!m_bStopping &&
           FetchMailboxText(m_registry, m_ulHandle, m_buffer) == VRMailboxError_None) {
        m_sink(m_buffer.data());
    }
}
