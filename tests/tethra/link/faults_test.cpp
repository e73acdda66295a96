// Mended faults of the link: a forged datagram, ports that are all taken, the first reliable
// message, an engine with wrong answers, session IDs in the log.

#include "linkends.h"

#include "tethra/driver_tethra/link/base64url.h"
#include "tethra/driver_tethra/link/trlcryptsoft.h"

#include "os/udpsocket.h"
#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace tethratest;

namespace {

// Sets up real links over UDP on this machine, or a factory with made-up candidates, and drives
// each into one of the faults named above. The forgery test runs once per transport mode: it
// connects a headset, sends a bad datagram from a second socket and checks that the PC still talks
// to the headset. The port tests occupy real ports, and the factory test clears the remembered
// engine kind before, between and after its choices.
class ForgedDatagram : public testing::TestWithParam<ETRLTransportMode> {};

/// A datagram of the mode that fails its check: a reserved field in OPEN, a check word in MID0,
/// random bytes in AES0.
std::vector<std::byte> Forgery(ETRLTransportMode eMode) {
    // 32 bytes are two AES blocks, so the AES0 forgery gets past the length check and is refused
    // for its content.
    std::vector<std::byte> datagram(32);
    // Behind the four-byte OPEN header this reads as a hello record, the kind that would introduce
    // a new headset. The other two modes overwrite it below.
    datagram[4] = std::byte{TRLRecordClass_Session};
    datagram[5] = std::byte{k_unHelloType};
    if (eMode == TRLTransportMode_Open)
        datagram[2] = std::byte{1};
    else if (eMode == TRLTransportMode_Mid0)
        datagram[4] = std::byte{0x42};
    else
        for (size_t unIndex = 0; unIndex < datagram.size(); ++unIndex)
            datagram[unIndex] = static_cast<std::byte>(unIndex * 37 + 11);
    return datagram;
}

TEST_P(ForgedDatagram, FromTheHeadsetsHostDoesNotEvictTheHeadset) {
    const ETRLTransportMode eMode = GetParam();
    const auto key = TRLKeyText::Generate(eMode);
    const auto pPc = StartPc(*key, eMode);
    ASSERT_TRUE(pPc);
    const auto pHeadset = StartHeadset(*key, eMode, pPc->pLink->GetPort());
    ASSERT_TRUE(pHeadset);
    // The hello is sent again on each round until the PC has taken the headset as its peer.
    ASSERT_TRUE(TickUntil({pPc->pLink.get()}, [&] {
        pHeadset->pLink->SendRecord(*Message(k_unHelloType, 0), true);
        return pPc->pLink->HasPeer();
    }));

    support::CLogCapture log;
    auto forger = os::CUdpSocket::Create();
    ASSERT_TRUE(forger);
    // 0x7F000001 is 127.0.0.1. The forger shares the headset's host, so only its port tells the
    // two apart.
    ASSERT_TRUE(forger->SendTo(Forgery(eMode), {0x7F000001, pPc->pLink->GetPort()}));
    // Larger than a notice, so that a longer reply would show in the size compared below.
    std::array<std::byte, 64> notice;
    const auto received = forger->Receive(notice, support::k_patience);
    ASSERT_TRUE(received) << "the forgery was not refused";
    ASSERT_EQ(*received, sizeof(TRLNotice_t));

    EXPECT_TRUE(pPc->pLink->HasPeer());
    // HasPeer would also hold if the PC had taken the forger as its peer; a message that reaches
    // the headset shows who the peer is.
    ASSERT_TRUE(pPc->pLink->SendRecord(*Message(12, 7), true));
    EXPECT_TRUE(support::WaitFor([&] { return !pHeadset->owner.Messages().empty(); }))
        << "the PC no longer sends to its headset";

    if (eMode == TRLTransportMode_Mid0) {
        std::array<std::byte, 64> decoded{};
        ASSERT_GT(Base64UrlDecode(key->KeyPart().substr(4), decoded), 4);
        uint32_t unLow;
        std::memcpy(&unLow, decoded.data(), 4);
        // Builds the ID as the log would print it: the low 24 bits come from the decoded key and
        // the top byte is the marker. Decoded bytes 56 34 12 give the marker's two digits followed
        // by 123456.
        char text[16];
        snprintf(text, sizeof(text), "%08x",
                 (unLow & 0xFFFFFF) | uint32_t{k_unTRLMid0Marker} << 24);
        EXPECT_TRUE(log.Contains("invalid session ID"));
        EXPECT_FALSE(log.Contains(text)) << "the log shows the session ID";
    }
}

INSTANTIATE_TEST_SUITE_P(Link, ForgedDatagram,
                         testing::Values(TRLTransportMode_Open, TRLTransportMode_Mid0,
                                         TRLTransportMode_Aes0),
                         [](const auto& info) {
                             return std::string(TransportModeTag(info.param));
                         });

/// Holds 100 consecutive ports, from the first base at or above usFrom where all are free.
std::vector<os::CUdpSocket> HoldHundredPorts(uint16_t usFrom, uint16_t& usBase) {
    // One taken port gives up the whole block of 100 and the search goes on at the next. Stopping
    // below 60000 keeps every port tried within 16 bits.
    for (int nBase = usFrom; nBase < 60000; nBase += 100) {
        std::vector<os::CUdpSocket> held;
        for (int nPort = nBase; nPort < nBase + TRLDataLinkUDP::k_nPortsToTry; ++nPort) {
            auto socket = os::CUdpSocket::Create();
            if (!socket || !socket->Bind({0, static_cast<uint16_t>(nPort)}))
                break;
            held.push_back(std::move(*socket));
        }
        // A shorter list means that a port in the block was taken; its sockets go out of scope
        // before the next block. usBase is written only on success.
        if (held.size() == TRLDataLinkUDP::k_nPortsToTry) {
            usBase = static_cast<uint16_t>(nBase);
            return held;
        }
    }
    return {};
}

TEST(LinkPorts, InitFailsAndPublishesNoPortWhenAllHundredAreTaken) {
    uint16_t usBase = 0;
    std::vector<os::CUdpSocket> held = HoldHundredPorts(31000, usBase);
    ASSERT_EQ(held.size(), 100u);
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    CTestOwner owner(true);
    TRLDataLinkUDP link(owner, true, "", "", TRLTransportMode_Open, usBase);
    ASSERT_EQ(link.InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Open), 0);
    EXPECT_EQ(link.Init(), 1);
    EXPECT_EQ(link.GetPort(), 0);
    EXPECT_FALSE(link.IsConnected());

    // With one port of the hundred free, the next link takes exactly that one.
    held.erase(held.begin() + 57);
    TRLDataLinkUDP second(owner, true, "", "", TRLTransportMode_Open, usBase);
    ASSERT_EQ(second.InitCrypt(key->Buffer(), key->Length(), TRLTransportMode_Open), 0);
    EXPECT_EQ(second.Init(), 0);
    // Entry n of the list holds port usBase + n, so erasing entry 57 freed just this port.
    EXPECT_EQ(second.GetPort(), usBase + 57);
}

TEST(LinkPorts, TwoPcEndsNeverShareAPort) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    // Both ends start their search at 41000, so the second has to move on from the port that the
    // first one holds.
    const auto pFirst = StartPc(*key, TRLTransportMode_Open, 41000);
    const auto pSecond = StartPc(*key, TRLTransportMode_Open, 41000);
    ASSERT_TRUE(pFirst && pSecond);
    EXPECT_NE(pFirst->pLink->GetPort(), pSecond->pLink->GetPort());
}

TEST(LinkReliable, TheFirstReliableMessageIsDeliveredNotTakenForARepeat) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    const auto pPc = StartPc(*key, TRLTransportMode_Open);
    ASSERT_TRUE(pPc);
    const auto pHeadset = StartHeadset(*key, TRLTransportMode_Open, pPc->pLink->GetPort());
    ASSERT_TRUE(pHeadset);
    ASSERT_TRUE(pHeadset->pLink->SendRecord(*Message(k_unHelloType, 0), true));
    ASSERT_TRUE(support::WaitFor([&] { return pPc->pLink->HasPeer(); }));
    ASSERT_TRUE(pHeadset->pLink->QueueMessage(Message(4, 1, TRLRecordClass_Reliable), false));
    // Both ends must tick, since the headset's count falls to zero only once the PC's
    // acknowledgement is back.
    ASSERT_TRUE(TickUntil({pPc->pLink.get(), pHeadset->pLink.get()},
                          [&] { return pHeadset->pLink->GetPendingReliableCount() == 0; }));
    // The empty queue does not show that the message was handed on; the owner's list does.
    ASSERT_EQ(pPc->owner.Reliable().size(), 1u);
    EXPECT_EQ(pPc->owner.Reliable()[0].payload[0], std::byte{1});
}

// An engine that is fast because it does nothing right.
class CBrokenEngine final : public TRLCrypt {
public:
    using TRLCrypt::TRLCrypt;
    // Flips one bit, and Decrypt flips it back. A round trip therefore restores the plain text,
    // and only a comparison with known cipher text shows the engine up.
    int32_t Encrypt(std::byte* pBuffer, int32_t nLength, int32_t) override {
        pBuffer[0] ^= std::byte{1};
        return nLength;
    }
    int32_t Decrypt(std::byte* pBuffer, int32_t nLength, int32_t) override {
        pBuffer[0] ^= std::byte{1};
        return nLength;
    }
    int32_t SetKey(std::span<const std::byte, 16>, std::span<const std::byte, 16>) override {
        return 0;
    }
};

std::unique_ptr<TRLCrypt> MakeBroken(std::string_view svName) {
    return std::make_unique<CBrokenEngine>(svName);
}

TEST(CryptFactory, NeverChoosesAnEngineThatGetsTheKnownAnswerWrong) {
    ForgetRememberedCryptKind();
    // The broken engine touches a single byte per call, so by speed alone it would beat the real
    // one listed before it.
    const TRLCryptCandidate_t candidates[] = {
        GetCryptCandidates()[0],
        {TRLCryptKind_OpenSSL, "Broken AES PERF: %f MByte/s\n", MakeBroken},
    };
    support::CLogCapture log;
    const auto pEngine = SelectCryptEngine("TethraRX", candidates);
    ASSERT_TRUE(pEngine);
    EXPECT_NE(dynamic_cast<TRLCryptSoft*>(pEngine.get()), nullptr);
    // The choice is remembered for later calls, so a wrong one would outlast this engine.
    EXPECT_EQ(GetRememberedCryptKind(), TRLCryptKind_Soft);
    EXPECT_TRUE(log.Contains("Encryption not giving expected result"));

    const TRLCryptCandidate_t onlyBroken[] = {candidates[1]};
    // Without this the Soft kind chosen above would still be remembered when the second list is
    // tried.
    ForgetRememberedCryptKind();
    EXPECT_FALSE(SelectCryptEngine("TethraRX", onlyBroken));
    EXPECT_TRUE(log.Contains("ERROR: Failed to get encryption engine."));
    ForgetRememberedCryptKind();
}

} // namespace
