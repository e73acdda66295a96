#include "tethraheadset/headsetrecords.h"

#include <algorithm>
#include <cstring>

namespace tethraheadset {

TRLRecordPtr MakeTrackingRecord(const TrackingRecordFields_t& fields, size_t unValueBytes) {
    TRLTrackingRecord_t record{};
    record.unProtocolVersion = fields.unVersion;
    record.unRepeat = fields.unRepeat;
    record.unWantedFEC = fields.unWantedFEC;
    record.unDroppedFrames = fields.unDroppedFrames;
    record.unPeerClock = fields.unPeerClock;
    record.unSendTime = fields.unSendTime;
    record.unPoseTime = fields.unPoseTime;
    record.unFrameTime = fields.unFrameTime;
    record.unFrameId = fields.unFrameId;
    record.usResetCounter = fields.usResetCounter;
    record.unFeatureLevel = fields.unFeatureLevel;
    record.usHeadsetButtons = fields.unHeadsetButtons;
    for (size_t unHand = 0; unHand < 2; ++unHand) {
        const HandInput_t& hand = fields.hands[unHand];
        record.hands[unHand] = {hand.ulClickMask, hand.ulTouchMask, hand.unWantedKind, hand.axes};
    }
    record.headPose = fields.poses[0];
    record.handPoses = {fields.poses[1], fields.poses[2]};

    unValueBytes = std::min(unValueBytes, k_unTrackingValueRoom);
    TRLRecordPtr pRecord =
        TRLNewRecord(TRLRecordClass_Session, HeadsetRecord_Tracking, 0,
                     static_cast<uint16_t>(TRLTrackingRecord_t::k_usMinLength + unValueBytes));
    const TRLRecordHeader_t header = pRecord->header;
    std::memcpy(pRecord.get(), &record, sizeof(record));
    pRecord->header = header;
    return pRecord;
}

void SetPoseState(TRLPoseRecord_t& pose, uint8_t unState) {
    pose.unState = unState;
    pose.usTrackingResult = static_cast<uint16_t>(
        unState == TRLPoseState_Valid       ? vr::TrackingResult_Running_OK
        : unState == TRLPoseState_Connected ? vr::TrackingResult_Running_OutOfRange
                                            : vr::TrackingResult_Uninitialized);
}

std::optional<TRLHapticRequest_t> ReadHapticRecord(const TRLRecord_t& record) {
    const auto payload = TRLReadDeviceRecord<TRLHapticRecordPayload_t>(record.Payload());
    if (!payload)
        return std::nullopt;
    return payload->current;
}

} // namespace tethraheadset
