// The clock estimate of both ends of a streaming session: each end times the other's records,
// and a headset time turns into PC time, whatever the offset between the two 32-bit clocks.

#include "tethra/driver_tethra/session/trlclockestimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

/// A PC and a headset whose clock is unOffset ahead of the PC's, joined by a link that takes
/// unUp microseconds from the headset to the PC and unDown back. Each end samples the other's
/// send times, as the tracking records and the frames' metadata carry them.
struct Link_t {
    uint32_t unOffset;
    uint32_t unUp;
    uint32_t unDown;
    TRLClockEstimate pc;
    TRLClockEstimate headset;

    uint32_t HeadsetTime(uint32_t unPcTime) const { return unPcTime + unOffset; }

    /// Records both ways every 11 ms from PC time unStart, each delayed by the link and by a
    /// jitter of up to 300 us; the headset reports its estimate in every record.
    void Exchange(uint32_t unStart, int nRecords) {
        for (int i = 0; i < nRecords; ++i) {
            const uint32_t unSend = unStart + static_cast<uint32_t>(i) * 11'000;
            const auto unJitter = static_cast<uint32_t>((i * 7919) % 300);
            headset.Sample(unSend, HeadsetTime(unSend + unDown + unJitter));
            pc.SetPeerValue(headset.GetEstimate());
            pc.Sample(HeadsetTime(unSend), unSend + unUp + unJitter);
        }
    }
};

} // namespace

TEST(ClockEstimate, HeadsetTimesBecomePcTimesWhateverTheOffset) {
    struct Case_t {
        const char* pchName;
        uint32_t unOffset;
    };
    // The 32-bit clocks wrap: half their range ahead is as far as half behind.
    const std::vector<Case_t> cases = {
        {"none", 0},
        {"20 s ahead", 20'000'000},
        {"20 s behind", static_cast<uint32_t>(-20'000'000)},
        {"the stand-in's default", 0x1234567},
        {"half the clock's range", 0x80000000},
        {"just past half", 0x80000000 + 2'000},
        {"just short of half", 0x80000000 - 2'000},
        {"one behind", 0xffffffff},
    };
    for (const Case_t& test : cases) {
        for (const uint32_t unStart : {1'000'000u, 0xffff0000u}) {
            SCOPED_TRACE(std::string(test.pchName) + (unStart > 0x80000000 ? ", wrapping" : ""));
            Link_t link{.unOffset = test.unOffset, .unUp = 3'000, .unDown = 3'000};
            link.Exchange(unStart, 400);
            EXPECT_GT(link.pc.GetConfidence(), 100u) << "the samples were taken for outliers";
            const uint32_t unPcTime = unStart + 5'000'000;
            const int64_t nError =
                static_cast<int32_t>(link.pc.RemoteToLocal(link.HeadsetTime(unPcTime)) - unPcTime);
            EXPECT_LE(std::abs(nError), 300);
            EXPECT_NEAR(link.pc.GetRoundTrip(), 6'000, 600);
            EXPECT_NEAR(link.pc.GetOneWayLatency(), 3'000, 600);
            EXPECT_EQ(TRLHeadsetToPcTime(link.HeadsetTime(unPcTime), link.pc.GetEstimate(),
                                         link.pc.GetPeerValue()),
                      link.pc.RemoteToLocal(link.HeadsetTime(unPcTime)));
        }
    }
}

TEST(ClockEstimate, AnUnevenLinkShiftsTheConversionByHalfItsDifference) {
    // Each end sees only the round trip; which way took longer is out of its sight.
    Link_t link{.unOffset = 20'000'000, .unUp = 1'000, .unDown = 9'000};
    link.Exchange(1'000'000, 400);
    const uint32_t unPcTime = 9'000'000;
    const auto nError =
        static_cast<int32_t>(link.pc.RemoteToLocal(link.HeadsetTime(unPcTime)) - unPcTime);
    EXPECT_NEAR(nError, (1'000 - 9'000) / 2, 300);
    EXPECT_NEAR(link.pc.GetRoundTrip(), 10'000, 600);
}
