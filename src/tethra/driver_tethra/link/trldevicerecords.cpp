#include "tethra/driver_tethra/link/trldevicerecords.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr const char* k_rgchPathNames[] = {
    "",
    "/user/head",
    "/user/hand/left",
    "/user/hand/right",
    "/user/hand/primary",
    "/user/hand/secondary",
};

// Compact bone positions: 10 bits per axis, in metres.
constexpr float k_flPositionScale = 0.00034213098f;
constexpr float k_flPositionOffset = 0.17517106f;
// Compact quaternion components: 9 bits of magnitude and a sign bit.
constexpr float k_flComponentScale = 0.001383770608975631f;

uint32_t ReadWord(const std::byte* pBytes) {
    uint32_t unWord;
    std::memcpy(&unWord, pBytes, sizeof(unWord));
    return unWord;
}

float DecodePosition(uint32_t unBits) {
    return static_cast<float>(unBits & 0x3ff) * k_flPositionScale - k_flPositionOffset;
}

float DecodeComponent(uint32_t unBits) {
    const float flMagnitude = static_cast<float>(unBits & 0x1ff) * k_flComponentScale;
    return (unBits & 0x200) ? -flMagnitude : flMagnitude;
}

void Terminate(TRLDescriptionText_t& text) {
    text.back() = '\0';
}

uint32_t RandomWord() {
    uint32_t unWord = 0;
    while (getrandom(&unWord, sizeof(unWord), 0) != static_cast<ssize_t>(sizeof(unWord))) {
    }
    return unWord;
}

} // namespace

const char* TRLDevicePathName(uint8_t unPath) {
    return unPath < std::size(k_rgchPathNames) ? k_rgchPathNames[unPath] : "?";
}

std::optional<TRLStaticProps> TRLReadStaticProps(std::span<const std::byte> value) {
    if (value.size() < TRLStaticProps::k_unWireSize)
        return std::nullopt;
    TRLStaticProps description;
    std::memcpy(&description, value.data(), sizeof(description));
    for (TRLDescriptionText_t* pText :
         {&description.trackingSystemName, &description.serialNumber, &description.manufacturerName,
          &description.modelNumber, &description.renderModelName, &description.resourceRoot,
          &description.inputProfilePath, &description.controllerType, &description.deviceType})
        Terminate(*pText);
    return description;
}

std::string_view TRLSerialFromDescription(const TRLStaticProps& description) {
    return description.Has(TRLDescription_SerialNumber) ? description.serialNumber.data() : "";
}

uint64_t TRLClientIdRecord_t::Id() const {
    uint64_t unId;
    std::memcpy(&unId, id.data(), sizeof(unId));
    return unId;
}

vr::DriverPose_t TRLPoseFromRecord(const TRLPoseRecord_t& record) {
    const auto Quaternion = [](const std::array<float, 4>& q) {
        return vr::HmdQuaternion_t{q[0], q[1], q[2], q[3]};
    };
    const auto Vector = [](const std::array<float, 3>& v) {
        return vr::HmdVector3d_t{{v[0], v[1], v[2]}};
    };
    vr::DriverPose_t pose{};
    pose.timeOffset = record.nTimeOffsetMicroseconds * 1e-6;
    pose.qWorldFromDriverRotation = {1, 0, 0, 0};
    pose.qDriverFromHeadRotation = Quaternion(record.driverFromHeadRotation);
    pose.vDriverFromHeadTranslation = Vector(record.driverFromHeadTranslation);
    pose.vPosition = Vector(record.position);
    pose.vVelocity = Vector(record.velocity);
    pose.qRotation = Quaternion(record.orientation);
    pose.vAngularVelocity = Vector(record.angularVelocity);
    pose.eResult = static_cast<vr::ETrackingResult>(record.usTrackingResult);
    pose.bPoseValid = record.unState == TRLPoseState_Valid;
    pose.bConnected = record.unState != TRLPoseState_NotConnected;
    return pose;
}

TRLEyeBlock_t TRLEyeTransformsFromRecord(const TRLEyeRecord_t& record, uint64_t unTime) {
    TRLEyeBlock_t block{};
    for (size_t n = 0; n < block.transforms.size(); ++n) {
        if ((record.unPresenceMask >> n) & 1) {
            block.transforms[n] = record.transforms[n];
            block.transformTimes[n] = unTime;
        }
    }
    block.unTime = unTime;
    return block;
}

TRLHandSkeleton_t TRLHandSkeletonFromRecord(std::span<const std::byte> records) {
    TRLHandSkeleton_t bones{};
    const size_t unCount = std::min(records.size() / k_unTRLCompactBoneSize, k_unTRLHandBones);
    for (size_t n = 0; n < unCount; ++n) {
        const std::byte* pBone = records.data() + n * k_unTRLCompactBoneSize;
        const uint32_t unPosition = ReadWord(pBone);
        const uint32_t unRotation = ReadWord(pBone + 4);
        TRLBoneTransform_t& bone = bones[n];
        bone.position = {DecodePosition(unPosition), DecodePosition(unPosition >> 10),
                         DecodePosition(unPosition >> 20), 1.0f};
        // The three smaller components, from the highest index down; the largest follows.
        const uint32_t unLargest = unRotation >> 30;
        float flSquares = 0;
        uint32_t unField = 0;
        for (uint32_t unIndex = 4; unIndex-- > 0;) {
            if (unIndex == unLargest)
                continue;
            const float flComponent = DecodeComponent(unRotation >> (10 * unField++));
            bone.orientation[unIndex] = flComponent;
            flSquares += flComponent * flComponent;
        }
        bone.orientation[unLargest] = std::sqrt(std::max(0.0f, 1.0f - flSquares));
    }
    return bones;
}

float TRLAxisFromByte(int8_t nValue) {
    return static_cast<float>(nValue) / 127.0f;
}

void TRLSetFlagBit(uint8_t* pFlags, uint32_t unBit, bool bOn) {
    if (!pFlags || unBit >= 8)
        return;
    const auto unMask = static_cast<uint8_t>(1u << unBit);
    *pFlags = bOn ? (*pFlags | unMask) : (*pFlags & ~unMask);
}

uint64_t TRLMakeSessionNonce() {
    const uint64_t unHigh = RandomWord();
    const uint64_t unLow = RandomWord();
    return (unHigh << 32 | unLow) | 1;
}
