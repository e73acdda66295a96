#pragma once

// The link program serves five sockets in the run folder, one packet per message each way. The
// library opens the first-generation socket only while it sets the link up, the firmware upgrade
// socket for one request, and the two second-generation sockets until it shuts down.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pylonradio {

enum class ELinkPipe : int32_t {
    FirstGeneration = 1,
    FirmwareUpgradeStatus = 2,
    FirmwareUpgrade = 3,
    SecondGenerationSend = 4,
    SecondGenerationReceive = 5,
};

struct LinkPipeName_t {
    ELinkPipe ePipe;
    std::string_view svSocketName;
};

/// Socket names in the run folder. The library sends on "send" and hears on "receive".
inline constexpr std::array<LinkPipeName_t, 5> k_linkPipeNames{{
    {ELinkPipe::FirstGeneration, "BS_PM_MESSAGE"},
    {ELinkPipe::FirmwareUpgradeStatus, "BaseStationFirmwareUpgradeStatus"},
    {ELinkPipe::FirmwareUpgrade, "BaseStationFirmwareUpgrade"},
    {ELinkPipe::SecondGenerationSend, "BT_BSV2_PIPE_SEND_NAME"},
    {ELinkPipe::SecondGenerationReceive, "BT_BSV2_PIPE_RECV_NAME"},
}};

/// Opening a socket that is not there yet is tried again after this long, up to this many times.
inline constexpr int k_nPipeRetryMs = 100;
inline constexpr int k_nPipeMaxRetries = 200;

/// What a first-generation message asks for. The library sends only Scan.
enum class EBS1MessageType : uint8_t {
    Invalid = 0,
    Identify = 1,
    NeverTimeout = 2,
    ExtendTimeout = 3,
    WakeUp = 4,
    UpdateSerialNumber = 5,
    Scan = 6,
    ScanFullBaseStation = 7,
    FotaStatus = 90,
    Init = 97,
    Shutdown = 98,
    ScanAndIdentify = 99,
};

struct BS1MessageTypeName_t {
    EBS1MessageType eType;
    const char* pchName;
};

/// The names that the log gives them; any other value is "Unknown".
inline constexpr std::array<BS1MessageTypeName_t, 12> k_bs1MessageTypeNames{{
    {EBS1MessageType::Invalid, "BS1_MSG_INVALID"},
    {EBS1MessageType::Identify, "BS1_MSG_IDENTIFY"},
    {EBS1MessageType::NeverTimeout, "BS1_MSG_NEVER_TIMEOUT"},
    {EBS1MessageType::ExtendTimeout, "BS1_MSG_EXTEND_TIMEOUT"},
    {EBS1MessageType::WakeUp, "BS1_MSG_WAKE_UP"},
    {EBS1MessageType::UpdateSerialNumber, "BS1_MSG_UPDATE_SN"},
    {EBS1MessageType::Scan, "BS1_MSG_SCAN"},
    {EBS1MessageType::ScanFullBaseStation, "BS1_MSG_SCAN_FULL_BS"},
    {EBS1MessageType::FotaStatus, "BS1_MSG_FOTA_STAT"},
    {EBS1MessageType::Init, "BS1_MSG_INIT"},
    {EBS1MessageType::Shutdown, "BS1_MSG_SHUTDOWN"},
    {EBS1MessageType::ScanAndIdentify, "BS1_MSG_SCAN_AND_IDENTIFY"},
}};

/// The link program's answer to a first-generation message.
enum class EBS1Response : uint8_t {
    Success = 0,
    VersionInvalid = 1,
    MessageInvalid = 2,
    LinkBoxDeviceError = 3,
    BaseStationDeviceError = 4,
    LinkBoxNotFound = 5,
    BaseStationNotFound = 6,
    BaseStationProbeNotReady = 7,
    FotaProcessing = 8,
};

struct BS1ResponseName_t {
    EBS1Response eResponse;
    const char* pchName;
};

/// The names that the log gives them; any other value is "Unknown".
inline constexpr std::array<BS1ResponseName_t, 9> k_bs1ResponseNames{{
    {EBS1Response::Success, "BS1_RSP_SUCCESS"},
    {EBS1Response::VersionInvalid, "BS1_RSP_VERSION_INVALID"},
    {EBS1Response::MessageInvalid, "BS1_RSP_MESSAGE_INVALID"},
    {EBS1Response::LinkBoxDeviceError, "BS1_RSP_CB_DEVICE_ERROR"},
    {EBS1Response::BaseStationDeviceError, "BS1_RSP_BS_DEVICE_ERROR"},
    {EBS1Response::LinkBoxNotFound, "BS1_RSP_CB_NOT_FOUND"},
    {EBS1Response::BaseStationNotFound, "BS1_RSP_BS_NOT_FOUND"},
    {EBS1Response::BaseStationProbeNotReady, "BS1_RSP_BS_PROBE_NOT_READY"},
    {EBS1Response::FotaProcessing, "BS1_RSP_FOTA_PROCESSING"},
}};

/// One first-generation message, 35 bytes each way. A request carries the version, the type and
/// the target; a response only its result, in the byte where the request has 0.
#pragma pack(push, 1)
struct BS1Message_t {
    static constexpr uint8_t k_unProtocolVersion = 2;
    /// The serial number that addresses every station.
    static constexpr uint32_t k_unAllBaseStations = 0xFFFFFFFF;

    uint8_t unProtocolVersion;
    EBS1MessageType eType;
    EBS1Response eResponse;
    /// Little-endian on the wire, as on every machine the library runs on.
    uint32_t unSerialNumber;
    std::array<uint8_t, 28> reserved;
};
#pragma pack(pop)
static_assert(sizeof(BS1Message_t) == 35);
static_assert(offsetof(BS1Message_t, eResponse) == 2);
static_assert(offsetof(BS1Message_t, unSerialNumber) == 3);
static_assert(offsetof(BS1Message_t, reserved) == 7);

/// A firmware upgrade status message: one little-endian 32-bit value. The library reads none.
using FirmwareUpgradeStatus_t = uint32_t;
static_assert(sizeof(FirmwareUpgradeStatus_t) == 4);

/// A firmware upgrade request or reply is two messages: this little-endian byte count, then that
/// many bytes of text without a terminator.
using FirmwareUpgradeLength_t = uint32_t;
static_assert(sizeof(FirmwareUpgradeLength_t) == 4);
/// A reply that announces more is refused, so that the text fits its buffer with its terminator.
inline constexpr size_t k_unFirmwareUpgradeReplyCapacity = 1023;

/// Request text: the command, a blank, the nonce as eight upper-case hexadecimal digits, a blank
/// and the firmware file's path. The reply is a decimal number; any but 0 is success.
inline constexpr const char* k_pchFirmwareUpgradeRequestFormat = "%s %8.8X %s";
inline constexpr const char* k_pchMcuFotaCommand = "CMD=BASE_STATION_BS_MCU_FOTA";
inline constexpr const char* k_pchRadioFotaCommand = "CMD=BASE_STATION_BS_BLE_FOTA";

} // namespace pylonradio
