/*
 * Checks the readers that turn raw device records into the driver's own structures. The tests lay
 * bytes out at fixed wire offsets, copy or parse them into a record, and compare the fields that
 * come out, covering descriptions, power, client ids, poses, eye transforms and packed hand bones.
 * Presence bits and lengths decide what counts as there. The last test covers small helpers for
 * path names, axes, flag bits and session nonces.
 */
#include "tethra/driver_tethra/link/trldevicerecords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// memcpy lets a value sit at an offset that does not suit its alignment. The caller must have
// sized the vector; nothing here grows it. Given an array, T is the whole array, so Put writes all
// its elements.
template <typename T>
void Put(std::vector<std::byte>& bytes, size_t unOffset, const T& value) {
    std::memcpy(bytes.data() + unOffset, &value, sizeof(value));
}

void PutText(std::vector<std::byte>& bytes, size_t unOffset, const char* pchText) {
    std::memcpy(bytes.data() + unOffset, pchText, std::strlen(pchText) + 1);
}

// Copies sizeof(T) bytes from the front, so the vector must hold at least that many.
template <typename T>
T From(const std::vector<std::byte>& bytes) {
    T value;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

} // namespace

TEST(DeviceRecords, ADescriptionReadsEveryFieldFromItsWireOffset) {
    // One byte more than the layout of 1160, which shows that longer input is accepted.
    std::vector<std::byte> bytes(1161);
    Put<uint32_t>(bytes, 0, 0x3ff);
    // Texts lie 128 bytes apart from offset 4. The angle at 900 breaks the run: the input profile
    // ends at 772 + 128 = 900, and the controller type starts 4 bytes later at 904.
    const std::pair<size_t, const char*> texts[] = {
        {4, "tethra"},
        {132, "SER-1"},
        {260, "Maker"},
        {388, "Model 7"},
        {516, "model_left"},
        {644, "tethra"},
        {772, "{tethra}/input/x.json"},
        {904, "tethra_ctl"},
        {1032, "maker_headset"},
    };
    for (const auto& [unOffset, pchText] : texts)
        PutText(bytes, unOffset, pchText);
    Put<float>(bytes, 900, 12.5f);

    auto description = TRLReadStaticProps(bytes);
    ASSERT_TRUE(description);
    EXPECT_STREQ(description->trackingSystemName.data(), "tethra");
    EXPECT_STREQ(description->serialNumber.data(), "SER-1");
    EXPECT_STREQ(description->manufacturerName.data(), "Maker");
    EXPECT_STREQ(description->modelNumber.data(), "Model 7");
    EXPECT_STREQ(description->renderModelName.data(), "model_left");
    EXPECT_STREQ(description->inputProfilePath.data(), "{tethra}/input/x.json");
    EXPECT_FLOAT_EQ(description->flLaserMouseHmdAngleDegrees, 12.5f);
    EXPECT_STREQ(description->controllerType.data(), "tethra_ctl");
    EXPECT_STREQ(description->deviceType.data(), "maker_headset");
    EXPECT_EQ(TRLSerialFromDescription(*description), "SER-1");

    // The text itself stays in place. Clearing its presence bit alone must make the serial read as
    // empty.
    description->unPresenceMask &= ~(1u << TRLDescription_SerialNumber);
    EXPECT_EQ(TRLSerialFromDescription(*description), "");
    // Shorter than the layout: absent.
    EXPECT_FALSE(TRLReadStaticProps(std::span(bytes).first(1159)));
}

TEST(DeviceRecords, PowerAndClientIdRecordsFollowTheirTables) {
    std::vector<std::byte> power(12);
    Put<uint32_t>(power, 0, 0x21);
    Put<uint32_t>(power, 4, 0x5);
    Put<float>(power, 8, 0.5f);
    const auto record = From<TRLPowerRecord_t>(power);
    EXPECT_EQ(record.unPresenceMask, 0x21u);
    EXPECT_EQ(record.unValueBits, 0x5u);
    EXPECT_FLOAT_EQ(record.flBatteryLevel, 0.5f);

    // 4 bytes of flags and 8 of id make 12. A struct with a naturally aligned 64-bit member would
    // put the id at offset 8 and read the wrong bytes.
    std::vector<std::byte> client(12);
    Put<uint32_t>(client, 0, 1);
    Put<uint64_t>(client, 4, 0x0123456789abcdefull); // unaligned on the wire
    EXPECT_EQ(From<TRLClientIdRecord_t>(client).Id(), 0x0123456789abcdefull);
}

TEST(DeviceRecords, APoseRecordBecomesTheHostsPose) {
    std::vector<std::byte> bytes(88);
    // Quaternions are w first. Only y is negative in the rotation, and only x is set in the head
    // rotation, so swapped components show up.
    const float position[] = {1, 2, 3}, rotation[] = {0.5f, 0.5f, -0.5f, 0.5f};
    const float velocity[] = {4, 5, 6}, angular[] = {7, 8, 9};
    const float headOffset[] = {0.1f, 0.2f, 0.3f}, headRotation[] = {0, 1, 0, 0};
    Put(bytes, 0, position);
    Put(bytes, 12, rotation);
    Put(bytes, 28, velocity);
    Put(bytes, 40, angular);
    Put<uint16_t>(bytes, 52, 200);
    Put(bytes, 56, headOffset);
    Put(bytes, 68, headRotation);
    // Microseconds on the wire, seconds in the pose: -2500 becomes -0.0025, sign kept.
    Put<int32_t>(bytes, 84, -2500);

    struct Case_t {
        uint8_t unState;
        bool bValid;
        bool bConnected;
    };
    // State 0 is neither connected nor valid, 1 is connected without a valid pose, and 2 is both.
    for (const Case_t& test : {Case_t{0, false, false}, Case_t{1, false, true}, {2, true, true}}) {
        SCOPED_TRACE(int(test.unState));
        bytes[54] = std::byte{test.unState};
        const vr::DriverPose_t pose = TRLPoseFromRecord(From<TRLPoseRecord_t>(bytes));
        EXPECT_EQ(pose.bPoseValid, test.bValid);
        EXPECT_EQ(pose.bConnected, test.bConnected);
        EXPECT_DOUBLE_EQ(pose.timeOffset, -0.0025);
        EXPECT_THAT(pose.vPosition.v, testing::ElementsAre(1, 2, 3));
        EXPECT_EQ(pose.qRotation.w, 0.5);
        EXPECT_EQ(pose.qRotation.z, 0.5);
        EXPECT_EQ(pose.qRotation.y, -0.5);
        EXPECT_THAT(pose.vVelocity.v, testing::ElementsAre(4, 5, 6));
        EXPECT_THAT(pose.vAngularVelocity.v, testing::ElementsAre(7, 8, 9));
        EXPECT_FLOAT_EQ(static_cast<float>(pose.vDriverFromHeadTranslation.v[2]), 0.3f);
        EXPECT_EQ(pose.qDriverFromHeadRotation.x, 1);
        // The record has no such rotation, so it must come out as the identity and not as all
        // zeros.
        EXPECT_EQ(pose.qWorldFromDriverRotation.w, 1);
        EXPECT_EQ(pose.eResult, 200);
        EXPECT_FALSE(pose.bApplyHeadModel);
        EXPECT_THAT(pose.vAcceleration.v, testing::ElementsAre(0, 0, 0));
    }
}

TEST(DeviceRecords, EyeTransformsCopyOnlyThePresentOnes) {
    TRLEyeRecord_t record{};
    record.unPresenceMask = 0x2;
    // The 9s belong to the absent transform. If they were copied in spite of the mask, the check
    // for zeros below would fail.
    record.transforms[0].fill(9);
    record.transforms[1].fill(1);
    const TRLEyeBlock_t block = TRLEyeTransformsFromRecord(record, 4242);
    EXPECT_THAT(block.transforms[0], testing::Each(0.0f));
    EXPECT_THAT(block.transforms[1], testing::Each(1.0f));
    // Only the present transform gets the time; the block's own time is set regardless.
    EXPECT_THAT(block.transformTimes, testing::ElementsAre(0, 4242));
    EXPECT_EQ(block.unTime, 4242u);
}

TEST(DeviceRecords, CompactBonesDecodePositionAndTheSmallerComponentsFromTheTopDown) {
    // Two bones of 8 bytes each: one word for the position, one for the rotation.
    std::vector<std::byte> bytes(2 * 8);
    // Bone 0: x at 0 (the lowest position), y at 512, z at 1023; largest component z (3):
    // the field at bit 0 is y, at bit 10 x, at bit 20 w.
    Put<uint32_t>(bytes, 0, 0u | 512u << 10 | 1023u << 20);
    // Each component is 10 bits, with bit 9 as the sign and the lower nine as the size. 200 |
    // 0x200 is therefore -200 steps.
    const uint32_t unY = 100, unX = 200 | 0x200, unW = 300;
    // The top two bits name the component that was left out, here 3 for z.
    Put<uint32_t>(bytes, 4, 3u << 30 | unW << 20 | unX << 10 | unY);
    const TRLHandSkeleton_t bones = TRLHandSkeletonFromRecord(bytes);

    // The largest size, 511 steps, comes to about 0.7071. No component of a unit quaternion other
    // than its largest can exceed that, so nine bits cover the range.
    constexpr float k_flStep = 0.001383770608975631f;
    const TRLBoneTransform_t& bone = bones[0];
    EXPECT_FLOAT_EQ(bone.position[0], -0.17517106f);
    // 512 x 0.00034213098 is about 0.17517106, so the middle code means a position of about 0.
    EXPECT_FLOAT_EQ(bone.position[1], 512 * 0.00034213098f - 0.17517106f);
    EXPECT_FLOAT_EQ(bone.position[2], 1023 * 0.00034213098f - 0.17517106f);
    EXPECT_EQ(bone.position[3], 1.0f);
    EXPECT_FLOAT_EQ(bone.orientation[0], 300 * k_flStep);
    EXPECT_FLOAT_EQ(bone.orientation[1], -200 * k_flStep);
    EXPECT_FLOAT_EQ(bone.orientation[2], 100 * k_flStep);
    const float flSquares = bone.orientation[0] * bone.orientation[0] +
                            bone.orientation[1] * bone.orientation[1] +
                            bone.orientation[2] * bone.orientation[2];
    // The omitted z is rebuilt from the unit length, so it comes out positive or zero.
    EXPECT_FLOAT_EQ(bone.orientation[3], std::sqrt(1 - flSquares));
    // Bone 1, all zero bits with largest w: the identity rotation. Bones past the input stay 0.
    EXPECT_THAT(bones[1].orientation, testing::ElementsAre(1, 0, 0, 0));
    EXPECT_THAT(bones[2].orientation, testing::Each(0.0f));
}

TEST(DeviceRecords, SmallConversions) {
    EXPECT_STREQ(TRLDevicePathName(TRLDevicePath_None), "");
    EXPECT_STREQ(TRLDevicePathName(TRLDevicePath_RightHand), "/user/hand/right");
    EXPECT_STREQ(TRLDevicePathName(TRLDevicePath_SecondaryHand), "/user/hand/secondary");
    EXPECT_STREQ(TRLDevicePathName(TRLDevicePath_Other), "?");
    EXPECT_STREQ(TRLDevicePathName(6), "?");

    EXPECT_FLOAT_EQ(TRLAxisFromByte(127), 1.0f);
    // -128 / 127 is about -1.008: the scale is set by 127 and the low end is not clamped.
    EXPECT_LT(TRLAxisFromByte(-128), -1.0f);

    // Traced: 0x01 becomes 0x81 when bit 7 is set and 0x80 when bit 0 is cleared. Bit 8 lies
    // outside the byte and changes nothing, and a null pointer is ignored.
    uint8_t unFlags = 0x01;
    TRLSetFlagBit(&unFlags, 7, true);
    TRLSetFlagBit(&unFlags, 0, false);
    TRLSetFlagBit(&unFlags, 8, true);
    TRLSetFlagBit(nullptr, 1, true);
    EXPECT_EQ(unFlags, 0x80);

    // The lowest bit is set, so a nonce is never 0.
    EXPECT_EQ(TRLMakeSessionNonce() & 1, 1u);
    EXPECT_NE(TRLMakeSessionNonce(), TRLMakeSessionNonce());
}
