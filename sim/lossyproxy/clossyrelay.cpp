#include "lossyproxy/clossyrelay.h"

#include "os/clock.h"

#include <array>

namespace {

using namespace std::chrono_literals;

constexpr int k_nSocketBufferBytes = 4 << 20;

uint64_t Pack(const os::UdpAddress_t& address) {
    return uint64_t{1} << 48 | uint64_t{address.unHost} << 16 | address.usPort;
}

os::UdpAddress_t Unpack(uint64_t unPacked) {
    return {static_cast<uint32_t>(unPacked >> 16), static_cast<uint16_t>(unPacked)};
}

std::optional<os::CUdpSocket> OpenSocket(uint16_t usPort) {
    auto socket = os::CUdpSocket::CreateBlocking();
    if (!socket || !socket->Bind({0x7F000001, usPort}) ||
        !socket->SetReceiveTimeout(std::chrono::milliseconds(50)))
        return std::nullopt;
    // A whole key frame arrives in one burst: the relay loses only what it is told to. The
    // system may grant less.
    (void)socket->SetReceiveBufferSize(k_nSocketBufferBytes);
    (void)socket->SetSendBufferSize(k_nSocketBufferBytes);
    return std::move(*socket);
}

} // namespace

CLossyRelay::CLossyRelay(ETRLTransportMode eMode, uint32_t unSeed)
    : m_up(eMode, unSeed), m_down(eMode, unSeed * 2 + 1), m_retransmits(eMode) {}

CLossyRelay::~CLossyRelay() {
    Stop();
}

bool CLossyRelay::Start(uint16_t usFrontPort, const os::UdpAddress_t& driver) {
    m_driver = driver;
    m_front = OpenSocket(usFrontPort);
    m_back = OpenSocket(0);
    if (!m_front || !m_back)
        return false;
    const auto local = m_front->LocalAddress();
    if (!local)
        return false;
    m_usFrontPort = local->usPort;
    m_upThread = std::jthread([this](std::stop_token stop) { ReceiveFromHeadset(stop); });
    m_downThread = std::jthread([this](std::stop_token stop) { ReceiveFromDriver(stop); });
    m_sendThread = std::jthread([this](std::stop_token stop) { SendDue(stop); });
    return true;
}

void CLossyRelay::Stop() {
    for (std::jthread* pThread : {&m_upThread, &m_downThread, &m_sendThread})
        pThread->request_stop();
    if (m_front)
        m_front->Shutdown();
    if (m_back)
        m_back->Shutdown();
    for (std::jthread* pThread : {&m_upThread, &m_downThread, &m_sendThread})
        if (pThread->joinable())
            pThread->join();
}

void CLossyRelay::ReceiveFromHeadset(std::stop_token stop) {
    std::array<std::byte, 4096> buffer;
    while (!stop.stop_requested()) {
        os::UdpAddress_t sender{};
        const auto received = m_front->ReceiveFrom(buffer, sender);
        if (!received || *received == 0)
            continue;
        m_headset = Pack(sender);
        m_up.Take(std::span(buffer).first(*received), os::GetTicks());
    }
}

void CLossyRelay::ReceiveFromDriver(std::stop_token stop) {
    std::array<std::byte, 4096> buffer;
    while (!stop.stop_requested()) {
        os::UdpAddress_t sender{};
        const auto received = m_back->ReceiveFrom(buffer, sender);
        if (!received || *received == 0 || sender.unHost != m_driver.unHost ||
            sender.usPort != m_driver.usPort)
            continue;
        const int64_t nNow = os::GetTicks();
        m_retransmits.NoteFromDriver(std::span(buffer).first(*received), nNow);
        m_down.Take(std::span(buffer).first(*received), nNow);
    }
}

void CLossyRelay::SendDue(std::stop_token stop) {
    while (!stop.stop_requested()) {
        os::SleepFor(500us);
        const int64_t nNow = os::GetTicks();
        for (const auto& datagram : m_up.TakeDue(nNow)) {
            // A frame asked for again is let through from now on where a rule says so.
            for (const uint16_t usFrame : m_retransmits.NoteToDriver(datagram, nNow))
                m_down.EndRulesAskedFor(usFrame);
            (void)m_back->SendTo(datagram, m_driver);
        }
        const uint64_t unHeadset = m_headset;
        for (const auto& datagram : m_down.TakeDue(nNow))
            if (unHeadset != 0)
                (void)m_front->SendTo(datagram, Unpack(unHeadset));
    }
}
