#include "vrcommon/perfstats/frametimingrings.h"

#include "support/flagbytes.h"
#include "vrcommon/math/matrix34.h"

#include <gmock/gmock.h>

using namespace support;

namespace {

/// Any process may write over the ring, and the server hands its records to drivers and the
/// client library hands them to applications, which load the pose's bools.
TEST(FrameTimingRing, RecordsAreReadOutWithTheirPoseFlagsAsYesOrNo) {
    for (const uint8_t ubByte : k_rgubFlagBytes) {
        SCOPED_TRACE(testing::Message() << "byte " << int(ubByte));
        const uint8_t ubExpected = ubByte != 0;
        FrameTimingRing_t<4> ring{};
        for (uint32_t unFrame = 1; unFrame <= 2; ++unFrame) {
            vr::FrameTiming_t& record = ring.At(unFrame);
            record.unFrameIndex = unFrame;
            record.headPose.xfDeviceToAbsoluteTracking = k_identityMatrix34;
            Scribble(record.headPose.bPoseIsValid, ubByte);
            Scribble(record.headPose.bDeviceConnected, ubByte);
        }
        ring.unNewestIndex = 2;

        const vr::FrameTiming_t newest = ring.Read(ring.unNewestIndex);
        EXPECT_EQ(newest.unFrameIndex, 2u);
        EXPECT_EQ(ByteOf(newest.headPose.bPoseIsValid), ubExpected);
        EXPECT_EQ(ByteOf(newest.headPose.bDeviceConnected), ubExpected);

        std::array<vr::FrameTiming_t, 2> copies{};
        copies[0].unSize = sizeof(vr::FrameTiming_t);
        ASSERT_EQ(ring.CopyNewest(copies.data(), copies.size()), 2u);
        for (uint32_t unFrame = 1; const vr::FrameTiming_t& copy : copies) {
            EXPECT_EQ(copy.unFrameIndex, unFrame++);
            EXPECT_EQ(copy.unSize, sizeof(vr::FrameTiming_t));
            EXPECT_EQ(ByteOf(copy.headPose.bPoseIsValid), ubExpected);
            EXPECT_EQ(ByteOf(copy.headPose.bDeviceConnected), ubExpected);
        }
    }
}

} // namespace
