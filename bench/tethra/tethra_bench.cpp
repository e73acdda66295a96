// The streaming link's packet protection, datagram sends and frame transport, against what the
// bare machine needs: a copy of the same bytes, and bare sendto calls of datagrams of the same
// size.

#include "support/figure.h"
#include "tethra/driver_tethra/link/itrllinkowner.h"
#include "tethra/driver_tethra/link/trlcryptintelipsec.h"
#include "tethra/driver_tethra/link/trlcryptopenssl.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"
#include "tethra/driver_tethra/link/trldatalinkudp.h"
#include "tethra/driver_tethra/link/trlkeytext.h"

#include "os/udpsocket.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

/// A full AES0 datagram: 1408 bytes of header and records, padded to 1424.
constexpr size_t k_unDatagramBytes = 1424;
constexpr int k_nDatagramsPerCall = 64;

void Require(bool bSucceeded, const char* pchWhat) {
    if (!bSucceeded)
        throw std::runtime_error(pchWhat);
}

/// The figure's two times per datagram, and beside them what they come to in MByte/s.
template <class Engine>
bench::Measurement_t CompareEngineWithCopy(const char* pchDetail) {
    Engine engine("TethraTX");
    Require(SetKeyFromText(engine, k_svTRLTestKeyText) == 0, "the test key was refused");
    alignas(16) std::vector<std::byte> buffer(k_unDatagramBytes, std::byte{0x5A});
    alignas(16) std::vector<std::byte> copy(k_unDatagramBytes);
    const auto nSize = static_cast<int32_t>(k_unDatagramBytes);
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int n = 0; n < k_nDatagramsPerCall; ++n)
                engine.Encrypt(buffer.data(), nSize, nSize);
            bench::KeepAlive(buffer[0]);
        },
        [&] {
            for (int n = 0; n < k_nDatagramsPerCall; ++n) {
                std::memcpy(copy.data(), buffer.data(), k_unDatagramBytes);
                bench::KeepAlive(copy[n]);
            }
        },
        k_nDatagramsPerCall, 101);
    const auto MBytePerSecond = [](double flNanoseconds) {
        return static_cast<double>(k_unDatagramBytes) / flNanoseconds * 1000.0;
    };
    measurement.details = {{pchDetail, MBytePerSecond(measurement.flMeasured)},
                           {"memcpy_mbyte_s", MBytePerSecond(measurement.flFloor)}};
    return measurement;
}

class CBenchOwner final : public ITRLLinkOwner {
public:
    bool IsServerSide() const override { return true; }
    void OnMessage(const TRLRecord_t&, TRLDataLink&) override {}
    /// The frame transport sends its records on the session's first link: this one.
    TRLDataLink* GetFirstDataLink() override { return pLink; }
    void HandleUnrecoverableError(int nError) override {
        throw std::runtime_error("the frame transport failed with " + std::to_string(nError));
    }

    TRLDataLink* pLink = nullptr;
};

/// The PC's AES0 link with a headset on loopback that greeted it once, by hand, and reads
/// nothing after; and a bare socket to send the same datagrams to that headset.
struct QuietPeer_t {
    CBenchOwner owner;
    std::unique_ptr<TRLDataLinkUDP> pLink;
    std::optional<os::CUdpSocket> headset;
    os::UdpAddress_t headsetAddress{};
    std::optional<os::CUdpSocket> bare;

    QuietPeer_t() {
        const auto key = TRLKeyText::Generate(TRLTransportMode_Aes0);
        Require(key.has_value(), "no random bytes for the key");
        pLink = std::make_unique<TRLDataLinkUDP>(owner, true, "", "", TRLTransportMode_Aes0);
        owner.pLink = pLink.get();
        Require(pLink->InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Aes0) == 0 &&
                    pLink->Init() == 0,
                "the link did not start");

        auto created = os::CUdpSocket::Create();
        Require(static_cast<bool>(created), "no headset socket");
        headset.emplace(*std::move(created));
        Require(static_cast<bool>(headset->Bind({0x7F000001, 0})), "no headset socket");
        const os::UdpAddress_t pc{0x7F000001, pLink->GetPort()};
        TRLCryptSoft engine("TethraTX");
        Require(SetKeyFromText(engine, key->KeyPart().substr(4)) == 0,
                "the session key was refused");
        std::array<std::byte, 64> hello{};
        const TRLRecordHeader_t greeting{TRLRecordClass_Session, 1, 0, 0, 0};
        std::memcpy(hello.data() + sizeof(TRLSealedHeader_t), &greeting, sizeof(greeting));
        const size_t unHello = TRLSealDatagram(TRLTransportMode_Aes0, hello, 16, 0, 1, 0, &engine);
        Require(static_cast<bool>(headset->SendTo(std::span(hello).first(unHello), pc)),
                "the greeting was not sent");
        const os::CDeadline deadline(std::chrono::seconds(10));
        while (!pLink->HasPeer())
            Require(!deadline.HasPassed(), "the link never took the headset as its peer");
        const auto address = headset->LocalAddress();
        Require(static_cast<bool>(address), "no headset address");
        headsetAddress = *address;
        auto blocking = os::CUdpSocket::CreateBlocking();
        Require(static_cast<bool>(blocking), "no bare socket");
        bare.emplace(*std::move(blocking));
    }
};

double MbitPerSecond(double flBytes, double flNanoseconds) {
    return flBytes * 8 / flNanoseconds * 1000.0;
}

} // namespace

// AES-128 in CBC mode against a copy from the cache, about 0.1 cycle a byte. A table-driven
// software AES needs about 20 cycles a byte, 200 times the copy: the limit is twice that.
BENCH_FIGURE(tethra_aes_soft_vs_memcpy, 400) {
    return CompareEngineWithCopy<TRLCryptSoft>("tethra_aes_soft_mbyte_s");
}

// With the processor's AES instructions, CBC encryption chains each block's ten rounds on the
// one before: about 3 cycles a byte, 30 times the copy; the limit is twice that, for both engines
// that the machine's AES instructions are open to.
BENCH_FIGURE(tethra_aes_ipsecmb_vs_memcpy, 60) {
    return CompareEngineWithCopy<TRLCryptIntelIpsec>("tethra_aes_ipsecmb_mbyte_s");
}

BENCH_FIGURE(tethra_aes_openssl_vs_memcpy, 60) {
    return CompareEngineWithCopy<TRLCryptOpenSSL>("tethra_aes_openssl_mbyte_s");
}

/// Full AES0 datagrams through the PC's link to a headset on loopback that does not read,
/// against bare sendto calls of the same size to it.
BENCH_FIGURE(tethra_datagram_send_vs_sendto, 2) {
    QuietPeer_t peer;
    TRLDataLinkUDP& link = *peer.pLink;

    // Two records that fill a datagram to 1408 bytes; the second is flushed.
    const TRLRecordPtr pFirst = TRLNewRecord(TRLRecordClass_Session, 40, 0, 1024);
    const TRLRecordPtr pSecond = TRLNewRecord(TRLRecordClass_Session, 40, 0, 1408 - 8 - 16 - 1024);
    const std::vector<std::byte> datagram(k_unDatagramBytes);
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int n = 0; n < k_nDatagramsPerCall; ++n) {
                link.SendRecord(*pFirst, false);
                link.SendRecord(*pSecond, true);
            }
        },
        [&] {
            for (int n = 0; n < k_nDatagramsPerCall; ++n)
                bench::KeepAlive(peer.bare->SendTo(datagram, peer.headsetAddress));
        },
        k_nDatagramsPerCall, 51);
    measurement.details = {
        {"tethra_datagram_send_mbit_s", MbitPerSecond(k_unDatagramBytes, measurement.flMeasured)},
        {"sendto_mbit_s", MbitPerSecond(k_unDatagramBytes, measurement.flFloor)}};
    return measurement;
}

/// Frames of 1 MiB through the frame transport on the PC's AES0 link: cut into packets, both
/// parities of every stripe (no loss report has come yet), metadata, protection and sendto;
/// against bare sendto calls that carry the frame's bytes in datagrams of the link's size. The
/// encoder's ceiling of 350 Mbit/s is what the transport must keep ahead of.
BENCH_FIGURE(tethra_fec_send_mbit_s, 5) {
    constexpr size_t k_unFrameBytes = size_t{1} << 20;
    constexpr size_t k_unBareDatagrams =
        (k_unFrameBytes + k_unDatagramBytes - 1) / k_unDatagramBytes;
    QuietPeer_t peer;
    std::vector<std::byte> frame(k_unFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::byte>(i * 131 + 7);
    TRLFrameDescription_t description{};
    const std::vector<std::byte> datagram(k_unDatagramBytes);
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            ++description.unFrameIndex;
            Require(peer.pLink->SendVideoFrame(frame, description, 0), "the frame was refused");
        },
        [&] {
            for (size_t n = 0; n < k_unBareDatagrams; ++n)
                bench::KeepAlive(peer.bare->SendTo(datagram, peer.headsetAddress));
        },
        1, 31);
    measurement.details = {
        {"tethra_fec_send_rate_mbit_s", MbitPerSecond(k_unFrameBytes, measurement.flMeasured)},
        {"sendto_rate_mbit_s", MbitPerSecond(k_unFrameBytes, measurement.flFloor)}};
    return measurement;
}
