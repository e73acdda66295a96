#pragma once

// The fixed layouts in which the headset describes itself and its controllers, and the
// conversions the PC applies to them. Little-endian on the wire, as on this machine; records
// that arrive as values are copied into these structs, never read through a cast pointer.

#include "tandril/tracking.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

/// The small number that names a user path inside records.
enum ETRLDevicePath : uint8_t {
    TRLDevicePath_None = 0,
    TRLDevicePath_Head = 1,
    TRLDevicePath_LeftHand = 2,
    TRLDevicePath_RightHand = 3,
    TRLDevicePath_PrimaryHand = 4,
    TRLDevicePath_SecondaryHand = 5,
    TRLDevicePath_Other = 31,
};

/// The path's text; "?" for any number without one (TRLDevicePath_Other included).
const char* TRLDevicePathName(uint8_t unPath);

/// One text field of a description: zero-terminated within its 128 bytes.
using TRLDescriptionText_t = std::array<char, 128>;

/// Which fields of a description are present: bit n = field n.
enum ETRLDescriptionField : uint32_t {
    TRLDescription_TrackingSystemName = 0,
    TRLDescription_SerialNumber = 1,
    TRLDescription_ManufacturerName = 2,
    TRLDescription_ModelNumber = 3,
    TRLDescription_RenderModelName = 4,
    TRLDescription_ResourceRoot = 5,
    TRLDescription_InputProfilePath = 6,
    TRLDescription_LaserMouseHmdAngleDegrees = 7,
    TRLDescription_ControllerType = 8,
    TRLDescription_DeviceType = 9,
};

/// A device description (values 13, 14 and 15), named VTE_StaticProps_t in the log.
struct TRLStaticProps {
    static constexpr size_t k_unWireSize = 1160;

    uint32_t unPresenceMask;
    TRLDescriptionText_t trackingSystemName;
    TRLDescriptionText_t serialNumber;
    TRLDescriptionText_t manufacturerName;
    TRLDescriptionText_t modelNumber;
    TRLDescriptionText_t renderModelName;
    TRLDescriptionText_t resourceRoot;
    TRLDescriptionText_t inputProfilePath;
    float flLaserMouseHmdAngleDegrees;
    TRLDescriptionText_t controllerType;
    TRLDescriptionText_t deviceType;

    bool Has(ETRLDescriptionField eField) const { return (unPresenceMask >> eField) & 1; }
};
static_assert(sizeof(TRLStaticProps) == TRLStaticProps::k_unWireSize);
static_assert(offsetof(TRLStaticProps, trackingSystemName) == 4);
static_assert(offsetof(TRLStaticProps, serialNumber) == 132);
static_assert(offsetof(TRLStaticProps, manufacturerName) == 260);
static_assert(offsetof(TRLStaticProps, modelNumber) == 388);
static_assert(offsetof(TRLStaticProps, renderModelName) == 516);
static_assert(offsetof(TRLStaticProps, resourceRoot) == 644);
static_assert(offsetof(TRLStaticProps, inputProfilePath) == 772);
static_assert(offsetof(TRLStaticProps, flLaserMouseHmdAngleDegrees) == 900);
static_assert(offsetof(TRLStaticProps, controllerType) == 904);
static_assert(offsetof(TRLStaticProps, deviceType) == 1032);

/// The description in a received value; none when it is shorter than the layout. Every text
/// field ends within its bytes, whatever the headset sent.
std::optional<TRLStaticProps> TRLReadStaticProps(std::span<const std::byte> value);

/// The SerialNumber text when present, else "".
std::string_view TRLSerialFromDescription(const TRLStaticProps& description);

/// Which fields of a power record are present, and which value bit gives each boolean.
enum ETRLStatusField : uint32_t {
    TRLStatus_ProvidesBatteryStatus = 0,
    TRLStatus_IsWireless = 1,
    TRLStatus_IsCharging = 2,
    TRLStatus_CanPowerOff = 3,
    TRLStatus_Property1053 = 4,
    TRLStatus_BatteryPercentage = 5,
};

/// Power and status of a device (values 16, 17 and 18).
struct TRLPowerRecord_t {
    uint32_t unPresenceMask;
    uint32_t unValueBits;
    /// 0 to 1.
    float flBatteryLevel;
};
static_assert(sizeof(TRLPowerRecord_t) == 12);

/// The remote client id (value 48). The id sits unaligned at byte 4.
struct TRLClientIdRecord_t {
    uint32_t unFlags; ///< bit 0: the id is present
    std::array<std::byte, 8> id;

    uint64_t Id() const;
};
static_assert(sizeof(TRLClientIdRecord_t) == 12);

/// A device's pose inside the headset's tracking record. Quaternions are w first.
struct TRLPoseRecord_t {
    std::array<float, 3> position;
    std::array<float, 4> orientation;
    std::array<float, 3> velocity;
    std::array<float, 3> angularVelocity;
    uint16_t usTrackingResult;
    /// 0 not connected, 1 connected without a valid pose, 2 valid pose.
    uint8_t unState;
    uint8_t unReserved;
    std::array<float, 3> driverFromHeadTranslation;
    std::array<float, 4> driverFromHeadRotation;
    /// Microseconds from the report to the moment the pose describes.
    int32_t nTimeOffsetMicroseconds;
};
static_assert(sizeof(TRLPoseRecord_t) == 88);
static_assert(offsetof(TRLPoseRecord_t, usTrackingResult) == 52);
static_assert(offsetof(TRLPoseRecord_t, unState) == 54);
static_assert(offsetof(TRLPoseRecord_t, driverFromHeadTranslation) == 56);
static_assert(offsetof(TRLPoseRecord_t, driverFromHeadRotation) == 68);
static_assert(offsetof(TRLPoseRecord_t, nTimeOffsetMicroseconds) == 84);

enum ETRLPoseState : uint8_t {
    TRLPoseState_NotConnected = 0,
    TRLPoseState_Connected = 1,
    TRLPoseState_Valid = 2,
};

/// The pose as the host takes it from a driver: world-from-driver is the identity.
vr::DriverPose_t TRLPoseFromRecord(const TRLPoseRecord_t& record);

/// One eye's transform: 3 rows of 4.
using TRLEyeTransform_t = std::array<float, 12>;

/// Both eyes' transforms as the headset sends them (value 49).
struct TRLEyeRecord_t {
    uint64_t unPresenceMask; ///< bit 0 first transform, bit 1 second
    std::array<TRLEyeTransform_t, 2> transforms;
};
static_assert(sizeof(TRLEyeRecord_t) == 104);

/// The eye block handed to the host: absent transforms are zeros, their times 0.
struct TRLEyeBlock_t {
    std::array<TRLEyeTransform_t, 2> transforms;
    std::array<uint64_t, 2> transformTimes;
    uint64_t unTime;
};
static_assert(sizeof(TRLEyeBlock_t) == 120);
static_assert(offsetof(TRLEyeBlock_t, transformTimes) == 96);

/// unTime: the performance counter when the record arrived.
TRLEyeBlock_t TRLEyeTransformsFromRecord(const TRLEyeRecord_t& record, uint64_t unTime);

/// A hand bone as the host takes it: position and 1, then the quaternion w, x, y, z.
struct TRLBoneTransform_t {
    std::array<float, 4> position;
    std::array<float, 4> orientation;
};
static_assert(sizeof(TRLBoneTransform_t) == 32);

inline constexpr size_t k_unTRLHandBones = 31;
inline constexpr size_t k_unTRLCompactBoneSize = 8;
inline constexpr size_t k_unTRLCompactSkeletonSize = k_unTRLHandBones * k_unTRLCompactBoneSize;
static_assert(k_unTRLCompactSkeletonSize == 248);

using TRLHandSkeleton_t = std::array<TRLBoneTransform_t, k_unTRLHandBones>;

/// Decodes the compact bones in records (at most 31 of them; the rest stay zero).
TRLHandSkeleton_t TRLHandSkeletonFromRecord(std::span<const std::byte> records);

/// A signed axis byte as a float: b / 127.
float TRLAxisFromByte(int8_t nValue);

/// Sets or clears one bit (0 to 7) of a flags byte; other bit numbers and null change nothing.
void TRLSetFlagBit(uint8_t* pFlags, uint32_t unBit, bool bOn);

/// A random odd 64-bit number, the first 32-bit draw in the high half.
uint64_t TRLMakeSessionNonce();
