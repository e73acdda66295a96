#include "tethraheadset/headsetrecords.h"

#include <cstring>

namespace tethraheadset {

namespace {

template <typename T>
void Put(TRLRecord_t& record, size_t unOffset, const T& value) {
    std::memcpy(reinterpret_cast<std::byte*>(&record) + unOffset, &value, sizeof(value));
}

template <typename T>
T Take(const TRLRecord_t& record, size_t unOffset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&record) + unOffset, sizeof(value));
    return value;
}

TRLRecordPtr NewSessionRecord(uint8_t unType, size_t unEnd) {
    return TRLNewRecord(TRLRecordClass_Session, unType, 0,
                        static_cast<uint16_t>(unEnd - sizeof(TRLRecordHeader_t)));
}

} // namespace

TRLRecordPtr MakeTrackingRecord(const TrackingRecordFields_t& fields, size_t unValueBytes) {
    using namespace tracking;
    unValueBytes = std::min(unValueBytes, k_unTRLMaxRecordPayload - k_unFixedPayload);
    TRLRecordPtr pRecord = NewSessionRecord(HeadsetRecord_Tracking, k_unValues + unValueBytes);
    TRLRecord_t& record = *pRecord;
    Put(record, k_unVersion, fields.unVersion);
    Put(record, k_unRepeat, fields.unRepeat);
    Put(record, k_unWantedFEC, fields.unWantedFEC);
    Put(record, k_unDroppedFrames, fields.unDroppedFrames);
    Put(record, k_unPeerClock, fields.unPeerClock);
    Put(record, k_unSendTime, fields.unSendTime);
    Put(record, k_unPoseTime, fields.unPoseTime);
    Put(record, k_unFrameTime, fields.unFrameTime);
    Put(record, k_unFrameId, fields.unFrameId);
    Put(record, k_unResetCounter, fields.usResetCounter);
    Put(record, k_unFeatureLevel, fields.unFeatureLevel);
    Put(record, k_unHeadsetButtons, fields.unHeadsetButtons);
    for (size_t unHand = 0; unHand < 2; ++unHand) {
        const HandInput_t& hand = fields.hands[unHand];
        const size_t unBlock = k_unHandInput + k_unHandInputSize * unHand;
        Put(record, unBlock, hand.ulClickMask);
        Put(record, unBlock + 8, hand.ulTouchMask);
        Put(record, unBlock + k_unHandWantedKind, hand.unWantedKind);
        Put(record, unBlock + k_unHandAxes, hand.axes);
    }
    for (size_t unPose = 0; unPose < 3; ++unPose)
        Put(record, k_unPoses + sizeof(TRLPoseRecord_t) * unPose, fields.poses[unPose]);
    return pRecord;
}

std::optional<TrackingRecordFields_t> ReadTrackingRecord(const TRLRecord_t& record) {
    using namespace tracking;
    if (record.header.usLength < k_unFixedPayload)
        return std::nullopt;
    TrackingRecordFields_t fields;
    fields.unVersion = Take<uint8_t>(record, k_unVersion);
    fields.unRepeat = Take<uint8_t>(record, k_unRepeat);
    fields.unWantedFEC = Take<uint8_t>(record, k_unWantedFEC);
    fields.unDroppedFrames = Take<uint8_t>(record, k_unDroppedFrames);
    fields.unPeerClock = Take<uint32_t>(record, k_unPeerClock);
    fields.unSendTime = Take<uint32_t>(record, k_unSendTime);
    fields.unPoseTime = Take<uint32_t>(record, k_unPoseTime);
    fields.unFrameTime = Take<uint32_t>(record, k_unFrameTime);
    fields.unFrameId = Take<uint32_t>(record, k_unFrameId);
    fields.usResetCounter = Take<uint16_t>(record, k_unResetCounter);
    fields.unFeatureLevel = Take<uint32_t>(record, k_unFeatureLevel);
    fields.unHeadsetButtons = Take<uint8_t>(record, k_unHeadsetButtons);
    for (size_t unHand = 0; unHand < 2; ++unHand) {
        HandInput_t& hand = fields.hands[unHand];
        const size_t unBlock = k_unHandInput + k_unHandInputSize * unHand;
        hand.ulClickMask = Take<uint64_t>(record, unBlock);
        hand.ulTouchMask = Take<uint64_t>(record, unBlock + 8);
        hand.unWantedKind = Take<uint8_t>(record, unBlock + k_unHandWantedKind);
        hand.axes = Take<std::array<int8_t, 11>>(record, unBlock + k_unHandAxes);
    }
    for (size_t unPose = 0; unPose < 3; ++unPose)
        fields.poses[unPose] =
            Take<TRLPoseRecord_t>(record, k_unPoses + sizeof(TRLPoseRecord_t) * unPose);
    return fields;
}

TRLRecordPtr MakeEyeExpressionRecord(const EyeExpressionFields_t& fields) {
    using namespace eyerecord;
    TRLRecordPtr pRecord = NewSessionRecord(HeadsetRecord_EyeExpression, k_unEnd);
    TRLRecord_t& record = *pRecord;
    Put(record, k_unGaze, fields.gaze);
    Put(record, k_unFaceState, fields.unFaceState);
    Put(record, k_unEyeValid, fields.unEyeValid);
    Put(record, k_unVersion, fields.unVersion);
    Put(record, k_unLowerFace, fields.flLowerFaceConfidence);
    Put(record, k_unUpperFace, fields.flUpperFaceConfidence);
    Put(record, k_unWeights, fields.weights);
    return pRecord;
}

TRLRecordPtr MakeHandRecord(const HandRecordFields_t& fields) {
    using namespace handrecord;
    TRLRecordPtr pRecord = NewSessionRecord(HeadsetRecord_Hand, k_unEnd);
    TRLRecord_t& record = *pRecord;
    Put(record, k_unSkeleton, fields.skeleton);
    Put(record, k_unHandByte, fields.unHandByte);
    Put(record, k_unGestures, fields.usGestures);
    Put(record, k_unTipPosition, fields.tipPosition);
    Put(record, k_unTipRotation, fields.tipRotation);
    Put(record, k_unGripPosition, fields.gripPosition);
    Put(record, k_unGripRotation, fields.gripRotation);
    return pRecord;
}

std::optional<HapticFields_t> ReadHapticRecord(const TRLRecord_t& record) {
    if (record.header.usLength < k_unHapticPayload)
        return std::nullopt;
    constexpr size_t k_unPayload = sizeof(TRLRecordHeader_t);
    HapticFields_t fields;
    fields.flFrequency = Take<float>(record, k_unPayload);
    fields.flDurationSeconds = Take<float>(record, k_unPayload + 4);
    fields.flAmplitude = Take<float>(record, k_unPayload + 8);
    fields.unEventTime = Take<uint32_t>(record, k_unPayload + 12);
    fields.usCounter = Take<uint16_t>(record, k_unPayload + 16);
    fields.unHand = Take<uint8_t>(record, k_unPayload + 18);
    return fields;
}

} // namespace tethraheadset
