// The status body of a metadata record as the headset reads it: by the record's description
// size, and refused whole when it is not a status body or does not fit its record.

#include "tethra/driver_tethra/link/trlstatusbody.h"
#include "tethraheadset/ctethraheadset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

/// A metadata record with a short description and a body of two statistics, one debug event
/// and three value bytes, each part's bytes counting up from its own start value.
TRLRecord_t MakeMetadata(uint16_t usDescriptionSize = k_usFrameDescriptionShortSize) {
    // Zeroed first, so payload bytes that are not written below read as zero.
    TRLRecord_t record{};
    // The length covers the whole metadata struct whichever description size is used, so the cut
    // cases below only have to lower it.
    record.header = {TRLRecordClass_Video, TRLVideoRecord_Metadata, 7,
                     uint16_t{sizeof(TRLFrameMetadata_t)}, 1};
    TRLFrameMetadata_t metadata{};
    metadata.usDescriptionSize = usDescriptionSize;
    std::byte* const pPayload = record.payload;
    std::memcpy(pPayload, &metadata, sizeof(metadata));
    // The body begins where the stated description ends, not at the end of the struct, so it moves
    // with usDescriptionSize. It is written after the metadata because that copy would overwrite
    // it.
    std::byte* const pHead =
        pPayload + offsetof(TRLFrameMetadata_t, description) + usDescriptionSize;
    // The other hand's pulse stays all zero, which the headset test relies on when it expects a
    // single pulse felt.
    TRLStatusHead_t head{};
    head.handPulses[1] = {9, 127, 0x80, 0x02, 0xC4, 0x09}; // 320 Hz, 250 ms
    head.unKind = TRLStatusHead_t::k_unKind;
    head.unStatisticsCount = 2;
    head.unDebugEventCount = 1;
    head.unValueBytes = 3;
    std::memcpy(pHead, &head, sizeof(head));
    // One run of 75 bytes goes behind the head: 0 to 63 are the two statistics of 32 bytes, 64 to
    // 71 the event, 72 to 74 the values. A part read from a wrong offset therefore shows a wrong
    // first byte.
    for (size_t i = 0; i < 2 * 32 + 8 + 3; ++i)
        pHead[sizeof(head) + i] = static_cast<std::byte>(i);
    return record;
}

TEST(StatusBody, IsReadAtTheRecordsDescriptionSize) {
    for (const uint16_t usSize : {k_usFrameDescriptionShortSize, uint16_t{340}}) {
        const TRLRecord_t record = MakeMetadata(usSize);
        const std::optional<TRLStatusBody_t> body = TRLReadStatusBody(record);
        ASSERT_TRUE(body) << usSize;
        EXPECT_EQ(body->head.handPulses[1][0], 9);
        EXPECT_EQ(body->head.handPulses[1][1], 127);
        // The parts are measured in bytes, not entries: 2 statistics of 32 bytes make 64.
        ASSERT_EQ(body->statistics.size(), 64u);
        EXPECT_EQ(body->statistics[0], std::byte{0});
        ASSERT_EQ(body->debugEvents.size(), 8u);
        EXPECT_EQ(body->debugEvents[0], std::byte{64});
        ASSERT_EQ(body->values.size(), 3u);
        EXPECT_EQ(body->values[2], std::byte{74});
    }
}

TEST(StatusBody, AWrongOrShortBodyIsRefusedWithItsReason) {
    // Finds the head only in a record with the short description, which is what MakeMetadata()
    // builds by default.
    const auto head = [](TRLRecord_t& record) {
        return record.payload + offsetof(TRLFrameMetadata_t, description) +
               k_usFrameDescriptionShortSize;
    };
    struct Case_t {
        const char* pchWhat;
        std::function<void(TRLRecord_t&)> spoil;
        const char* pchReason;
    };
    const Case_t cases[] = {
        {"a size between the two", [](TRLRecord_t& r) { r = MakeMetadata(300); },
         "an unknown description size"},
        {"another kind of head",
         [&](TRLRecord_t& r) { head(r)[offsetof(TRLStatusHead_t, unKind)] = std::byte{2}; },
         "not a status head"},
        {"five statistics",
         [&](TRLRecord_t& r) {
             // Only the count changes, not the bytes behind it, and the expected reason names the
             // count rather than the length.
             head(r)[offsetof(TRLStatusHead_t, unStatisticsCount)] = std::byte{5};
         },
         "more statistics or events than a body holds"},
        {"a record cut in its values",
         [](TRLRecord_t& r) {
             // The body needs 16 + 64 + 8 + 3 = 91 bytes after the description; this leaves 90, so
             // only the last value byte is missing.
             r.header.usLength = offsetof(TRLFrameMetadata_t, description) +
                                 k_usFrameDescriptionShortSize + 16 + 64 + 8 + 2;
         },
         "shorter than its status body"},
        {"a record cut in its head",
         [](TRLRecord_t& r) {
             // One byte less than the 16 of the head, so the counts in it must not be relied on.
             r.header.usLength =
                 offsetof(TRLFrameMetadata_t, description) + k_usFrameDescriptionShortSize + 15;
         },
         "too short for its status head"},
        {"a data packet", [](TRLRecord_t& r) { r.header.unType = TRLVideoRecord_Packet; },
         "not a metadata record"},
    };
    for (const Case_t& c : cases) {
        // Each case spoils a fresh record, so no change carries over into the next.
        TRLRecord_t record = MakeMetadata();
        c.spoil(record);
        std::string_view svReason;
        EXPECT_FALSE(TRLReadStatusBody(record, &svReason)) << c.pchWhat;
        EXPECT_EQ(svReason, c.pchReason) << c.pchWhat;
    }
}

/// The body's first statistic becomes "sTest" with that value.
void PutStatistic(TRLRecord_t& record, double flValue) {
    // The two parts not named in the text are the value and a zero; the rest of the name is
    // zero-filled.
    const tethraheadset::StatisticRecord_t statistic{{'s', 'T', 'e', 's', 't'}, flValue, 0};
    std::memcpy(record.payload + offsetof(TRLFrameMetadata_t, description) +
                    k_usFrameDescriptionShortSize + sizeof(TRLStatusHead_t),
                &statistic, sizeof(statistic));
}

TEST(StatusBody, TheHeadsetTakesAGoodBodysPartsAndRefusesAShortOneWhole) {
    CTethraHeadset headset({});
    TRLRecord_t good = MakeMetadata();
    PutStatistic(good, 5);
    headset.OnFrameMetadata(good);
    CTethraHeadset::Received_t received = headset.Received();
    EXPECT_EQ(received.nStatusBodies, 1);
    // Two hands have a slot in the head, but the all-zero one does not count as a pulse.
    EXPECT_EQ(received.nPulsesFelt, 1);
    EXPECT_EQ(received.pulses[1].unAmplitude, 127);
    // The bytes 0x80, 0x02 are little-endian 0x0280 = 640, in half hertz, hence 320 Hz.
    EXPECT_EQ(received.pulses[1].usFrequency, 640);
    EXPECT_EQ(headset.GetSessionValue("sTest", 0), 5.0);

    TRLRecord_t cut = good;
    // The new value differs from the 5 already taken, and lies well before the cut, so a reader
    // that stored parts before checking the whole length would leave 7 behind.
    PutStatistic(cut, 7);
    // Into its values: the body ends after its head, 2 statistics, an event and 3 value bytes.
    cut.header.usLength =
        offsetof(TRLFrameMetadata_t, description) + k_usFrameDescriptionShortSize + 16 + 64 + 8 + 2;
    headset.OnFrameMetadata(cut);
    // The counts are a copy from the time of the call, so they are fetched again after the second
    // record.
    received = headset.Received();
    EXPECT_EQ(received.nStatusBodies, 1);
    // The count covers both records, so it also shows that the good body raised no error.
    EXPECT_EQ(received.nStatusErrors, 1);
    EXPECT_EQ(received.sStatusError, "shorter than its status body");
    EXPECT_EQ(headset.GetSessionValue("sTest", 0), 5.0) << "nothing of a refused body is taken";
}

} // namespace
