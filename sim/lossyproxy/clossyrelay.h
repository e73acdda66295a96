#pragma once

#include "lossyproxy/impairment.h"
#include "lossyproxy/retransmitwatch.h"

#include "os/udpsocket.h"

#include <atomic>
#include <optional>
#include <thread>

/// A UDP relay between the headset and the driver: the headset sends to its front port, and
/// the relay sends on to the driver from a port of its own; what the driver answers goes back
/// to the headset's latest address. Each direction has its own impairment.
class CLossyRelay {
public:
    enum EDirection { Direction_Up = 0, Direction_Down = 1 }; ///< up: headset to driver

    CLossyRelay(ETRLTransportMode eMode, uint32_t unSeed);
    ~CLossyRelay();

    /// Binds the front port (0 for any free one) and starts relaying to the driver.
    bool Start(uint16_t usFrontPort, const os::UdpAddress_t& driver);
    void Stop();

    uint16_t FrontPort() const { return m_usFrontPort; }
    CImpairment& Impairment(EDirection eDirection) {
        return eDirection == Direction_Up ? m_up : m_down;
    }
    const CRetransmitWatch& Retransmits() const { return m_retransmits; }

private:
    void ReceiveFromHeadset(std::stop_token stop);
    void ReceiveFromDriver(std::stop_token stop);
    void SendDue(std::stop_token stop);

    CImpairment m_up;
    CImpairment m_down;
    CRetransmitWatch m_retransmits;
    std::optional<os::CUdpSocket> m_front;
    std::optional<os::CUdpSocket> m_back;
    os::UdpAddress_t m_driver{};
    uint16_t m_usFrontPort = 0;
    /// Packed host and port of the headset's latest datagram; 0 before the first.
    std::atomic<uint64_t> m_headset = 0;
    std::jthread m_upThread;
    std::jthread m_downThread;
    std::jthread m_sendThread;
};
