// The headset's records byte by byte, against the layouts that the PC reads them with.

#include "tethraheadset/connectionstring.h"
#include "tethraheadset/headsetrecords.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tethraheadset;

namespace {

template <typename T>
T At(const TRLRecord_t& record, size_t unOffset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::byte*>(&record) + unOffset, sizeof(value));
    return value;
}

TEST(HeadsetRecords, TheTrackingRecordPutsEachFieldWhereThePcReadsIt) {
    TrackingRecordFields_t fields;
    fields.unRepeat = 2;
    fields.unWantedFEC = 33;
    fields.unDroppedFrames = 4;
    fields.unPeerClock = 0x11223344;
    fields.unSendTime = 0x55667788;
    fields.unPoseTime = 0x99AABBCC;
    fields.unFrameTime = 0xDDEEFF00;
    fields.unFrameId = 100;
    fields.usResetCounter = 0x0102;
    fields.unFeatureLevel = 0xA0B0C0D0;
    fields.unHeadsetButtons = 0x09;
    fields.hands[0] = {0x8000000000000001, 0x10, 1, {127, -127}};
    fields.hands[1] = {0x2, 0x4, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64}};
    fields.poses[2].position = {1, 2, 3};
    fields.poses[2].orientation = {0.5f, 0.5f, 0.5f, 0.5f};
    fields.poses[2].unState = 2;
    const TRLRecordPtr pRecord = MakeTrackingRecord(fields, 20);
    const TRLRecord_t& record = *pRecord;

    EXPECT_EQ(record.header.unClass, TRLRecordClass_Session);
    EXPECT_EQ(record.header.unType, 1);
    EXPECT_EQ(record.header.usLength, 380); // 360 and the values
    EXPECT_EQ(At<uint8_t>(record, 8), 10);
    EXPECT_EQ(At<uint8_t>(record, 9), 2);
    EXPECT_EQ(At<uint8_t>(record, 10), 33);
    EXPECT_EQ(At<uint8_t>(record, 11), 4);
    EXPECT_EQ(At<uint32_t>(record, 12), 0x11223344u);
    EXPECT_EQ(At<uint32_t>(record, 16), 0x55667788u);
    EXPECT_EQ(At<uint32_t>(record, 20), 0x99AABBCCu);
    EXPECT_EQ(At<uint32_t>(record, 24), 0xDDEEFF00u);
    EXPECT_EQ(At<uint32_t>(record, 28), 100u);
    EXPECT_EQ(At<uint16_t>(record, 32), 0x0102);
    EXPECT_EQ(At<uint32_t>(record, 34), 0xA0B0C0D0u); // unaligned
    EXPECT_EQ(At<uint8_t>(record, 46), 0x09);
    EXPECT_EQ(At<uint64_t>(record, 48), 0x8000000000000001u);
    EXPECT_EQ(At<uint64_t>(record, 56), 0x10u);
    EXPECT_EQ(At<uint8_t>(record, 64), 1);   // hand 0's wanted kind
    EXPECT_EQ(At<int8_t>(record, 65), 127);  // axis 0
    EXPECT_EQ(At<int8_t>(record, 66), -127); // axis 1
    EXPECT_EQ(At<uint64_t>(record, 76), 0x2u);
    EXPECT_EQ(At<uint8_t>(record, 92), 0); // hand 1's wanted kind
    EXPECT_EQ(At<int8_t>(record, 103), 64);
    EXPECT_EQ(At<float>(record, 280), 1.0f); // hand 1's pose: position, then w first
    EXPECT_EQ(At<float>(record, 288), 3.0f);
    EXPECT_EQ(At<float>(record, 292), 0.5f);
    EXPECT_EQ(At<uint8_t>(record, 280 + 54), 2);

    // The devices read it back as the headset meant it.
    const auto read = TRLReadTrackingRecord(record.Wire());
    ASSERT_TRUE(read);
    // Read out first: a reference to a field at an odd offset is not allowed.
    EXPECT_EQ(uint32_t{read->unFeatureLevel}, uint32_t{fields.unFeatureLevel});
    EXPECT_EQ(read->hands[1].axes[10], 64);
    const TRLPoseRecord_t pose = read->handPoses[1];
    EXPECT_EQ(pose.position[2], 3.0f);
}

TEST(HeadsetRecords, TheEyeAndHandRecordsEndWhereTheirLayoutsDo) {
    TRLEyeExpressionRecord_t eye{};
    eye.gaze = {1, 0, -1};
    eye.unFaceState = 2;
    eye.unEyeValid = 1;
    eye.unVersion = 62;
    eye.flLowerFaceConfidence = 0.25f;
    eye.weights[0] = 0.5f;
    eye.weights[69] = 0.75f;
    const TRLRecordPtr pEye = MakeDeviceRecord(HeadsetRecord_EyeExpression, eye);
    EXPECT_EQ(pEye->header.unClass, TRLRecordClass_Session);
    EXPECT_EQ(pEye->header.unType, 17);
    EXPECT_EQ(pEye->WireSize(), 313u);
    EXPECT_EQ(At<float>(*pEye, 8), 1.0f);
    EXPECT_EQ(At<float>(*pEye, 16), -1.0f);
    EXPECT_EQ(At<uint8_t>(*pEye, 20), 2);
    EXPECT_EQ(At<uint8_t>(*pEye, 21), 1);
    EXPECT_EQ(At<uint8_t>(*pEye, 22), 62);
    EXPECT_EQ(At<float>(*pEye, 25), 0.25f);
    EXPECT_EQ(At<float>(*pEye, 33), 0.5f);
    EXPECT_EQ(At<float>(*pEye, 33 + 69 * 4), 0.75f);

    TRLHandRecord_t hand{};
    hand.unHandByte = 3;
    hand.usGestures = 0x22;
    hand.tipPosition = {0.1f, 0.2f, 0.3f};
    hand.tipRotation = {1, 0, 0, 0};
    hand.gripRotation = {0, 1, 0, 0};
    const TRLRecordPtr pHand = MakeDeviceRecord(HeadsetRecord_Hand, hand);
    EXPECT_EQ(pHand->header.unType, 23);
    EXPECT_EQ(pHand->WireSize(), 315u);
    EXPECT_EQ(At<uint8_t>(*pHand, 256), 3);
    EXPECT_EQ(At<uint16_t>(*pHand, 257), 0x22);
    EXPECT_EQ(At<float>(*pHand, 259), 0.1f);
    EXPECT_EQ(At<float>(*pHand, 271), 1.0f); // tip rotation w
    EXPECT_EQ(At<float>(*pHand, 303), 1.0f); // grip rotation x
}

TEST(HeadsetRecords, AHapticRecordIsReadFromItsPayloadAndAShortOneIsRefused) {
    TRLRecord_t record{};
    record.header = {TRLRecordClass_Session, 22, 0, 39, 0};
    const float rgFloats[] = {160, 2.5f, 0.5f};
    std::memcpy(record.payload, rgFloats, sizeof(rgFloats));
    const uint16_t usCounter = 7;
    std::memcpy(record.payload + 16, &usCounter, 2);
    record.payload[18] = std::byte{1};
    const auto haptic = ReadHapticRecord(record);
    ASSERT_TRUE(haptic);
    EXPECT_EQ(haptic->flFrequency, 160);
    EXPECT_EQ(haptic->flDuration, 2.5f);
    EXPECT_EQ(haptic->flAmplitude, 0.5f);
    EXPECT_EQ(haptic->usCounter, 7);
    EXPECT_EQ(haptic->unHand, 1);
    record.header.usLength = 38;
    EXPECT_FALSE(ReadHapticRecord(record));
}

TEST(HeadsetRecords, TheConnectionTextGivesPortModeAndKey) {
    const std::string sKey(43, 'k');
    const struct {
        std::string sText;
        bool bGood;
        ETRLTransportMode eMode;
    } k_cases[] = {
        {"~10400~10401~1,0,1~~~~OPEN", true, TRLTransportMode_Open},
        {"~10400~10499~0,1,0~~~~MID0" + sKey + "=", true, TRLTransportMode_Mid0},
        {"~10400~10400~0,0,1~~~~AES0" + sKey + "=", true, TRLTransportMode_Aes0},
        {"~10400~10400~0,0,1~~~~AES0" + sKey, false, {}}, // key too short
        {"~10400~10400~0,0,1~~~~XOR0" + sKey + "=", false, {}},
        {"~10400~port~0,0,1~~~~OPEN", false, {}},
        {"~10400~10400~0,0~~~~OPEN", false, {}},
        {"10400~10400~0,0,1~~~~OPEN", false, {}},
    };
    for (const auto& test : k_cases) {
        const auto connection = ConnectionString_t::Parse(test.sText);
        ASSERT_EQ(connection.has_value(), test.bGood) << test.sText;
        if (!connection)
            continue;
        EXPECT_EQ(connection->eMode, test.eMode) << test.sText;
        EXPECT_EQ(connection->sKeyPart, test.sText.substr(test.sText.rfind('~') + 1));
    }
    const auto connection = ConnectionString_t::Parse("~10400~10499~0,1,0~~~~OPEN");
    EXPECT_EQ(connection->usPortB, 10499);
    EXPECT_TRUE(connection->bWorkstationLocked);
    EXPECT_FALSE(connection->bQoSOff);
}

} // namespace
