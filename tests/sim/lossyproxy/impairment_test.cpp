// What one direction of the lossy relay does to the datagrams that pass it.

#include "lossyproxy/impairment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Times are nanosecond counts that the tests pass in themselves, so a delay is checked exactly and
// no test has to sleep.
constexpr int64_t k_nMillisecond = 1'000'000;

/// An OPEN datagram whose records are session messages of the given types, numbered n.
std::vector<std::byte> Datagram(uint32_t unNumber, std::initializer_list<uint8_t> types = {9}) {
    // The open header stays all zero; what the tests match on lies in the records after it.
    std::vector<std::byte> datagram(sizeof(TRLOpenHeader_t));
    for (uint8_t unType : types) {
        // Number and packet id both follow from unNumber, so 41 gives number 41 and packet id
        // 1041. Both are cut to 16 bits; the payload below keeps all 32.
        TRLRecordHeader_t header{TRLRecordClass_Session, unType, static_cast<uint16_t>(unNumber), 4,
                                 static_cast<uint16_t>(unNumber + 1000)};
        const size_t unAt = datagram.size();
        datagram.resize(unAt + sizeof(header) + 4);
        std::memcpy(datagram.data() + unAt, &header, sizeof(header));
        std::memcpy(datagram.data() + unAt + sizeof(header), &unNumber, 4);
    }
    return datagram;
}

uint32_t NumberOf(const std::vector<std::byte>& datagram) {
    uint32_t unNumber;
    // The 8 steps over the first record's header to its payload. Each record of a datagram carries
    // the same number, so the first is enough, but there must be one.
    std::memcpy(&unNumber, datagram.data() + sizeof(TRLOpenHeader_t) + 8, 4);
    return unNumber;
}

/// Feeds n datagrams 1 ms apart and lets everything fall due; the numbers that came out.
std::vector<uint32_t> Pass(CImpairment& impairment, uint32_t unCount,
                           std::initializer_list<uint8_t> types = {9}) {
    std::vector<uint32_t> out;
    int64_t nNow = 0;
    for (uint32_t unNumber = 0; unNumber < unCount; ++unNumber, nNow += k_nMillisecond) {
        impairment.Take(Datagram(unNumber, types), nNow);
        // Asking at the time of arrival lets an undelayed datagram out before the next one goes
        // in.
        for (const auto& datagram : impairment.TakeDue(nNow))
            out.push_back(NumberOf(datagram));
    }
    // With a delay of 30 ms and 100 datagrams, number 69 is released at 99 ms, the last turn of
    // the loop, and 70 to 99 are still held. One more second lets them out.
    for (const auto& datagram : impairment.TakeDue(nNow + 1000 * k_nMillisecond))
        out.push_back(NumberOf(datagram));
    return out;
}

TEST(Impairment, EachSettingDoesWhatItSaysAndIsCounted) {
    const struct {
        const char* pchCase;
        CImpairment::Settings_t settings;
        size_t unOut;
        bool bInOrder;
    } k_cases[] = {
        {"nothing", {}, 100, true},
        {"all lost", {.flLossPercent = 100}, 0, true},
        {"all doubled", {.flDuplicatePercent = 100}, 200, true},
        {"window of one", {.nReorderWindow = 1}, 100, true},
        {"window of eight", {.nReorderWindow = 8}, 100, false},
        {"delayed", {.nDelayMilliseconds = 30}, 100, true},
    };
    for (const auto& test : k_cases) {
        // A new impairment for each case, so that the counters below start from zero.
        CImpairment impairment(TRLTransportMode_Open, 3);
        impairment.SetSettings(test.settings);
        const auto out = Pass(impairment, 100);
        EXPECT_EQ(out.size(), test.unOut) << test.pchCase;
        // Equal neighbours count as sorted, so doubled datagrams are still in order, and so is an
        // empty result.
        EXPECT_EQ(std::is_sorted(out.begin(), out.end()), test.bInOrder) << test.pchCase;
        const ImpairmentCounters_t counters = impairment.Counters();
        EXPECT_EQ(counters.nReceived, 100) << test.pchCase;
        EXPECT_EQ(counters.nForwarded, static_cast<int64_t>(test.unOut)) << test.pchCase;
        // Each datagram taken is either lost or forwarded, and copies are counted on top: all
        // doubled gives 0 + 200 - 100, all lost gives 100 + 0 - 0.
        EXPECT_EQ(counters.nLost + counters.nForwarded - counters.nDuplicated, 100) << test.pchCase;
        EXPECT_EQ(counters.nReordered > 0, !test.bInOrder) << test.pchCase;
    }
}

TEST(Impairment, ADelayHoldsADatagramUntilItIsDue) {
    CImpairment impairment(TRLTransportMode_Open, 1);
    impairment.SetSettings({.nDelayMilliseconds = 30});
    impairment.Take(Datagram(1), 0);
    // Both sides of the boundary: nothing at 29 ms, released at exactly 30 ms. NextDue gives the
    // moment itself, not the time left until it.
    EXPECT_TRUE(impairment.TakeDue(29 * k_nMillisecond).empty());
    EXPECT_EQ(impairment.NextDue(), 30 * k_nMillisecond);
    EXPECT_EQ(impairment.TakeDue(30 * k_nMillisecond).size(), 1u);

    // What each forwarded datagram was held for, from its arrival to its release: the second
    // waits 2 ms past its time, the third none.
    impairment.Take(Datagram(2), 100 * k_nMillisecond);
    // This call also does the release, so its time sets the measured delay: in at 100, out at 132,
    // held for 32 ms although due at 130.
    ASSERT_EQ(impairment.TakeDue(132 * k_nMillisecond).size(), 1u);
    impairment.Take(Datagram(3), 200 * k_nMillisecond);
    ASSERT_EQ(impairment.TakeDue(230 * k_nMillisecond).size(), 1u);
    const ImpairmentCounters_t counters = impairment.Counters();
    EXPECT_EQ(counters.nMinDelayTicks, 30 * k_nMillisecond);
    EXPECT_EQ(counters.nMaxDelayTicks, 32 * k_nMillisecond);
    // The first datagram counts too: 30 + 32 + 30 = 92.
    EXPECT_EQ(counters.nDelaySumTicks, 92 * k_nMillisecond);
}

TEST(Impairment, ALossTakesItsBurstWithIt) {
    CImpairment impairment(TRLTransportMode_Open, 5);
    impairment.SetSettings({.flLossPercent = 10, .nBurst = 4});
    const auto out = Pass(impairment, 2000);
    // Without a loss there would be no gap, and the loop below would pass having tested nothing.
    // For a burst of four, 10 followed by 15 leaves 15 - 10 - 1 = 4 missing; two bursts in a row
    // leave 8.
    ASSERT_LT(out.size(), 2000u);
    // Every gap in the numbers is a whole burst, or bursts back to back.
    for (size_t unAt = 1; unAt < out.size(); ++unAt)
        EXPECT_EQ((out[unAt] - out[unAt - 1] - 1) % 4, 0u) << out[unAt - 1] << " " << out[unAt];
}

TEST(Impairment, RecordRulesDropTheDatagramsThatHoldTheRecordUpToTheirCount) {
    CImpairment impairment(TRLTransportMode_Open, 1);
    // No number or packet id is given, so a type-1 session record matches whatever its number,
    // until two datagrams are dropped.
    impairment.AddDropRule({.unClass = TRLRecordClass_Session, .unType = 1, .nCount = 2});
    impairment.AddDropRule(
        {.unClass = TRLRecordClass_Session, .unType = 7, .usSequence = 41, .usPacketId = 1041});
    std::vector<uint32_t> out;
    for (uint32_t unNumber = 0; unNumber < 50; ++unNumber) {
        // Even numbers carry type 1 and odd ones type 7, each behind a type-9 record, so a rule
        // has to look past the first record of a datagram.
        impairment.Take(Datagram(unNumber, {9, unNumber % 2 == 0 ? uint8_t{1} : uint8_t{7}}), 0);
        for (const auto& datagram : impairment.TakeDue(0))
            out.push_back(NumberOf(datagram));
    }
    // The first two with a type-1 record, and the one whose type-7 record has number 41 and
    // packet id 1041.
    EXPECT_EQ(out.size(), 47u);
    // Number 0 fell to the first rule, as did 2; by 4 its count is used up. 43 has the type of the
    // second rule but not its number, so it passes.
    EXPECT_EQ(out.front(), 1u);
    EXPECT_EQ(std::count(out.begin(), out.end(), 2u), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 4u), 1);
    EXPECT_EQ(std::count(out.begin(), out.end(), 41u), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), 43u), 1);
    EXPECT_EQ(impairment.Counters().nDroppedByRule, 3);
}

} // namespace
