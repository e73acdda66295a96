/*
 * Checks the driver's wire formats in both directions. For incoming records, Put writes single
 * values into a zeroed buffer at literal offsets, and the driver's read functions turn the buffer
 * into a struct or refuse it, so a field that moves in the struct shows up as a wrong value. For
 * outgoing data, a haptic pulse is compared field by field and an OSC bundle byte by byte. The
 * tests share no state.
 */
#include "devicetestkit.h"

#include "tethra/driver_tethra/devices/trloscbundle.h"

#include <gtest/gtest.h>

namespace {

// Copies the value in the machine's own byte order, with memcpy because some record offsets are
// unaligned. T is named at the call since it sets how many bytes are written: a plain 360 would be
// an int and spill over the two bytes after a 16-bit length. Nothing checks the range, so the
// buffer must reach unOffset + sizeof(T).
template <class T>
void Put(std::vector<std::byte>& bytes, size_t unOffset, T value) {
    std::memcpy(bytes.data() + unOffset, &value, sizeof(value));
}

} // namespace

// The records are written here byte by byte at the offsets the headset uses, and read back
// through the structs.
TEST(DeviceRecords, ATrackingRecordIsReadAtItsWireOffsets) {
    // 8 bytes, then the 360 that the length field at offset 4 announces. Whatever is not put below
    // stays zero.
    std::vector<std::byte> bytes(368);
    Put<uint8_t>(bytes, 0, TRLRecordClass_Session);
    Put<uint8_t>(bytes, 1, TRLRecordType_Tracking);
    Put<uint16_t>(bytes, 4, 360);
    Put<uint8_t>(bytes, 8, 10);
    Put<uint8_t>(bytes, 9, 2);
    Put<uint32_t>(bytes, 28, 777);
    Put<uint32_t>(bytes, 34, 0x01020304); // unaligned
    Put<uint16_t>(bytes, 46, 1);
    Put<uint8_t>(bytes, 64, 1);
    // The two hands' entries lie 28 bytes apart: 64 + 28 = 92.
    Put<uint8_t>(bytes, 92, 0);
    Put<float>(bytes, 104, 0.25f);     // headset x
    // The rotation follows three position floats, 104 + 12 = 116, and begins with w, which is why
    // w is read from orientation[0].
    Put<float>(bytes, 116, 0.5f);      // headset rotation w
    Put<uint8_t>(bytes, 104 + 54, 2);  // headset state
    Put<float>(bytes, 280 + 8, -3.0f); // hand 1 z
    const std::optional<TRLTrackingRecord_t> record = TRLReadTrackingRecord(bytes);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->unRepeat, 2);
    EXPECT_EQ(record->unFrameId, 777u);
    // Read out first: a reference to a field at an odd offset is not allowed.
    EXPECT_EQ(uint32_t{record->unFeatureLevel}, 0x01020304u);
    EXPECT_EQ(record->usHeadsetButtons, 1);
    EXPECT_EQ(record->hands[0].unWantedKind, 1);
    EXPECT_EQ(record->hands[1].unWantedKind, 0);
    EXPECT_EQ(record->headPose.position[0], 0.25f);
    EXPECT_EQ(record->headPose.orientation[0], 0.5f);
    EXPECT_EQ(record->headPose.unState, TRLPoseState_Valid);
    EXPECT_EQ(record->handPoses[1].position[2], -3.0f);
}

// Each refused case differs from the accepted one in a single value: version 9, a length field of
// 359, or a buffer of 367 bytes. The last one shows that a correct length field does not make up
// for missing bytes.
TEST(DeviceRecords, ATrackingRecordOfAnotherVersionOrTooShortIsRefused) {
    const auto Bytes = [](uint8_t unVersion, uint16_t usLength, size_t unSize) {
        std::vector<std::byte> bytes(unSize);
        Put<uint16_t>(bytes, 4, usLength);
        Put<uint8_t>(bytes, 8, unVersion);
        return bytes;
    };
    EXPECT_TRUE(TRLReadTrackingRecord(Bytes(10, 360, 368)));
    EXPECT_FALSE(TRLReadTrackingRecord(Bytes(9, 360, 368)));
    EXPECT_FALSE(TRLReadTrackingRecord(Bytes(10, 359, 368)));
    EXPECT_FALSE(TRLReadTrackingRecord(Bytes(10, 360, 367)));
}

TEST(DeviceRecords, HandAndEyeRecordsAreReadAtTheirWireOffsets) {
    // The grip rotation comes last: 299 plus four floats of 4 bytes is 315.
    std::vector<std::byte> hand(315);
    Put<uint8_t>(hand, 256, 3);
    Put<uint16_t>(hand, 257, 0x22);
    Put<float>(hand, 259, 0.1f);
    Put<float>(hand, 299, 1.0f); // grip rotation w
    const auto handRecord = TRLReadDeviceRecord<TRLHandRecord_t>(hand);
    ASSERT_TRUE(handRecord);
    EXPECT_EQ(handRecord->unHandByte, 3);
    EXPECT_EQ(uint16_t{handRecord->usGestures}, 0x22);
    EXPECT_EQ(handRecord->tipPosition[0], 0.1f);
    EXPECT_EQ(handRecord->gripRotation[0], 1.0f);

    std::vector<std::byte> eye(313);
    Put<float>(eye, 8, 1.0f);
    Put<float>(eye, 16, -1.0f);
    Put<uint8_t>(eye, 20, 2);
    Put<uint8_t>(eye, 21, 1);
    Put<uint8_t>(eye, 22, 63);
    // The weights are floats from offset 33 on, so index 12 is at 81 and index 69 at 309, which
    // ends the buffer at 313.
    Put<float>(eye, 33 + 4 * 12, 0.75f); // EyesClosedL
    Put<float>(eye, 309, 0.5f);          // the last weight
    const auto eyeRecord = TRLReadDeviceRecord<TRLEyeExpressionRecord_t>(eye);
    ASSERT_TRUE(eyeRecord);
    EXPECT_EQ(eyeRecord->gaze[0], 1.0f);
    EXPECT_EQ(eyeRecord->gaze[2], -1.0f);
    EXPECT_TRUE(eyeRecord->HasFace());
    EXPECT_EQ(eyeRecord->weights[12], 0.75f);
    EXPECT_EQ(eyeRecord->weights[69], 0.5f);
}

TEST(DeviceRecords, AHapticPulseLimitsEachValueToItsField) {
    struct Case_t {
        float flDuration, flFrequency, flAmplitude;
        uint16_t usDuration, usFrequency;
        uint8_t unAmplitude;
    };
    // Durations count in tenths of a millisecond, frequencies in half hertz and amplitudes in
    // 255ths, cut to whole numbers: 2.5 gives 25000, 160 gives 320, and 0.5 gives 127 from 127.5.
    // A value past its field stops at the maximum, as a duration of 10 would need 100000. A
    // positive value below one unit becomes 1 instead of vanishing, while zero and negative values
    // become 0.
    const Case_t cases[] = {
        {2.5f, 160, 0.5f, 25000, 320, 127}, {10, 40000, 2, 65535, 65535, 255},
        {0.00001f, 0.1f, 0.001f, 1, 1, 1},  {0, 0, 0, 0, 0, 0},
        {-1, -5, -0.5f, 0, 0, 0},
    };
    for (const Case_t& c : cases) {
        const TRLHapticPulse_t pulse =
            TRLMakeHapticPulse(7, c.flDuration, c.flFrequency, c.flAmplitude);
        EXPECT_EQ(pulse.unSequence, 7);
        EXPECT_EQ(pulse.usDuration, c.usDuration) << c.flDuration;
        EXPECT_EQ(pulse.usFrequency, c.usFrequency) << c.flFrequency;
        EXPECT_EQ(pulse.unAmplitude, c.unAmplitude) << c.flAmplitude;
    }
}

TEST(OscBundle, AMessageIsPaddedAndItsSizeAndNumbersAreBigEndian) {
    TRLOscBundle bundle;
    // The address has 5 characters and is padded to 8 bytes, the tags take 4 and the two arguments
    // 4 each, hence the element size of 20. The double 1.0 goes out as a 32-bit float because its
    // tag is f.
    ASSERT_EQ(bundle.AddMessage("/a/bc", ",fi", {1.0, int32_t{258}}), TRLOscBundle::k_nOk);
    const std::span<const std::byte> datagram = bundle.Datagram();
    const std::vector<uint8_t> expected = {
        '#',  'b',  'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0, // head, time tag
        0,    0,    0,   20,                                            // element size
        '/',  'a',  '/', 'b', 'c', 0,   0,   0,                         // address
        ',',  'f',  'i', 0,                                             // tags
        0x3f, 0x80, 0,   0,                                             // 1.0f
        0,    0,    1,   2,                                             // 258
    };
    // Fatal, because the loop below indexes the datagram by the expected size.
    ASSERT_EQ(datagram.size(), expected.size());
    for (size_t unByte = 0; unByte < expected.size(); ++unByte)
        EXPECT_EQ(static_cast<uint8_t>(datagram[unByte]), expected[unByte]) << unByte;
}

TEST(OscBundle, BadMessagesFailAndAFullBundleKeepsWhatWasWritten) {
    TRLOscBundle bundle;
    EXPECT_EQ(bundle.AddMessage("no/slash", ",f", {1.0}), TRLOscBundle::k_nBadMessage);
    EXPECT_EQ(bundle.AddMessage("/x", ",q", {}), TRLOscBundle::k_nBadMessage);
    // A refused message leaves nothing behind, not even the bundle head.
    EXPECT_TRUE(bundle.Datagram().empty());
    int nResult = TRLOscBundle::k_nOk;
    size_t unWritten = 0;
    // Each of these messages takes 40 bytes with its size field, and unWritten keeps the length
    // after the last one that fitted. The failing call must not change that length, and afterwards
    // even the 16 bytes of the short message below are refused.
    while ((nResult = bundle.AddFloat("/kv/xrfb/facew/BrowLowererL", 0.5)) == TRLOscBundle::k_nOk)
        unWritten = bundle.Datagram().size();
    EXPECT_EQ(nResult, TRLOscBundle::k_nFull);
    EXPECT_EQ(bundle.Datagram().size(), unWritten);
    EXPECT_LT(unWritten, TRLOscBundle::k_unCapacity);
    EXPECT_EQ(bundle.AddInt("/x", 1), TRLOscBundle::k_nFull);
}
