// Two ends of the UDP data link over loopback: connecting, records, reliable messages through
// loss, and refusals.

#include "linkends.h"

#include "os/udpsocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace tethratest;

namespace {

// The loop index travels as a single payload byte, so this count has to stay within 256 for the
// marks to remain distinct.
constexpr int k_nRecords = 60;

// Records of other types, or with a payload that is not exactly one byte, are skipped. Arrival
// order and duplicates are kept, so a comparison with Expected reveals a lost, repeated or swapped
// record.
std::vector<int> Marks(const std::vector<Received_t>& received, uint8_t unType) {
    std::vector<int> marks;
    for (const Received_t& record : received)
        if (record.unType == unType && record.payload.size() == 1)
            marks.push_back(static_cast<int>(record.payload[0]));
    return marks;
}

std::vector<int> Expected(int nCount) {
    std::vector<int> marks(nCount);
    for (int n = 0; n < nCount; ++n)
        marks[n] = n;
    return marks;
}

class LinkMode : public testing::TestWithParam<ETRLTransportMode> {
protected:
    // The PC end starts first, because the headset has to be given the port the PC ended up with.
    // A failed ASSERT here makes the framework skip the test body, so the tests can use both ends
    // without checking the pointers.
    void SetUp() override {
        const auto key = TRLKeyText::Generate(GetParam());
        ASSERT_TRUE(key);
        m_pPc = StartPc(*key, GetParam());
        ASSERT_TRUE(m_pPc);
        m_pHeadset = StartHeadset(*key, GetParam(), m_pPc->pLink->GetPort());
        ASSERT_TRUE(m_pHeadset);
    }

    /// The headset greets until the PC has taken it as its peer; greetings can be lost.
    void Connect() {
        ASSERT_TRUE(TickUntil({Pc(), Headset()}, [&] {
            Headset()->SendRecord(*Message(k_unHelloType, 0), true);
            return Pc()->HasPeer();
        }));
    }

    TRLDataLinkUDP* Pc() { return m_pPc->pLink.get(); }
    TRLDataLinkUDP* Headset() { return m_pHeadset->pLink.get(); }

    std::unique_ptr<LinkEnd_t> m_pPc;
    std::unique_ptr<LinkEnd_t> m_pHeadset;
};

TEST_P(LinkMode, RecordsArriveInOrderBothWaysOnceTheHeadsetIsThePeer) {
    // Before a peer, the PC has nowhere to send.
    EXPECT_FALSE(Pc()->HasPeer());
    Connect();
    EXPECT_EQ(Pc()->GetPeerAddressText(), "Public"); // loopback lies in no private range
    // Only the last record, n = 59, asks for a flush. The ones before it may wait and share
    // datagrams, so their order has to survive the packing as well.
    for (int n = 0; n < k_nRecords; ++n) {
        ASSERT_TRUE(
            Headset()->SendRecord(*Message(9, static_cast<uint8_t>(n)), n == k_nRecords - 1));
        ASSERT_TRUE(Pc()->SendRecord(*Message(9, static_cast<uint8_t>(n)), n == k_nRecords - 1));
    }
    // Delivery is asynchronous, so the test first waits for both counts and then compares the
    // contents. A duplicate in place of a lost record would satisfy the count of 60 but fail the
    // comparison.
    ASSERT_TRUE(support::WaitFor([&] {
        return Marks(m_pPc->owner.Messages(), 9).size() == k_nRecords &&
               Marks(m_pHeadset->owner.Messages(), 9).size() == k_nRecords;
    }));
    EXPECT_EQ(Marks(m_pPc->owner.Messages(), 9), Expected(k_nRecords));
    EXPECT_EQ(Marks(m_pHeadset->owner.Messages(), 9), Expected(k_nRecords));
    EXPECT_EQ(Pc()->GetReceiveLossCount(), 0);
}

TEST_P(LinkMode, ReliableMessagesArriveOnceAndInOrderThroughLossBothWays) {
    Connect();
    // A third of the datagrams each way are dropped by the link's own test hook, acknowledgements
    // and repeats too.
    m_pPc->owner.SetSessionValue("sTXFailFuzz", 33);
    m_pHeadset->owner.SetSessionValue("cTXFailFuzz", 33);
    constexpr int k_nMessages = 40;
    for (int n = 0; n < k_nMessages; ++n) {
        ASSERT_TRUE(Pc()->QueueMessage(Message(4, static_cast<uint8_t>(n), TRLRecordClass_Reliable),
                                       false));
        const TRLRecordPtr pKept = Message(4, static_cast<uint8_t>(n), TRLRecordClass_Reliable);
        ASSERT_TRUE(Headset()->QueueMessage(*pKept, false)); // the link keeps a copy
    }
    // A count of zero on both sides means that no queued message still awaits its acknowledgement,
    // so the received lists are complete and can be compared without a further wait.
    ASSERT_TRUE(TickUntil({Pc(), Headset()}, [&] {
        return Pc()->GetPendingReliableCount() == 0 && Headset()->GetPendingReliableCount() == 0;
    }));
    EXPECT_EQ(Marks(m_pHeadset->owner.Reliable(), 4), Expected(k_nMessages));
    EXPECT_EQ(Marks(m_pPc->owner.Reliable(), 4), Expected(k_nMessages));
    // Guards against an empty proof: if the drop settings had no effect, all messages would arrive
    // anyway and the checks above would pass.
    EXPECT_GT(Pc()->GetReceiveLossCount() + Headset()->GetReceiveLossCount(), 0);
}

// The tag becomes part of the test's name, and the framework demands that such suffixes are unique
// and made of letters, digits or underscores. A new mode needs a tag that keeps to this.
INSTANTIATE_TEST_SUITE_P(Link, LinkMode,
                         testing::Values(TRLTransportMode_Open, TRLTransportMode_Mid0,
                                         TRLTransportMode_Aes0),
                         [](const auto& info) {
                             return std::string(TransportModeTag(info.param));
                         });

TEST(LinkRefusal, AHeadsetWithAnotherKeyGetsTheNoticeAndReachesNothing) {
    struct Case_t {
        ETRLTransportMode eMode;
        std::vector<uint32_t> acceptedNotices;
    };
    const Case_t cases[] = {
        {TRLTransportMode_Mid0, {TRLNotice_BadCheck}},
        {TRLTransportMode_Aes0, {TRLNotice_WrongIdentifier, TRLNotice_BadCheck}},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(TransportModeTag(test.eMode));
        const auto pPc = StartPc(*TRLKeyText::Generate(test.eMode), test.eMode);
        ASSERT_TRUE(pPc);
        const auto pStranger =
            StartHeadset(*TRLKeyText::Generate(test.eMode), test.eMode, pPc->pLink->GetPort());
        ASSERT_TRUE(pStranger);
        ASSERT_TRUE(support::WaitFor([&] {
            pStranger->pLink->SendRecord(*Message(k_unHelloType, 0), true);
            return !pStranger->owner.Notices().empty();
        }));
        EXPECT_THAT(test.acceptedNotices, testing::Contains(pStranger->owner.Notices().front()));
        EXPECT_TRUE(pPc->owner.Messages().empty());
        EXPECT_FALSE(pPc->pLink->HasPeer());
    }
}

// A plain socket plays the headset here, because the link's own receiving end would hide how the
// records are spread over datagrams.
TEST(LinkDatagrams, RecordsShareADatagramUpToItsLimitAndAFlushSendsAtOnce) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    const auto pPc = StartPc(*key, TRLTransportMode_Open);
    ASSERT_TRUE(pPc);
    auto headset = os::CUdpSocket::Create();
    ASSERT_TRUE(headset);
    const os::UdpAddress_t pcAddress{0x7F000001, pPc->pLink->GetPort()};
    // An OPEN datagram by hand: counter 0, reserved 0, the greeting with no payload.
    const uint8_t hello[] = {0, 0, 0, 0, TRLRecordClass_Session, k_unHelloType, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(headset->SendTo(std::as_bytes(std::span(hello)), pcAddress));
    ASSERT_TRUE(support::WaitFor([&] { return pPc->pLink->HasPeer(); }));

    // An 800-byte payload makes a record of 808 bytes with its 8-byte header. Two of them plus the
    // 4-byte datagram head would come to 1620 bytes, which is over the limit.
    const TRLRecordPtr pLarge = TRLNewRecord(TRLRecordClass_Session, 30, 0, 800);
    ASSERT_TRUE(pPc->pLink->SendRecord(*pLarge, false));
    ASSERT_TRUE(pPc->pLink->SendRecord(*pLarge, false)); // does not fit: the first one leaves
    // Nine bytes, header and mark, still fit behind the second large record, and the flush sends
    // both without waiting for more: 4 + 808 + 9 = 821.
    ASSERT_TRUE(pPc->pLink->SendRecord(*Message(31, 1), true));

    std::array<std::byte, 2048> buffer;
    const auto first = headset->Receive(buffer, support::k_patience);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 4u + 808u);
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 0); // packet counter 0
    const auto second = headset->Receive(buffer, support::k_patience);
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, 4u + 808u + 9u);
    EXPECT_EQ(static_cast<uint8_t>(buffer[0]), 1);
    // Skips the datagram head and the first record. Within a record the class comes first and the
    // type second, hence the + 1.
    EXPECT_EQ(static_cast<uint8_t>(buffer[4 + 808 + 1]), 31); // the flushed record's type
}

} // namespace

namespace {

// All three ends share one key, so the second host is refused because of the peer already in place
// and not because of its key.
TEST(LinkPeer, ASecondHostIsRefusedWhileTheHeadsetIsActiveAndTakesOverOnceItFallsSilent) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Aes0);
    const auto pPc = StartPc(*key, TRLTransportMode_Aes0);
    ASSERT_TRUE(pPc);
    const uint16_t usPort = pPc->pLink->GetPort();
    const auto pHeadset = StartHeadset(*key, TRLTransportMode_Aes0, usPort);
    // Bound to a second loopback address, because the test tells the two hosts apart by their IPv4
    // address and both would otherwise look the same.
    const auto pSecond = StartHeadset(*key, TRLTransportMode_Aes0, usPort, "127.0.0.2");
    ASSERT_TRUE(pHeadset && pSecond);
    ASSERT_TRUE(support::WaitFor([&] {
        pHeadset->pLink->SendRecord(*Message(k_unHelloType, 0), true);
        return pPc->pLink->HasPeer();
    }));
    const uint32_t unHeadsetHost = pPc->pLink->GetAcceptedPeerAddressIPv4();
    EXPECT_EQ(unHeadsetHost, 0x7F000001u);

    // The link settles for a few seconds after it accepted its peer; then, while the headset
    // sends, the second host is told that the link is taken.
    const auto Greet = [](LinkEnd_t& end) {
        end.pLink->SendRecord(*Message(k_unHelloType, 1), true);
    };
    // Both greet in each turn. Without its own greeting the headset would fall silent, and the
    // second host would take over instead of being refused.
    ASSERT_TRUE(support::WaitFor([&] {
        Greet(*pHeadset);
        Greet(*pSecond);
        const auto notices = pSecond->owner.Notices();
        return std::ranges::find(notices, TRLNotice_LinkTaken) != notices.end();
    }));
    EXPECT_EQ(pPc->pLink->GetAcceptedPeerAddressIPv4(), unHeadsetHost);

    // Silent for three seconds, the headset loses the link to the second host.
    ASSERT_TRUE(support::WaitFor([&] {
        Greet(*pSecond);
        return pPc->pLink->GetAcceptedPeerAddressIPv4() == 0x7F000002u;
    }));
}

} // namespace

namespace {

// The farewell is a function that outlives the link's shutdown: it is prepared while the peer is
// known, taken after Shutdown and run by the caller. The test depends on this order.
TEST(LinkShutdown, ThePreparedFarewellReachesThePeerFiveTimes) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Open);
    const auto pPc = StartPc(*key, TRLTransportMode_Open);
    ASSERT_TRUE(pPc);
    auto headset = os::CUdpSocket::Create();
    ASSERT_TRUE(headset);
    const uint8_t hello[] = {0, 0, 0, 0, TRLRecordClass_Session, k_unHelloType, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(
        headset->SendTo(std::as_bytes(std::span(hello)), {0x7F000001, pPc->pLink->GetPort()}));
    ASSERT_TRUE(support::WaitFor([&] { return pPc->pLink->HasPeer(); }));

    pPc->pLink->PrepareForPossibleShutdown();
    pPc->pLink->Shutdown();
    const std::function<void()> farewell = TRLDataLinkUDP::TakePostShutdownAction();
    ASSERT_TRUE(farewell);
    // Taking the action also clears it, so a second taker gets an empty function and the farewell
    // is not sent twice over.
    EXPECT_FALSE(TRLDataLinkUDP::TakePostShutdownAction());
    farewell();
    // Counter 0xFFFF, then one record of class 3, type 19 without payload.
    const uint8_t expected[] = {0xFF, 0xFF, 0, 0, TRLRecordClass_Session, 19, 0, 0, 0, 0, 0, 0};
    for (int nCopy = 0; nCopy < 5; ++nCopy) {
        std::array<std::byte, 64> buffer;
        const auto received = headset->Receive(buffer, support::k_patience);
        ASSERT_TRUE(received) << nCopy;
        ASSERT_EQ(*received, sizeof(expected));
        EXPECT_EQ(std::memcmp(buffer.data(), expected, sizeof(expected)), 0);
    }
}

// Times are subtracted modulo 2^32 and the result is read as signed, which holds for gaps below
// half the range, about 35.8 minutes in microseconds.
TEST(LinkClock, ThirtyTwoBitTimesCompareAcrossTheWrap) {
    struct Case_t {
        uint32_t unEarlier, unLater;
        int32_t nBetween;
    };
    // In the first case 0x10 - 0xFFFFFFF0 wraps to 0x20, so 32 µs have passed; swapped, it reads
    // -32. The third is the longest gap that still counts as forward, and a gap of exactly
    // 0x80000000 flips to INT32_MIN.
    const Case_t cases[] = {{0xFFFFFFF0u, 0x10u, 32},
                            {0x10u, 0xFFFFFFF0u, -32},
                            {1000u, 1000u + 0x7FFFFFFFu, INT32_MAX},
                            {0x80000000u + 5u, 5u, INT32_MIN}};
    for (const Case_t& test : cases)
        EXPECT_EQ(TRLMicrosecondsBetween(test.unEarlier, test.unLater), test.nBetween)
            << test.unEarlier << " " << test.unLater;
}

} // namespace

namespace {

TEST(LinkRefusal, NoticesComeAtMostOnceInHalfASecond) {
    const auto pPc = StartPc(*TRLKeyText::Generate(TRLTransportMode_Mid0), TRLTransportMode_Mid0);
    ASSERT_TRUE(pPc);
    const auto pStranger = StartHeadset(*TRLKeyText::Generate(TRLTransportMode_Mid0),
                                        TRLTransportMode_Mid0, pPc->pLink->GetPort());
    ASSERT_TRUE(pStranger);
    const int64_t nStart = TRLGetMicroseconds();
    int nSent = 0;
    ASSERT_TRUE(support::WaitFor([&] {
        for (int n = 0; n < 20; ++n, ++nSent)
            pStranger->pLink->SendRecord(*Message(k_unHelloType, 0), true);
        return pStranger->owner.Notices().size() >= 2;
    }));
    const int64_t nElapsed = TRLGetMicroseconds() - nStart;
    const auto unNotices = static_cast<int64_t>(pStranger->owner.Notices().size());
    // The bound is the whole half-seconds plus the first notice: 700,000 µs allow 1 + 1 = 2, while
    // 499,999 µs allow just 1.
    EXPECT_LE(unNotices, nElapsed / 500'000 + 1) << nSent << " datagrams in " << nElapsed << " µs";
    EXPECT_GT(nSent, unNotices);
}

} // namespace

namespace {

// TrackRxSequence is fed directly, without any datagrams. The first counter sets the base; after
// that each step adds its distance minus one to the count, so going from 10 to 13 adds 2.
TEST(LinkStatistics, PacketCountersCountWhatWasLostAcrossTheirWrap) {
    struct Case_t {
        std::vector<uint32_t> counters;
        int32_t nLost;
    };
    const Case_t cases[] = {
        {{10, 11, 12}, 0},
        {{10, 13}, 2},
        {{0xFFFF, 0x10000, 0x10001}, 0}, // the 16 bits on the wire wrap
        {{10, 10}, -1},                  // a repeat takes one off
        {{10, 9}, 999},                  // one back reads as 65535 ahead, cut to 1000
    };
    for (const Case_t& test : cases) {
        CTestOwner owner(true);
        TRLDataLinkUDP link(owner, true, "", "", TRLTransportMode_Open);
        for (uint32_t unCounter : test.counters)
            link.TrackRxSequence(unCounter, 16);
        EXPECT_EQ(link.GetReceiveLossCount(), test.nLost) << test.counters.back();
    }
}

} // namespace

namespace {

TEST(LinkQoS, SwitchingItReopensTheSocketOnTheNextTickAndTheHeadsetGreetsAgain) {
    const auto key = TRLKeyText::Generate(TRLTransportMode_Mid0);
    // A port of its own, so that no other test takes it while the socket is reopened.
    const auto pPc = StartPc(*key, TRLTransportMode_Mid0, 45000);
    ASSERT_TRUE(pPc);
    const uint16_t usPort = pPc->pLink->GetPort();
    const auto pHeadset = StartHeadset(*key, TRLTransportMode_Mid0, usPort);
    ASSERT_TRUE(pHeadset);
    const auto Greet = [&] { pHeadset->pLink->SendRecord(*Message(k_unHelloType, 0), true); };
    ASSERT_TRUE(support::WaitFor([&] {
        Greet();
        return pPc->pLink->HasPeer();
    }));
    EXPECT_FALSE(pPc->pLink->IsQoSInUse());

    // Switching drops the peer at once but leaves the reopening of the socket to the next Tick,
    // which the test calls by hand so that it can look at both states.
    pPc->pLink->SetQoS(true);
    EXPECT_FALSE(pPc->pLink->HasPeer());
    pPc->pLink->Tick();
    EXPECT_TRUE(pPc->pLink->IsQoSInUse());
    EXPECT_TRUE(pPc->pLink->IsConnected());
    // An ASSERT rather than an EXPECT: the headset keeps sending to the old port, so with another
    // port the waits below could not succeed.
    ASSERT_EQ(pPc->pLink->GetPort(), usPort);

    ASSERT_TRUE(support::WaitFor([&] {
        Greet();
        return pPc->pLink->HasPeer();
    }));
    ASSERT_TRUE(pPc->pLink->SendRecord(*Message(12, 3), true));
    EXPECT_TRUE(support::WaitFor([&] { return !Marks(pHeadset->owner.Messages(), 12).empty(); }));
}

} // namespace
