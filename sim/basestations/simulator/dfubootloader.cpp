#include "dfubootloader.h"

#include "basestations/protocol/dfuinitpacket.h"
#include "basestations/protocol/stationprotocol.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/securedfu.h"
#include "pylonradio/protocol/stationattributes.h"

#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string_view>
#include <utility>

namespace basestations {
namespace {

namespace radio = pylonradio;
using radio::EDfuExtendedError;
using radio::EDfuOpcode;
using radio::EDfuResult;

/// One attribute of the update service, by its value handle.
struct DfuAttribute_t {
    uint16_t unHandle;
    /// A characteristic's 128-bit identifier; empty for the configuration descriptor.
    std::string_view svUuid128;
};

struct DfuService_t {
    uint16_t unFirst;
    uint16_t unLast;
    std::array<DfuAttribute_t, 3> attributes;
    size_t unAttributes;
};

constexpr uint16_t k_unControlPoint = 0x0012;
constexpr uint16_t k_unControlPointConfiguration = 0x0013;
constexpr uint16_t k_unPacket = 0x0015;

/// The bootloader's: the control point, its configuration and the packet characteristic.
constexpr DfuService_t k_bootloaderService{0x0010,
                                           0x0016,
                                           {{{k_unControlPoint, radio::k_svDfuControlPoint},
                                             {k_unControlPointConfiguration, {}},
                                             {k_unPacket, radio::k_svDfuPacket}}},
                                           3};

constexpr uint8_t k_unButtonlessResponse = 0x20;
constexpr uint8_t k_unEnterBootloader = 0x01;
constexpr uint16_t k_unNotificationsOn = 0x0001;

/// A write's handle and the hexadecimal digits of its value.
struct HandleWrite_t {
    uint16_t unHandle;
    std::string_view svDigits;
};

bool IsUpperHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
}

/// The first "-H", its four digits of handle, an optional blank and the value's digits that
/// follow. Read by hand: the image comes as thousands of writes, each one round trip of the
/// radio's, and a pattern search would cost each of them some microseconds.
std::optional<HandleWrite_t> FindHandleWrite(std::string_view svArguments) {
    constexpr std::string_view k_svOption = "-H ";
    constexpr size_t k_unHandleDigits = 4;
    for (size_t unAt = svArguments.find(k_svOption); unAt != std::string_view::npos;
         unAt = svArguments.find(k_svOption, unAt + 1)) {
        std::string_view svRest = svArguments.substr(unAt + k_svOption.size());
        if (svRest.size() < k_unHandleDigits ||
            !std::all_of(svRest.begin(), svRest.begin() + k_unHandleDigits, IsUpperHexDigit))
            continue;
        HandleWrite_t write{};
        std::from_chars(svRest.data(), svRest.data() + k_unHandleDigits, write.unHandle, 16);
        svRest.remove_prefix(k_unHandleDigits);
        if (svRest.starts_with(' '))
            svRest.remove_prefix(1);
        write.svDigits = svRest.substr(
            0, std::find_if_not(svRest.begin(), svRest.end(), IsUpperHexDigit) - svRest.begin());
        return write;
    }
    return std::nullopt;
}

const std::regex k_rangePattern("-S ([0-9A-F]{4}) -E ([0-9A-F]{4})");
const std::regex k_uuid16Pattern("-U16 ([0-9A-F]{4})");

std::string Hex4(unsigned unValue) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%4.4X", unValue & 0xFFFF);
    return text.data();
}

std::string Notification(uint16_t unHandle, std::span<const uint8_t> value) {
    return "HANDLE:" + Hex4(unHandle) + " " + BytesToHex(value);
}

std::vector<uint8_t> Response(EDfuOpcode eOpcode, EDfuResult eResult) {
    return {static_cast<uint8_t>(EDfuOpcode::Response), static_cast<uint8_t>(eOpcode),
            static_cast<uint8_t>(eResult)};
}

std::vector<uint8_t> Extended(EDfuOpcode eOpcode, EDfuExtendedError eError) {
    std::vector<uint8_t> response = Response(eOpcode, EDfuResult::ExtendedError);
    response.push_back(static_cast<uint8_t>(eError));
    return response;
}

std::optional<uint32_t> Uint32Member(const Json::Value& request, const char* pchKey) {
    if (!JsonHasMember(request, pchKey))
        return std::nullopt;
    return JsonGetUint32(request, pchKey);
}

} // namespace

void AddButtonlessEntry(CGattDatabase& database, bool& bUpdateMode) {
    database.AddService(GattUuid_t::Short(radio::k_unDfuService));
    auto pHandle = std::make_shared<uint16_t>(0);
    *pHandle = database.AddCharacteristic(
        {.sName = "enter_bootloader",
         .uuid = GattUuid_t::Long(radio::k_svDfuButtonless),
         .write =
             [&bUpdateMode, pHandle](std::span<const uint8_t> value, CGattContext& context) {
                 const bool bEnter = value.size() == 1 && value[0] == k_unEnterBootloader;
                 const std::array<uint8_t, 3> indication{
                     k_unButtonlessResponse, value.empty() ? uint8_t{0} : value[0],
                     static_cast<uint8_t>(bEnter ? EDfuResult::Success
                                                 : EDfuResult::OpcodeNotSupported)};
                 context.Notify(*pHandle, indication);
                 // The station restarts into its bootloader, under its other address.
                 if (bEnter)
                     bUpdateMode = true;
                 return GattStatus_Success;
             },
         .bNeedsPairing = true,
         .bIndicates = true});
}

void CDfuBootloader::SetFaults(const Json::Value& request) {
    if (JsonHasMember(request, "dfu_max_object_size"))
        m_unMaxObjectSize = Uint32Member(request, "dfu_max_object_size");
    if (JsonHasMember(request, "dfu_corrupt_at"))
        m_unCorruptAt = Uint32Member(request, "dfu_corrupt_at");
    if (JsonHasMember(request, "dfu_drop_after"))
        m_unDropAfter = Uint32Member(request, "dfu_drop_after");
}

uint32_t CDfuBootloader::ImageBytes(const StationConfiguration_t& station) const {
    if (const auto session = m_sessions.find(station.sName);
        session != m_sessions.end() && session->second.bLoaded)
        return static_cast<uint32_t>(session->second.image.size());
    // Not touched since the simulator started: what an earlier run left on disk.
    std::error_code error;
    const auto ulBytes = std::filesystem::file_size(PathOf(station, ".dfuimage"), error);
    return error ? 0 : static_cast<uint32_t>(ulBytes);
}

std::string CDfuBootloader::PathOf(const StationConfiguration_t& station,
                                   const char* pchSuffix) const {
    return JoinPath(m_sStateFolder, station.sName + pchSuffix);
}

CDfuBootloader::Session_t& CDfuBootloader::SessionOf(const StationConfiguration_t& station) {
    Session_t& session = m_sessions[station.sName];
    if (session.bLoaded)
        return session;
    session.bLoaded = true;
    Json::Value saved;
    if (Json_ReadFile(PathOf(station, ".dfu.json"), saved) != JsonResult_Ok)
        return session;
    session.nSelected = JsonGetInt32(saved, "selected");
    session.command = HexToBytes(JsonGetString(saved, "command")).value_or(std::vector<uint8_t>{});
    session.unCommandSize = JsonGetUint32(saved, "command_size");
    session.acceptedInit =
        HexToBytes(JsonGetString(saved, "accepted_init")).value_or(std::vector<uint8_t>{});
    session.image = ReadFileBytes(PathOf(station, ".dfuimage"));
    session.unSavedImageBytes = session.image.size();
    session.unExecutedBytes = JsonGetUint32(saved, "executed_bytes");
    session.unObjectEnd = JsonGetUint32(saved, "object_end");
    // What a crash cut short of the file is simply not received.
    session.unExecutedBytes =
        std::min(session.unExecutedBytes, static_cast<uint32_t>(session.image.size()));
    return session;
}

void CDfuBootloader::Save(const StationConfiguration_t& station, Session_t& session) const {
    Json::Value saved;
    saved["selected"] = session.nSelected;
    saved["command"] = BytesToHex(session.command);
    saved["command_size"] = session.unCommandSize;
    saved["accepted_init"] = BytesToHex(session.acceptedInit);
    saved["executed_bytes"] = session.unExecutedBytes;
    saved["object_end"] = session.unObjectEnd;
    // The image is written only when it changed: most requests leave it as it is.
    if (session.image.size() != session.unSavedImageBytes) {
        WriteStringToFileAtomic(PathOf(station, ".dfuimage"),
                                std::string(session.image.begin(), session.image.end()));
        session.unSavedImageBytes = session.image.size();
    }
    Json_WriteFile(PathOf(station, ".dfu.json"), saved);
}

DfuOutcome_t CDfuBootloader::Handle(DfuStationView_t station, const Json::Value& request) {
    DfuOutcome_t outcome;
    // A running station answers from its own database.
    if (station.configuration.nGeneration != 2 || !station.bUpdateMode)
        return outcome;
    Session_t& session = SessionOf(station.configuration);
    bool bDropLink = false;
    std::optional<Answer_t> answer;
    const std::string sCommand = JsonGetString(request, "command");
    const std::string sArguments = JsonGetString(request, "arguments");
    const bool bWrite = sCommand == "WRITE_W_RESP" || sCommand == "WRITE_WO_RESP";
    if (const auto write = bWrite ? FindHandleWrite(sArguments) : std::nullopt) {
        const uint16_t unHandle = write->unHandle;
        const DfuService_t& service = k_bootloaderService;
        if (unHandle >= service.unFirst && unHandle <= service.unLast) {
            answer =
                Write(station, session, unHandle,
                      HexToBytes(write->svDigits).value_or(std::vector<uint8_t>{}), &bDropLink);
        } else {
            answer = Answer_t{radio::DezeDozuError_GATT_INVALID_HANDLE, {}, {}};
        }
    } else {
        answer = Gatt(sCommand, sArguments);
    }
    if (!answer)
        return outcome;
    outcome.bHandled = true;
    outcome.bDropLink = bDropLink;
    outcome.unGoesOnAt = answer->unGoesOnAt;
    // Packets come by the thousand: what they bring is saved with the next request, or the drop.
    if (sCommand != "WRITE_WO_RESP" || bDropLink)
        Save(station.configuration, session);
    outcome.answer["status"] = k_pchStatusOk;
    outcome.answer["ret"] = answer->nReturnCode;
    Json::Value& lines = outcome.answer["lines"] = Json::arrayValue;
    for (const std::string& sLine : answer->lines)
        lines.append(sLine);
    Json::Value& notifications = outcome.answer["notifications"] = Json::arrayValue;
    for (const std::string& sLine : answer->notifications)
        notifications.append(sLine);
    return outcome;
}

std::optional<CDfuBootloader::Answer_t> CDfuBootloader::Gatt(const std::string& sCommand,
                                                             const std::string& sArguments) {
    const DfuService_t& service = k_bootloaderService;
    std::smatch match;
    Answer_t answer;
    if (sCommand == "SERVICES") {
        const bool bAskedForUpdate =
            std::regex_search(sArguments, match, k_uuid16Pattern) &&
            std::stoul(match[1].str(), nullptr, 16) == radio::k_unDfuService;
        // A bootloader has no other service.
        if (bAskedForUpdate || sArguments.empty())
            answer.lines.push_back("UUID16:" + Hex4(radio::k_unDfuService) +
                                   " HANDLE:" + Hex4(service.unFirst) + "-" + Hex4(service.unLast));
        else
            answer.nReturnCode = radio::DezeDozuError_GATT_NOT_FOUND;
        return answer;
    }
    if (sCommand == "CHARS" || sCommand == "DESCS") {
        if (!std::regex_search(sArguments, match, k_rangePattern))
            return Answer_t{radio::DezeDozuError_GATT_INVALID_PDU, {}, {}};
        const auto unFirst = std::stoul(match[1].str(), nullptr, 16);
        const auto unLast = std::stoul(match[2].str(), nullptr, 16);
        for (size_t unAttribute = 0; unAttribute < service.unAttributes; ++unAttribute) {
            const DfuAttribute_t& attribute = service.attributes[unAttribute];
            if (attribute.unHandle < unFirst || attribute.unHandle > unLast)
                continue;
            if (sCommand == "CHARS" && !attribute.svUuid128.empty())
                answer.lines.push_back("UUID128:" + std::string(attribute.svUuid128) +
                                       " HANDLE:" + Hex4(attribute.unHandle));
            else if (sCommand == "DESCS" && attribute.svUuid128.empty())
                answer.lines.push_back(
                    "UUID16:" + Hex4(radio::k_unClientCharacteristicConfiguration) +
                    " HANDLE:" + Hex4(attribute.unHandle));
        }
        if (answer.lines.empty())
            answer.nReturnCode = radio::DezeDozuError_GATT_NOT_FOUND;
        return answer;
    }
    return std::nullopt;
}

CDfuBootloader::Answer_t CDfuBootloader::Write(DfuStationView_t& station, Session_t& session,
                                               uint16_t unHandle, const std::vector<uint8_t>& value,
                                               bool* pDropLink) {
    Answer_t answer;
    const auto Configuration = [&value] {
        return static_cast<uint16_t>(value.size() == 2 ? value[0] | value[1] << 8 : 0);
    };
    if (unHandle == k_unControlPointConfiguration) {
        session.unControlPointConfiguration = Configuration();
        return answer;
    }
    if (unHandle == k_unPacket) {
        *pDropLink = ReceivePacket(session, value);
        return answer;
    }
    if (unHandle != k_unControlPoint)
        return {radio::DezeDozuError_GATT_WRITE_NOT_PERMIT, {}, {}};
    if (!(session.unControlPointConfiguration & k_unNotificationsOn))
        return {radio::DezeDozuError_GATT_CCC_CFG_ERR, {}, {}};
    return ControlPoint(station, session, value);
}

bool CDfuBootloader::ReceivePacket(Session_t& session, std::vector<uint8_t> data) {
    if (session.nSelected == 1) {
        const size_t unRoom =
            session.unCommandSize - std::min<size_t>(session.unCommandSize, session.command.size());
        session.command.insert(session.command.end(), data.begin(),
                               data.begin() + static_cast<long>(std::min(unRoom, data.size())));
        return false;
    }
    if (session.nSelected != 2)
        return false;
    const auto unOffset = static_cast<uint32_t>(session.image.size());
    data.resize(std::min<size_t>(data.size(),
                                 session.unObjectEnd - std::min(session.unObjectEnd, unOffset)));
    if (m_unCorruptAt && *m_unCorruptAt >= unOffset && *m_unCorruptAt < unOffset + data.size()) {
        data[*m_unCorruptAt - unOffset] ^= 0xFF;
        m_unCorruptAt.reset();
    }
    session.image.insert(session.image.end(), data.begin(), data.end());
    if (m_unDropAfter && session.image.size() >= *m_unDropAfter) {
        m_unDropAfter.reset();
        return true;
    }
    return false;
}

CDfuBootloader::Answer_t CDfuBootloader::ControlPoint(DfuStationView_t& station, Session_t& session,
                                                      const std::vector<uint8_t>& request) {
    Answer_t answer;
    std::vector<uint8_t> response;
    const auto eOpcode = request.empty() ? EDfuOpcode{} : static_cast<EDfuOpcode>(request[0]);
    const uint32_t unDataObjectBytes = m_unMaxObjectSize.value_or(k_unDataObjectBytes);
    switch (eOpcode) {
    case EDfuOpcode::Select:
        if (request.size() < 2 || (request[1] != 1 && request[1] != 2)) {
            response = Response(eOpcode, EDfuResult::UnsupportedType);
            break;
        }
        session.nSelected = request[1];
        session.bDataSelected = request[1] == 2;
        response = Response(eOpcode, EDfuResult::Success);
        if (request[1] == 1) {
            AppendU32(response, k_unCommandObjectBytes);
            AppendU32(response, static_cast<uint32_t>(session.command.size()));
            AppendU32(response, ImageCrc(session.command));
        } else {
            AppendU32(response, unDataObjectBytes);
            AppendU32(response, static_cast<uint32_t>(session.image.size()));
            AppendU32(response, ImageCrc(session.image));
        }
        break;
    case EDfuOpcode::Create: {
        if (request.size() < 6) {
            response = Response(eOpcode, EDfuResult::InvalidParameter);
            break;
        }
        const uint32_t unSize = ReadU32(request, 2);
        const auto init = DecodeInitPacket(session.acceptedInit);
        if (request[1] == 1) {
            if (unSize == 0 || unSize > k_unCommandObjectBytes) {
                response = Response(eOpcode, EDfuResult::InsufficientResources);
                break;
            }
            session.command.clear();
            session.unCommandSize = unSize;
            session.nSelected = 1;
        } else if (request[1] == 2) {
            if (!init) {
                response = Response(eOpcode, EDfuResult::OperationNotPermitted);
                break;
            }
            if (unSize == 0 || unSize > unDataObjectBytes ||
                session.unExecutedBytes + unSize > init->unImageSize) {
                response = Response(eOpcode, EDfuResult::InsufficientResources);
                break;
            }
            // A new object drops whatever of an unexecuted one came in.
            session.image.resize(session.unExecutedBytes);
            session.unObjectEnd = session.unExecutedBytes + unSize;
            session.nSelected = 2;
            if (std::exchange(session.bDataSelected, false))
                answer.unGoesOnAt = session.unExecutedBytes;
        } else {
            response = Response(eOpcode, EDfuResult::UnsupportedType);
            break;
        }
        response = Response(eOpcode, EDfuResult::Success);
        break;
    }
    case EDfuOpcode::CalculateCrc: {
        if (session.nSelected == 0) {
            response = Response(eOpcode, EDfuResult::OperationNotPermitted);
            break;
        }
        const std::vector<uint8_t>& object =
            session.nSelected == 1 ? session.command : session.image;
        response = Response(eOpcode, EDfuResult::Success);
        AppendU32(response, static_cast<uint32_t>(object.size()));
        AppendU32(response, ImageCrc(object));
        break;
    }
    case EDfuOpcode::Execute:
        response = Execute(station, session);
        break;
    default:
        response = Response(eOpcode, EDfuResult::OpcodeNotSupported);
        break;
    }
    answer.notifications.push_back(Notification(k_unControlPoint, response));
    if (eOpcode == EDfuOpcode::Execute && response.size() == 3 && session.nSelected == 2 &&
        !session.acceptedInit.empty()) {
        if (const auto init = DecodeInitPacket(session.acceptedInit);
            init && session.unExecutedBytes == init->unImageSize)
            Boot(station, session);
    }
    return answer;
}

std::vector<uint8_t> CDfuBootloader::Execute(DfuStationView_t& station, Session_t& session) {
    constexpr EDfuOpcode eOpcode = EDfuOpcode::Execute;
    if (session.nSelected == 1) {
        if (session.command.empty() || session.command.size() != session.unCommandSize)
            return Response(eOpcode, EDfuResult::OperationNotPermitted);
        const auto init = DecodeInitPacket(session.command);
        if (!init)
            return Extended(eOpcode, EDfuExtendedError::InitCommandInvalid);
        if (init->unHardwareId != 0 &&
            init->unHardwareId != static_cast<uint32_t>(station.configuration.ulHardwareId))
            return Extended(eOpcode, EDfuExtendedError::HardwareVersionFailure);
        if (init->unFirmwareVersion < station.ulFirmwareVersion)
            return Extended(eOpcode, EDfuExtendedError::FirmwareVersionFailure);
        if (init->unImageSize == 0 || init->unImageSize > k_unFlashBytes)
            return Extended(eOpcode, EDfuExtendedError::InsufficientSpace);
        // Another image than the one in flash starts over; the same one goes on.
        if (session.command != session.acceptedInit) {
            session.acceptedInit = session.command;
            session.image.clear();
            session.unExecutedBytes = session.unObjectEnd = 0;
        }
        return Response(eOpcode, EDfuResult::Success);
    }
    if (session.nSelected != 2 || session.image.size() != session.unObjectEnd ||
        session.unObjectEnd <= session.unExecutedBytes)
        return Response(eOpcode, EDfuResult::OperationNotPermitted);
    const auto init = DecodeInitPacket(session.acceptedInit);
    if (!init)
        return Response(eOpcode, EDfuResult::OperationNotPermitted);
    session.unExecutedBytes = session.unObjectEnd;
    if (session.unExecutedBytes == init->unImageSize &&
        ImageCrc(session.image) != init->unImageCrc) {
        session.image.clear();
        session.unExecutedBytes = session.unObjectEnd = 0;
        return Extended(eOpcode, EDfuExtendedError::HashFailed);
    }
    return Response(eOpcode, EDfuResult::Success);
}

void CDfuBootloader::Boot(DfuStationView_t& station, Session_t& session) {
    const auto init = DecodeInitPacket(session.acceptedInit);
    WriteStringToFileAtomic(PathOf(station.configuration, ".flash"),
                            std::string(session.image.begin(), session.image.end()));
    station.ulFirmwareVersion = init->unFirmwareVersion;
    station.bUpdateMode = false;
    session = Session_t{};
    session.bLoaded = true;
    unlink(PathOf(station.configuration, ".dfuimage").c_str());
    unlink(PathOf(station.configuration, ".dfu.json").c_str());
}

} // namespace basestations
