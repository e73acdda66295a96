/*
 * Relays JSON between one control client and the local mailboxes. Open registers the mailbox and
 * its two handlers; after that each Service pass reads the socket, decodes whole frames from
 * m_receiveBuffer and pumps the mailbox, whose handlers answer through Send. The socket side
 * reports through OnBytesReceived and OnPeerClosed, which share m_receiveMutex with the decoding.
 * Once m_bDisconnected is set, nothing more is read, sent or pumped, and the object only waits for
 * its owner to remove it.
 */
#include "tethra/driver_tethra/session/ccontrolconnection.h"

#include "tethra/driver_tethra/session/trldriverhelpers.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

CControlConnection::~CControlConnection() {
    // The handlers capture this and send through m_pImpl, so the mailbox goes before the socket is
    // closed.
    m_mailbox.Unregister();
    if (m_pImpl)
        m_pImpl->Close();
}

bool CControlConnection::Open(uint32_t unAddress, uint16_t usPort) {
    m_sAddressText = FormatIPv4Endpoint(unAddress, usPort);
    m_sMailboxName = std::string(k_svMailboxPrefix) + m_sAddressText;
    LogWithLevel(LogLevel_Info, "Connection from %s", m_sAddressText.c_str());
    if (m_mailbox.Register(m_sMailboxName) != vr::VRMailboxError_None) {
        LogInfo("Unable to open tethra client mailbox for %s", m_sAddressText.c_str());
        return false;
    }
    m_mailbox.RegisterHandler("send_to_remote", [this](const Json::Value& message) {
        ForwardToRemote(message, [this](const void* pData, size_t unSize) { Send(pData, unSize); });
    });
    m_mailbox.RegisterHandler("ping", [this](const Json::Value& message) {
        Json::Value pong;
        pong["type"] = "pong";
        // A ping without a sequence, like the one that Open sends, is answered with 0.
        pong["sequence"] = JsonGetInt32(message, "sequence", 0);
        SendToRemote(k_svDeviceDestination, pong);
    });
    Json::Value ping;
    ping["type"] = "ping";
    SendToRemote(k_svDeviceDestination, ping);
    return true;
}

void CControlConnection::SendToRemote(std::string_view svDest, const Json::Value& payload) {
    Json::Value message;
    message["type"] = "send_to_remote";
    message["dest"] = std::string(svDest);
    message["payload"] = payload;
    ForwardToRemote(message, [this](const void* pData, size_t unSize) { Send(pData, unSize); });
}

void CControlConnection::Service() {
    // Read first and decode what arrived in the same pass, so that a message is delivered even
    // when the client closes right after sending it.
    if (m_pImpl && !m_bDisconnected)
        m_pImpl->Receive();
    bool bGood;
    {
        // Taken only after Receive has returned: OnBytesReceived and OnPeerClosed lock this same
        // non-recursive mutex, so holding it across the read would deadlock when they are called
        // from there.
        const std::scoped_lock lock(m_receiveMutex);
        bGood = DecodeReceived();
    }
    if (!bGood)
        Disconnect();
    if (!m_bDisconnected)
        m_mailbox.PumpMessages();
}

bool CControlConnection::DecodeReceived() {
    return DecodeControlFrames(m_receiveBuffer, [this](EControlConnectMessageType eType,
                                                       const void* pData, size_t unSize) {
        HandleControlFrame(m_mailbox, eType, pData, unSize);
    });
}

void CControlConnection::OnBytesReceived(const void* pData, size_t unSize) {
    {
        const std::scoped_lock lock(m_receiveMutex);
        const auto* pBytes = static_cast<const std::byte*>(pData);
        m_receiveBuffer.insert(m_receiveBuffer.end(), pBytes, pBytes + unSize);
    }
    // One acknowledgement goes out per chunk, whether it holds several frames or just part of one.
    Send(k_rgControlAckFrame, sizeof(k_rgControlAckFrame));
}

void CControlConnection::OnPeerClosed() {
    const std::scoped_lock lock(m_receiveMutex);
    // The client may have closed right after its last message, which it saw acknowledged.
    DecodeReceived();
    LogInfo("Disconnection from %s", m_sAddressText.c_str());
    m_receiveBuffer.clear();
    m_bDisconnected = true;
}

void CControlConnection::Send(const void* pData, size_t unSize) {
    if (m_pImpl && !m_bDisconnected)
        m_pImpl->Send(pData, unSize);
}

void CControlConnection::Disconnect() {
    if (m_pImpl)
        m_pImpl->Close();
    // The destructor calls Close again later, so an implementation must bear a second call.
    m_bDisconnected = true;
}
