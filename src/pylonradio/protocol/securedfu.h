#pragma once

// The secure firmware update of second-generation stations: the buttonless entry that reboots a
// station into its bootloader, the bootloader's control point and packet characteristics, and
// the numbers of its requests, results and extended errors, which are those of the standard.
// The radio library is the client; the station simulator's bootloader the server.

#include <array>
#include <cstdint>
#include <string_view>

namespace pylonradio {

inline constexpr uint16_t k_unDfuService = 0xFE59;
inline constexpr std::string_view k_svDfuControlPoint = "8EC90001F3154F609FB8838830DAEA50";
inline constexpr std::string_view k_svDfuPacket = "8EC90002F3154F609FB8838830DAEA50";
/// Present only while the station runs its application; writing 01 reboots it into the
/// bootloader, which advertises as "FSX-DFU" under the address whose last byte is one higher.
inline constexpr std::string_view k_svDfuButtonless = "8EC90003F3154F609FB8838830DAEA50";
inline constexpr std::string_view k_svBootloaderName = "FSX-DFU";
/// The data of one packet write.
inline constexpr uint32_t k_unDfuPacketBytes = 20;

enum class EDfuObjectType : uint8_t {
    None = 0,
    Command = 1,  ///< The init packet, "dat_file".
    Firmware = 2, ///< The image, "bin_file".
};

enum class EDfuOpcode : uint8_t {
    Create = 1,
    SetPacketReceiptNotification = 2,
    CalculateCrc = 3,
    Execute = 4,
    Select = 6,
    Response = 0x60,
};

enum class EDfuResult : uint8_t {
    Invalid = 0,
    Success = 1,
    OpcodeNotSupported = 2,
    InvalidParameter = 3,
    InsufficientResources = 4,
    InvalidObject = 5,
    UnsupportedType = 7,
    OperationNotPermitted = 8,
    OperationFailed = 10,
    ExtendedError = 11,
};

enum class EDfuExtendedError : uint8_t {
    NoError = 0,
    InvalidErrorCode = 1,
    WrongCommandFormat = 2,
    UnknownCommand = 3,
    InitCommandInvalid = 4,
    FirmwareVersionFailure = 5,
    HardwareVersionFailure = 6,
    SoftDeviceVersionFailure = 7,
    SignatureMissing = 8,
    WrongHashType = 9,
    HashFailed = 10,
    WrongSignatureType = 11,
    VerificationFailed = 12,
    InsufficientSpace = 13,
};

template <typename Enum>
struct DfuName_t {
    Enum eValue;
    const char* pchName;
};

/// The log's names; other values are "Unknown DFU Object (%d)", "Unknown DFU OpCode (%d)",
/// "Unknown DFU Response (%d)" and "Unknown DFU Extended Error (%d)".
inline constexpr std::array<DfuName_t<EDfuObjectType>, 3> k_dfuObjectTypeNames{{
    {EDfuObjectType::None, "DFU_OBJECT_NONE"},
    {EDfuObjectType::Command, "DFU_OBJECT_COMMAND"},
    {EDfuObjectType::Firmware, "DFU_OBJECT_FIRMWARE"},
}};
inline constexpr std::array<DfuName_t<EDfuOpcode>, 6> k_dfuOpcodeNames{{
    {EDfuOpcode::Create, "DFU_OPCODE_CREATE"},
    {EDfuOpcode::SetPacketReceiptNotification, "DFU_OPCODE_SET_PRN"},
    {EDfuOpcode::CalculateCrc, "DFU_OPCODE_CALCULATE_CRC"},
    {EDfuOpcode::Execute, "DFU_OPCODE_EXECUTE"},
    {EDfuOpcode::Select, "DFU_OPCODE_SELECT"},
    {EDfuOpcode::Response, "DFU_OPCODE_RESPONSE"},
}};
inline constexpr std::array<DfuName_t<EDfuResult>, 10> k_dfuResultNames{{
    {EDfuResult::Invalid, "DFU_RESPONSE_INVALID"},
    {EDfuResult::Success, "DFU_RESPONSE_SUCCESS"},
    {EDfuResult::OpcodeNotSupported, "DFU_RESPONSE_OPCODE_NOT_SUPPORTED"},
    {EDfuResult::InvalidParameter, "DFU_RESPONSE_INVALID_PARAMETER"},
    {EDfuResult::InsufficientResources, "DFU_RESPONSE_INSUFFICIENT_RESOURCES"},
    {EDfuResult::InvalidObject, "DFU_RESPONSE_INVALID_OBJECT"},
    {EDfuResult::UnsupportedType, "DFU_RESPONSE_UNSUPPORTED_TYPE"},
    {EDfuResult::OperationNotPermitted, "DFU_RESPONSE_OPERATION_NOT_PERMITTED"},
    {EDfuResult::OperationFailed, "DFU_RESPONSE_OPERATION_FAILED"},
    {EDfuResult::ExtendedError, "DFU_RESPONSE_EXTENDED_ERROR"},
}};
inline constexpr std::array<DfuName_t<EDfuExtendedError>, 14> k_dfuExtendedErrorNames{{
    {EDfuExtendedError::NoError, "DFU_EXT_ERROR_NO_ERROR"},
    {EDfuExtendedError::InvalidErrorCode, "DFU_EXT_ERROR_INVALID_ERROR_CODE"},
    {EDfuExtendedError::WrongCommandFormat, "DFU_EXT_ERROR_WRONG_COMMAND_FORMAT"},
    {EDfuExtendedError::UnknownCommand, "DFU_EXT_ERROR_UNKNOWN_COMMAND"},
    {EDfuExtendedError::InitCommandInvalid, "DFU_EXT_ERROR_INIT_COMMAND_INVALID"},
    {EDfuExtendedError::FirmwareVersionFailure, "DFU_EXT_ERROR_FW_VERSION_FAILURE"},
    {EDfuExtendedError::HardwareVersionFailure, "DFU_EXT_ERROR_HW_VERSION_FAILURE"},
    {EDfuExtendedError::SoftDeviceVersionFailure, "DFU_EXT_ERROR_SD_VERSION_FAILURE"},
    {EDfuExtendedError::SignatureMissing, "DFU_EXT_ERROR_SIGNATURE_MISSING"},
    {EDfuExtendedError::WrongHashType, "DFU_EXT_ERROR_WRONG_HASH_TYPE"},
    {EDfuExtendedError::HashFailed, "DFU_EXT_ERROR_HASH_FAILED"},
    {EDfuExtendedError::WrongSignatureType, "DFU_EXT_ERROR_WRONG_SIGNATURE_TYPE"},
    {EDfuExtendedError::VerificationFailed, "DFU_EXT_ERROR_VERIFICATION_FAILED"},
    {EDfuExtendedError::InsufficientSpace, "DFU_EXT_ERROR_INSUFFICIENT_SPACE"},
}};

/// A firmware package is a zip archive. Its "manifest.json" names, under "manifest" and then
/// "application" or else "bootloader", the archive's entries for the init packet and the image.
inline constexpr std::string_view k_svPackageManifest = "manifest.json";
inline constexpr std::string_view k_svManifestKey = "manifest";
inline constexpr std::string_view k_svManifestApplication = "application";
inline constexpr std::string_view k_svManifestBootloader = "bootloader";
inline constexpr std::string_view k_svInitPacketKey = "dat_file";
inline constexpr std::string_view k_svImageKey = "bin_file";

} // namespace pylonradio
