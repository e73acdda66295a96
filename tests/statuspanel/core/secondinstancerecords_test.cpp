/*
 * Checks the byte layout and the size limits of the list of command lines that second starts leave
 * in a segment. A record is one length byte followed by its text, and a zero byte ends the list,
 * so a zeroed segment reads as empty. The tests append to local arrays and compare both the texts
 * read back and the raw bytes.
 */
#include "statuspanel/core/secondinstancerecords.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Segment_t = std::array<uint8_t, 64>;

TEST(SecondInstanceRecords, AreReadInTheOrderInWhichTheyWereWritten) {
    Segment_t segment{};
    EXPECT_TRUE(ReadSecondInstanceRecords(segment).empty());
    ASSERT_EQ(AppendSecondInstanceRecord(segment, "statuspanel://quit"), EAppendRecord::Appended);
    ASSERT_EQ(AppendSecondInstanceRecord(segment, "-launchurl x"), EAppendRecord::Appended);
    EXPECT_EQ(ReadSecondInstanceRecords(segment),
              (std::vector<std::string>{"statuspanel://quit", "-launchurl x"}));
    EXPECT_EQ(segment[0], 18);
    EXPECT_EQ(segment[1 + 18 + 1 + 12], 0) << "the end byte follows the last record";
}

TEST(SecondInstanceRecords, ACommandLineIsWrittenWholeOrNotAtAll) {
    struct Case_t {
        size_t unFilledBefore; ///< Bytes of records already there.
        size_t unLength;
        EAppendRecord eExpected;
    };
    // 64 bytes: a record of n bytes and the end byte need n + 2.
    const Case_t k_cases[] = {
        {0, 0, EAppendRecord::Empty},    {0, 62, EAppendRecord::Appended},
        {0, 63, EAppendRecord::NoRoom},  {31, 31, EAppendRecord::Appended},
        {31, 32, EAppendRecord::NoRoom}, {0, 256, EAppendRecord::TooLong},
    };
    for (const Case_t& test : k_cases) {
        std::array<uint8_t, 64> segment{};
        std::vector<std::string> expected;
        if (test.unFilledBefore > 0) {
            // The length byte takes one of the bytes, so 31 filled bytes need a text of 30.
            expected.emplace_back(test.unFilledBefore - 1, 'a');
            ASSERT_EQ(AppendSecondInstanceRecord(segment, expected.back()),
                      EAppendRecord::Appended);
        }
        const Segment_t before = segment;
        const std::string sText(test.unLength, 'b');
        EXPECT_EQ(AppendSecondInstanceRecord(segment, sText), test.eExpected)
            << test.unFilledBefore << " + " << test.unLength;
        if (test.eExpected == EAppendRecord::Appended)
            expected.push_back(sText);
        else
            EXPECT_EQ(segment, before) << "a refused record changes nothing";
        EXPECT_EQ(ReadSecondInstanceRecords(segment), expected);
    }
}

TEST(SecondInstanceRecords, TheLongestRecordFitsOneLengthByte) {
    // Larger than 255 + 2 bytes, so the room in the segment is not what limits the record.
    std::array<uint8_t, 300> segment{};
    const std::string sText(k_unMaxSecondInstanceRecord, 'x');
    ASSERT_EQ(AppendSecondInstanceRecord(segment, sText), EAppendRecord::Appended);
    EXPECT_EQ(ReadSecondInstanceRecords(segment), std::vector<std::string>{sText});
}

} // namespace
