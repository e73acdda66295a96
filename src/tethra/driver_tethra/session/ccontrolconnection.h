#pragma once

#include "tethra/driver_tethra/session/controlframes.h"
#include "tethra/driver_tethra/session/icontrolconnectionimpl.h"

#include "vrcommon/mailbox/vrmailbox.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

/// One accepted control client with a mailbox of its own, "tethra_client/" and its address:
/// JSON objects that it sends go to the local mailbox they name, and local processes reach it by
/// sending "send_to_remote" to its mailbox. All calls come from the data link's tick thread.
class CControlConnection {
public:
    static constexpr std::string_view k_svMailboxPrefix = "tethra_client/";
    /// Where on the headset the ping and pong go.
    static constexpr std::string_view k_svDeviceDestination = "tethra_device";

    CControlConnection() = default;
    CControlConnection(const CControlConnection&) = delete;
    CControlConnection& operator=(const CControlConnection&) = delete;
    ~CControlConnection();

    /// Takes the socket that reaches the client.
    void SetImpl(std::unique_ptr<IControlConnectionImpl> pImpl) { m_pImpl = std::move(pImpl); }

    /// Registers the mailbox (address and port in host order) and pings the client; false when
    /// the mailbox cannot be registered.
    bool Open(uint32_t unAddress, uint16_t usPort);
    /// Received frames to where they go, the mailbox's waiting messages to their handlers, and
    /// then what the socket has.
    void Service();

    void SendToRemote(std::string_view svDest, const Json::Value& payload);

    /// From the socket: each chunk read is acknowledged at once.
    void OnBytesReceived(const void* pData, size_t unSize);
    /// From the socket: the frames that arrived whole are still delivered.
    void OnPeerClosed();
    void MarkDisconnected() { m_bDisconnected = true; }

    bool IsDisconnected() const { return m_bDisconnected; }
    const std::string& GetAddressText() const { return m_sAddressText; }
    const std::string& GetMailboxName() const { return m_sMailboxName; }

private:
    void Send(const void* pData, size_t unSize);
    /// Under the receive mutex.
    bool DecodeReceived();
    void Disconnect();

    std::unique_ptr<IControlConnectionImpl> m_pImpl;
    bool m_bDisconnected = false;
    std::string m_sAddressText;
    std::string m_sMailboxName;
    std::mutex m_receiveMutex;
    std::vector<std::byte> m_receiveBuffer;
    CVRMailbox m_mailbox;
};
