#include "vrcommon/sharedstate/compositorstate.h"

#include "support/flagbytes.h"
#include "vrcommon/math/matrix34.h"

#include <gmock/gmock.h>
#include <memory>

using namespace support;

namespace {

/// The client marks nothing but the slot that it writes, so any other byte in the older slot's
/// mark was left by somebody else. Whatever it is, the slot is taken once or never, and what the
/// compositor takes holds sound bools.
TEST(SubmissionSlots, AnyMarkButZeroReadsAsTakenAndTakenPosesHoldYesOrNo) {
    for (const uint8_t ubByte : k_rgubFlagBytes) {
        SCOPED_TRACE(testing::Message() << "byte " << int(ubByte));
        const auto pState = std::make_unique<CompositorSharedState_t>();
        SubmissionSlot_t& newest = pState->BeginSubmission();
        newest.unFrameId = 2;
        newest.renderPoses[vr::Eye_Left].xfDeviceToAbsoluteTracking = k_identityMatrix34;
        Scribble(newest.renderPoses[vr::Eye_Left].bPoseIsValid, ubByte);
        SubmissionSlot_t& older = pState->submitSlots[(pState->unSubmitSlotIndex + 1) % 2];
        older.unFrameId = 1;
        Scribble(older.bConsumed, ubByte);

        std::vector<uint32_t> taken;
        while (const std::optional<SubmissionSlot_t> slot = pState->TakeSubmission()) {
            ASSERT_LT(taken.size(), 2u) << "a slot was taken twice";
            taken.push_back(slot->unFrameId);
            if (slot->unFrameId == 2) {
                EXPECT_EQ(ByteOf(slot->renderPoses[vr::Eye_Left].bPoseIsValid), ubByte != 0);
            }
        }
        const std::vector<uint32_t> expected = ubByte == 0 ? std::vector{1u, 2u} : std::vector{2u};
        EXPECT_EQ(taken, expected);
    }
}

TEST(ZeroResetRequests, AnyByteButZeroIsARequestThatIsTakenOnce) {
    for (const uint8_t ubByte : k_rgubFlagBytes) {
        SCOPED_TRACE(testing::Message() << "byte " << int(ubByte));
        const auto pState = std::make_unique<TrackingState_t>();
        Scribble(pState->bSeatedResetRequested, ubByte);
        EXPECT_EQ(pState->IsZeroResetRequested(true), ubByte != 0);
        EXPECT_EQ(pState->TakeZeroResetRequest(true), ubByte != 0);
        EXPECT_FALSE(pState->TakeZeroResetRequest(true));
        EXPECT_FALSE(pState->IsZeroResetRequested(false));
    }
}

} // namespace
