// The relay's view of retransmission: the headset's requests, what the driver sends back for
// them and what it sent unasked, and drop rules that end once a frame is asked for.

#include "lossyproxy/impairment.h"
#include "lossyproxy/retransmitwatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int64_t k_nMillisecond = 1'000'000;

/// An OPEN datagram with one record.
std::vector<std::byte> Datagram(const TRLRecordHeader_t& header, const void* pPayload = nullptr) {
    std::vector<std::byte> datagram(sizeof(TRLOpenHeader_t) + sizeof(header) + header.usLength);
    std::memcpy(datagram.data() + sizeof(TRLOpenHeader_t), &header, sizeof(header));
    if (pPayload)
        std::memcpy(datagram.data() + sizeof(TRLOpenHeader_t) + sizeof(header), pPayload,
                    header.usLength);
    return datagram;
}

std::vector<std::byte> Request(uint16_t usFrame, const std::vector<uint16_t>& ids) {
    return Datagram({4, 5, usFrame, static_cast<uint16_t>(ids.size() * 2), 0}, ids.data());
}

std::vector<std::byte> Packet(uint16_t usFrame, uint16_t usId) {
    return Datagram({5, 3, usFrame, 16, usId});
}

std::vector<std::byte> Metadata(uint16_t usFrame) {
    return Datagram({5, 2, usFrame, 16, 1});
}

TEST(RetransmitWatch, EachRequestedRecordSentBackIsCountedWithItsDelay) {
    CRetransmitWatch watch(TRLTransportMode_Open);
    // Before any request a record answers nothing; other frames and ids neither.
    watch.NoteFromDriver(Packet(7, 3), 0);
    EXPECT_EQ(watch.NoteToDriver(Request(7, {3, 0xFFFF, 2050}), 10 * k_nMillisecond),
              std::vector<uint16_t>{7});
    watch.NoteFromDriver(Packet(8, 3), 11 * k_nMillisecond);
    watch.NoteFromDriver(Packet(7, 4), 11 * k_nMillisecond);
    watch.NoteFromDriver(Packet(7, 3), 12 * k_nMillisecond);
    watch.NoteFromDriver(Metadata(7), 13 * k_nMillisecond);
    watch.NoteFromDriver(Packet(7, 3), 14 * k_nMillisecond);
    // A later request takes what comes after it.
    watch.NoteToDriver(Request(7, {2050}), 20 * k_nMillisecond);
    watch.NoteFromDriver(Packet(7, 2050), 21 * k_nMillisecond);

    const std::vector<CRetransmitWatch::Request_t> requests = watch.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ids, (std::vector<uint16_t>{3, 0xFFFF, 2050}));
    EXPECT_EQ(requests[0].resendCounts, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(requests[0].firstResendTicks,
              (std::vector<int64_t>{2 * k_nMillisecond, 3 * k_nMillisecond, -1}));
    EXPECT_EQ(requests[1].resendCounts, std::vector<int>{1});
    // The packets that the driver sent unasked, by frame: what answers a request is not one.
    EXPECT_EQ(watch.SentPackets(7), (std::vector<uint16_t>{3, 4}));
    EXPECT_EQ(watch.SentPackets(8), std::vector<uint16_t>{3});
    EXPECT_TRUE(watch.SentPackets(9).empty());

    // AES0 datagrams cannot be read.
    CRetransmitWatch sealed(TRLTransportMode_Aes0);
    EXPECT_TRUE(sealed.NoteToDriver(Request(7, {3}), 0).empty());
    EXPECT_TRUE(sealed.Requests().empty());
}

TEST(Impairment, ARuleUntilAskedDropsItsFrameUntilTheHeadsetAsksForIt) {
    CImpairment impairment(TRLTransportMode_Open, 1);
    impairment.AddDropRule({.unClass = 5, .unType = 3, .usSequence = 7, .bUntilAsked = true});
    const auto Passes = [&](const std::vector<std::byte>& datagram) {
        impairment.Take(datagram, 0);
        return !impairment.TakeDue(k_nMillisecond).empty();
    };
    EXPECT_FALSE(Passes(Packet(7, 0)));
    EXPECT_FALSE(Passes(Packet(7, 1)));
    EXPECT_TRUE(Passes(Packet(8, 0)));
    impairment.EndRulesAskedFor(8);
    EXPECT_FALSE(Passes(Packet(7, 2)));
    impairment.EndRulesAskedFor(7);
    EXPECT_TRUE(Passes(Packet(7, 0)));
    EXPECT_EQ(impairment.Counters().nDroppedByRule, 3);
}

} // namespace
