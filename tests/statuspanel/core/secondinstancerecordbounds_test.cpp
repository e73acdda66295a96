#include "statuspanel/core/secondinstancerecords.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Another process wrote the segment: a length that runs past its end must not be followed.
TEST(SecondInstanceRecords, ALengthThatRunsPastTheSegmentEndsTheList) {
    std::array<uint8_t, 16> segment{};
    ASSERT_EQ(AppendSecondInstanceRecord(segment, "ab"), EAppendRecord::Appended);
    segment[3] = 200; // Where the end byte stood.
    EXPECT_EQ(ReadSecondInstanceRecords(segment), std::vector<std::string>{"ab"});
    EXPECT_EQ(AppendSecondInstanceRecord(segment, "c"), EAppendRecord::NoRoom);
}

TEST(SecondInstanceRecords, ASegmentWithoutEndByteTakesNoMore) {
    std::array<uint8_t, 8> segment;
    segment.fill(1); // Records of one byte each, to the very end.
    EXPECT_EQ(ReadSecondInstanceRecords(segment).size(), 4u);
    EXPECT_EQ(AppendSecondInstanceRecord(segment, "c"), EAppendRecord::NoRoom);
    EXPECT_EQ(segment[7], 1);
}

} // namespace
