#pragma once

#include "tethra/driver_tethra/session/ccontrolconnection.h"

#include "tethra/driver_tethra/link/itrlcontrolconnection.h"

#include "os/filedescriptor.h"
#include "vrcore/logflood.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TRLDataLinkUDP;

/// Listens for the headset's control connection on TCP 10440 and services every accepted client
/// from the data link's tick: nothing here starts a thread. Only the data link's accepted peer
/// may connect, from its own address; anyone else is closed at once and gets no mailbox.
class CControlConnectionListener final : public ITRLControlConnection {
public:
    static constexpr uint16_t k_usControlPort = 10440;

    /// The accepted peer's IPv4 address in host order, 0 while there is none.
    using PeerSource = std::function<uint32_t()>;

    /// usPort 0 takes a free port (see GetPort).
    explicit CControlConnectionListener(const TRLDataLinkUDP& link,
                                        uint16_t usPort = k_usControlPort);
    CControlConnectionListener(PeerSource peerSource, uint16_t usPort);
    ~CControlConnectionListener() override;

    bool Start() override;
    void Poll() override;
    void Poke() override;
    void Stop() override;

    uint16_t GetPort() const { return m_usBoundPort; }
    const std::vector<std::unique_ptr<CControlConnection>>& Connections() const {
        return m_connections;
    }

private:
    void AcceptOne();

    PeerSource m_peerSource;
    uint16_t m_usPort;
    uint16_t m_usBoundPort = 0;
    os::CFileDescriptor m_listenSocket;
    /// With every descriptor taken, each poll fails again; anybody may connect as often as it
    /// likes.
    CLogFlood m_acceptFailures;
    CLogFlood m_openFailures;
    std::vector<std::unique_ptr<CControlConnection>> m_connections;
};
