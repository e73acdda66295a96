// What the PC's end of the streaming link receives from a peer: datagrams over loopback to a
// bound link in the mode that the first byte names (its value modulo 3). Then come datagrams, each
// "<flags><length, 2 bytes little-endian><bytes>": flag bit 0 seals the bytes as records under the
// session's keys, as the headset's sender would, bit 1 sends them from a second port of the same
// host, which may take the link over. A last sealed datagram from the first port carries a mark
// that the link must hand on: whatever came before, it still receives.

#include "fuzz/support/tethradatagrams.h"

#include "tethra/driver_tethra/link/trldatalinkudp.h"

#include "os/udpsocket.h"
#include "support/waitfor.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr uint8_t k_unSealFlag = 1;
constexpr uint8_t k_unSecondPortFlag = 2;
constexpr size_t k_unMaxDatagrams = 64;
/// A session message type that the link has no use for, as the mark.
constexpr uint8_t k_unMarkType = 0xEE;
constexpr uint32_t k_unLoopback = 0x7F000001;

class CMarkOwner final : public ITRLLinkOwner {
public:
    bool IsServerSide() const override { return true; }
    void OnMessage(const TRLRecord_t& record, TRLDataLink&) override {
        uint32_t unMark = 0;
        if (record.header.unType == k_unMarkType && record.header.usLength == sizeof(unMark)) {
            std::memcpy(&unMark, record.payload, sizeof(unMark));
            m_unMarkSeen = unMark;
        }
    }

    std::atomic<uint32_t> m_unMarkSeen = 0;
};

os::CUdpSocket OpenSender() {
    auto socket = os::CUdpSocket::Create();
    if (!socket || !socket->Bind({k_unLoopback, 0}))
        std::abort();
    return std::move(*socket);
}

/// Reads away the notices and acknowledgements that the link sent back.
void Drain(os::CUdpSocket& socket) {
    std::array<std::byte, k_unTRLReceiveBufferSize> buffer;
    os::UdpAddress_t sender{};
    while (socket.ReceiveFrom(buffer, sender))
        ;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    if (unSize == 0)
        return 0;
    static auto* s_pFirst = new os::CUdpSocket(OpenSender());
    static auto* s_pSecond = new os::CUdpSocket(OpenSender());
    static const auto s_pEngine = fuzz::TethraTestEngine();
    // The factory measures every engine for each new link unless it remembers one; our own,
    // which is instrumented, chosen once, spares each input that.
    static const bool s_bRemembered =
        SelectCryptEngine("TethraFuzz", GetCryptCandidates().first(1)) != nullptr;
    if (!s_bRemembered || GetRememberedCryptKind() != TRLCryptKind_Soft)
        std::abort();
    static uint32_t s_unInput = 0;
    const uint32_t unMark = ++s_unInput;

    const ETRLTransportMode eMode = fuzz::TethraModeOf(pData[0]);
    CMarkOwner owner;
    // Port 0 takes any free port, so that the target meets no running link.
    TRLDataLinkUDP link(owner, true, "", "", eMode, 0);
    const TRLKeyText key = fuzz::TethraSessionKey(eMode);
    if (link.InitCrypt(key.Buffer(), key.Length(), eMode) != 0 || link.Init() != 0)
        std::abort();
    const os::UdpAddress_t destination{k_unLoopback, link.GetLocalAddress()->usPort};

    uint16_t usCounter = 0;
    size_t unOffset = 1;
    for (size_t unDatagram = 0; unDatagram < k_unMaxDatagrams && unOffset + 3 <= unSize;
         ++unDatagram) {
        const uint8_t unFlags = pData[unOffset];
        uint16_t usLength;
        std::memcpy(&usLength, pData + unOffset + 1, sizeof(usLength));
        unOffset += 3;
        const size_t unLength = std::min<size_t>(usLength, unSize - unOffset);
        const auto bytes = std::as_bytes(std::span(pData + unOffset, unLength));
        unOffset += unLength;
        std::optional<std::vector<std::byte>> datagram;
        if (unFlags & k_unSealFlag)
            datagram = fuzz::SealTethraDatagram(eMode, bytes, usCounter++, s_pEngine.get());
        else
            datagram.emplace(bytes.begin(), bytes.end());
        os::CUdpSocket& sender = unFlags & k_unSecondPortFlag ? *s_pSecond : *s_pFirst;
        if (datagram && !sender.SendTo(*datagram, destination))
            std::abort();
        link.Tick();
    }

    TRLRecord_t mark;
    mark.header = {TRLRecordClass_Session, k_unMarkType, 0, sizeof(unMark), 0};
    std::memcpy(mark.payload, &unMark, sizeof(unMark));
    const auto sealed = fuzz::SealTethraDatagram(eMode, mark.Wire(), usCounter, s_pEngine.get());
    if (!s_pFirst->SendTo(*sealed, destination))
        std::abort();
    if (!support::WaitFor([&] { return owner.m_unMarkSeen == unMark; }))
        std::abort(); // the link stopped receiving
    link.Shutdown();
    Drain(*s_pFirst);
    Drain(*s_pSecond);
    return 0;
}
