#include "pylonradio/htcdezedozuclient.h"

#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/vl2protocol.h"
#include "pylonradio/vl2lines.h"

#include "vrcore/timer.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace pylonradio {
namespace {

constexpr float k_flDisconnectWaitSeconds = 3.0f;
constexpr float k_flCommandWaitSeconds = 5.0f;
constexpr float k_flCccdWriteWaitSeconds = 5.0f;
constexpr int k_nAddressTypePublic = 1;
constexpr size_t k_unAddressDigits = 12;
constexpr std::string_view k_svNamePrefix = "FSX-";
/// Writes inside a firmware update are logged at the detail level.
constexpr std::string_view k_svUpdateLogPrefix = "[DFU]";

std::string HexDigits(std::span<const uint8_t> data) {
    std::string sDigits;
    sDigits.reserve(data.size() * 2);
    for (const uint8_t unByte : data) {
        std::array<char, 3> pair{};
        std::snprintf(pair.data(), pair.size(), "%2.2X", unByte);
        sDigits += pair.data();
    }
    return sDigits;
}

} // namespace

bool CHTCDezeDozuClient::CheckVl2Ready(const char* pchName) {
    if (!KeepLinkRunning() || !IsInitialized()) {
        LogMessage(3, "%s: System Not Initialized.\n", pchName);
        return false;
    }
    if (!m_sendPipe || !m_receivePipe) {
        LogMessage(3, "%s: Invalid VL2 handles.\n", pchName);
        return false;
    }
    return true;
}

int32_t CHTCDezeDozuClient::VL2_WriteCommand(const std::string& sCommand, int nLogLevel) {
    const uint16_t unTag = NextCommandTag();
    std::string sMessage =
        vl2::FormatCommand(k_pchCommandFormat, static_cast<unsigned>(unTag), sCommand.c_str());
    LogMessage(nLogLevel, "%s: %s\n", "VL2_WriteCommand", sMessage.c_str());
    if (!m_sendPipe)
        return DezeDozuError_InternalError;
    const auto sent = m_sendPipe->Send(std::as_bytes(std::span(sMessage.data(), sMessage.size())),
                                       std::chrono::seconds(5));
    if (!sent) {
        LogMessage(3, "%s: WriteFile failed! (%s)\n", "VL2_WriteCommand",
                   FormatSystemError(sent.Error().Code()).c_str());
        return DezeDozuError_InternalError;
    }
    return DezeDozuError_Success;
}

size_t CHTCDezeDozuClient::VL2_ReadResponse(std::string* pLine, float flWaitSeconds,
                                            bool bLogLine) {
    if (!m_receivePipe)
        return 0;
    std::array<char, k_unMaxReplyBytes> buffer{};
    const os::CDeadline deadline{
        std::chrono::duration_cast<os::Duration>(std::chrono::duration<float>(flWaitSeconds))};
    auto received = m_receivePipe->Receive(std::as_writable_bytes(std::span(buffer)), deadline);
    if (!received) {
        const int nError = received.Error().Code();
        if (nError == ETIMEDOUT && !IsCancelled())
            LogMessage(3, "%s: Timeout.\n", "VL2_ReadResponse");
        else if (nError != ECANCELED && !IsCancelled())
            LogMessage(3, "%s: ReadFile failed! (%s)\n", "VL2_ReadResponse",
                       FormatSystemError(nError).c_str());
        return 0;
    }
    if (received->bTruncated) {
        if (!IsCancelled())
            LogMessage(3, "%s: ReadFile failed! (%s)\n", "VL2_ReadResponse",
                       FormatSystemError(EMSGSIZE).c_str());
        return 0;
    }
    *pLine = vl2::TrimReceived(buffer.data(), received->unSize);
    if (bLogLine)
        LogMessage(0, "%s: Response: %s\n", "VL2_ReadResponse", pLine->c_str());
    return received->unSize;
}

int32_t CHTCDezeDozuClient::VL2_HandleResponse(uint16_t unTag, std::vector<std::string>* pLines,
                                               float flWaitSeconds) {
    for (;;) {
        std::string sLine;
        if (VL2_ReadResponse(&sLine, flWaitSeconds, true) == 0)
            return DezeDozuError_Error;
        const uint16_t unLineTag = vl2::FindTag(sLine).value_or(0);
        if (unLineTag != unTag) {
            LogMessage(1, "%s: Rejected %4.4X\n", "VL2_HandleResponse", unLineTag);
            continue;
        }
        LogMessage(1, "%s: Found %4.4X\n", "VL2_HandleResponse", unLineTag);
        if (int nCode = 0; VL2_ParseReturnCode(sLine, &nCode))
            return nCode;
        if (pLines)
            pLines->push_back(std::move(sLine));
    }
}

int32_t CHTCDezeDozuClient::Exchange(const char* pchName, const std::string& sCommand,
                                     float flWaitSeconds, std::vector<std::string>* pLines,
                                     int nLogLevel) {
    if (!CheckVl2Ready(pchName))
        return DezeDozuError_Error;
    if (const int32_t nSent = VL2_WriteCommand(sCommand, nLogLevel))
        return nSent;
    return VL2_HandleResponse(m_unCommandTag, pLines, flWaitSeconds);
}

int32_t CHTCDezeDozuClient::VL2_Connect(const std::string& sTarget, int nAddressType,
                                        bool bExploreServices, int nTimeoutInSeconds) {
    if (!CheckVl2Ready("VL2_Connect"))
        return DezeDozuError_Error;
    const vl2::LinkTimeout_t timeout = vl2::MakeLinkTimeout(nTimeoutInSeconds);
    const bool bByName = sTarget.starts_with(k_svNamePrefix);
    std::string sTargetOption;
    if (bByName)
        sTargetOption = "-NAME \"" + sTarget + "\"";
    else if (sTarget.size() == k_unAddressDigits)
        sTargetOption = "-ADDR " + sTarget;
    else
        return DezeDozuError_Error;
    if (bExploreServices)
        sTargetOption += " -SERVICE_EXPLORE";
    const char* pchAddressType = nAddressType == k_nAddressTypePublic ? "PUBLIC" : "RANDOM";
    const std::string sCommand =
        vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Connect), pchAddressType,
                           timeout.unUnits, sTargetOption.c_str());
    // A connection by address that timed out is tried once more.
    int32_t nResult = DezeDozuError_Error;
    for (int nAttempt = 0; nAttempt < 2; ++nAttempt) {
        nResult = Exchange("VL2_Connect", sCommand, timeout.flReplyWaitSeconds, nullptr);
        if (nResult != DezeDozuError_CONNECT_TIMEOUT || bByName)
            break;
    }
    return nResult;
}

int32_t CHTCDezeDozuClient::VL2_Disconnect() {
    return Exchange("VL2_Disconnect", vl2::CommandFormat(EVl2Command::Disconnect),
                    k_flDisconnectWaitSeconds, nullptr);
}

int32_t CHTCDezeDozuClient::VL2_DiscoverServices(uint16_t unUuid16, const std::string& sUuid128,
                                                 std::vector<GattAttributeRecord>* pServices) {
    if (pServices)
        pServices->clear();
    const std::string sCommand =
        unUuid16 != 0
            ? vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Services, 1), unsigned{unUuid16})
        : !sUuid128.empty()
            ? vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Services, 2), sUuid128.c_str())
            : std::string(vl2::CommandFormat(EVl2Command::Services));
    std::vector<std::string> lines;
    if (const int32_t nResult =
            Exchange("VL2_DiscoverServices", sCommand, k_flCommandWaitSeconds, &lines))
        return nResult;
    size_t unRecords = 0;
    for (const auto& sLine : lines) {
        const auto uuid16 = vl2::FindGroup(sLine, vl2::Uuid16Pattern(), 2);
        const auto uuid128 = vl2::FindGroup(sLine, vl2::Uuid128Pattern(), 2);
        std::smatch range;
        const bool bRange = vl2::Search(sLine, range, vl2::HandleRangePattern());
        if (!uuid16 && !uuid128 && !bRange)
            continue;
        ++unRecords;
        if (!pServices)
            continue;
        GattAttributeRecord record;
        record.uuid16 = uuid16 ? static_cast<uint16_t>(std::stoul(*uuid16, nullptr, 16)) : 0;
        record.uuid128 = uuid128.value_or("");
        if (bRange) {
            record.handle = static_cast<uint16_t>(std::stoul(range[2].str(), nullptr, 16));
            record.endHandle = static_cast<uint16_t>(std::stoul(range[4].str(), nullptr, 16));
        }
        pServices->push_back(std::move(record));
    }
    return unRecords == 0 ? DezeDozuError_NotFound : DezeDozuError_Success;
}

int32_t CHTCDezeDozuClient::DiscoverAttributes(const char* pchName, EVl2Command eCommand,
                                               uint16_t unFirstHandle, uint16_t unLastHandle,
                                               std::vector<GattAttributeRecord>* pRecords) {
    if (pRecords)
        pRecords->clear();
    std::vector<std::string> lines;
    const std::string sCommand = vl2::FormatCommand(
        vl2::CommandFormat(eCommand), unsigned{unFirstHandle}, unsigned{unLastHandle});
    if (const int32_t nResult = Exchange(pchName, sCommand, k_flCommandWaitSeconds, &lines))
        return nResult;
    size_t unRecords = 0;
    for (const auto& sLine : lines) {
        const auto uuid16 = vl2::FindGroup(sLine, vl2::Uuid16Pattern(), 2);
        const auto uuid128 = vl2::FindGroup(sLine, vl2::Uuid128Pattern(), 2);
        const auto handle = vl2::FindGroup(sLine, vl2::HandlePattern(), 2);
        if ((!uuid16 && !uuid128) || !handle)
            continue;
        ++unRecords;
        if (!pRecords)
            continue;
        GattAttributeRecord record;
        record.uuid16 = uuid16 ? static_cast<uint16_t>(std::stoul(*uuid16, nullptr, 16)) : 0;
        record.uuid128 = uuid128.value_or("");
        record.handle = static_cast<uint16_t>(std::stoul(*handle, nullptr, 16));
        pRecords->push_back(std::move(record));
    }
    return unRecords == 0 ? DezeDozuError_NotFound : DezeDozuError_Success;
}

int32_t CHTCDezeDozuClient::VL2_DiscoverCharacteristics(
    uint16_t unFirstHandle, uint16_t unLastHandle,
    std::vector<GattAttributeRecord>* pCharacteristics) {
    return DiscoverAttributes("VL2_DiscoverCharacteristics", EVl2Command::Characteristics,
                              unFirstHandle, unLastHandle, pCharacteristics);
}

int32_t
CHTCDezeDozuClient::VL2_DiscoverDescriptors(uint16_t unFirstHandle, uint16_t unLastHandle,
                                            std::vector<GattAttributeRecord>* pDescriptors) {
    return DiscoverAttributes("VL2_DiscoverDescriptors", EVl2Command::Descriptors, unFirstHandle,
                              unLastHandle, pDescriptors);
}

int32_t CHTCDezeDozuClient::VL2_Pair(int nNonce) {
    // A pairing carries six decimal digits; without a nonce there is nothing to send, and a
    // station that demands pairing stays locked.
    constexpr int k_nLargestNonce = 999999;
    if (nNonce < 0 || nNonce > k_nLargestNonce) {
        LogMessage(3, "%s: No nonce to pair with.\n", "VL2_Pair");
        return DezeDozuError_InvalidArgument;
    }
    return Exchange("VL2_Pair", vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Pair), nNonce),
                    k_flCommandWaitSeconds, nullptr);
}

int32_t CHTCDezeDozuClient::VL2_Read(uint16_t unHandle, std::vector<uint8_t>* pValue) {
    if (pValue)
        pValue->clear();
    std::vector<std::string> lines;
    if (const int32_t nResult =
            Exchange("VL2_Read",
                     vl2::FormatCommand(vl2::CommandFormat(EVl2Command::Read), unsigned{unHandle}),
                     k_flCommandWaitSeconds, &lines))
        return nResult;
    if (lines.empty() || !pValue)
        return DezeDozuError_Success;
    if (const auto digits = vl2::FindGroup(lines.front(), vl2::ValuePattern(), 3))
        *pValue = vl2::HexToBytes(*digits);
    return DezeDozuError_Success;
}

int CHTCDezeDozuClient::WriteLogLevel() const {
    const std::string_view svPrefix(m_sLogPrefix);
    return svPrefix.size() >= k_svUpdateLogPrefix.size() &&
                   strncasecmp(svPrefix.data(), k_svUpdateLogPrefix.data(),
                               k_svUpdateLogPrefix.size()) == 0
               ? 1
               : 0;
}

int32_t CHTCDezeDozuClient::VL2_WriteWithResponse(uint16_t unHandle, std::span<const uint8_t> data,
                                                  float flReplyWaitSeconds) {
    if (data.empty() || data.data() == nullptr)
        return DezeDozuError_Error;
    const std::string sCommand =
        vl2::FormatCommand(vl2::CommandFormat(EVl2Command::WriteWithResponse), unsigned{unHandle}) +
        HexDigits(data);
    return Exchange("VL2_WriteWithResponse", sCommand, flReplyWaitSeconds, nullptr,
                    WriteLogLevel());
}

int32_t CHTCDezeDozuClient::VL2_WriteWithoutResponse(uint16_t unHandle,
                                                     std::span<const uint8_t> data) {
    if (data.empty() || data.data() == nullptr)
        return DezeDozuError_Error;
    if (!CheckVl2Ready("VL2_WriteWithoutResponse"))
        return DezeDozuError_Error;
    const std::string sCommand =
        vl2::FormatCommand(vl2::CommandFormat(EVl2Command::WriteWithoutResponse),
                           unsigned{unHandle}) +
        HexDigits(data);
    return VL2_WriteCommand(sCommand, WriteLogLevel());
}

int32_t CHTCDezeDozuClient::VL2_SetCCCD(uint16_t unDescriptorHandle, bool bNotifications,
                                        bool bIndications) {
    if (unDescriptorHandle == 0)
        return DezeDozuError_Error;
    LogMessage(0, "Set CCCD (handle %d). Notifications: %d, Indications: %d\n", unDescriptorHandle,
               bNotifications ? 1 : 0, bIndications ? 1 : 0);
    const std::array<uint8_t, 2> value{
        static_cast<uint8_t>((bNotifications ? 1 : 0) + (bIndications ? 2 : 0)), 0};
    return VL2_WriteWithResponse(unDescriptorHandle, value, k_flCccdWriteWaitSeconds);
}

int32_t CHTCDezeDozuClient::VL2_HandleNotificationResponse(uint16_t unHandle,
                                                           std::vector<uint8_t>* pValue,
                                                           float flWaitSeconds) {
    if (pValue)
        pValue->clear();
    const char* pchName = "VL2_HandleNotificationResponse";
    for (;;) {
        std::string sLine;
        if (VL2_ReadResponse(&sLine, flWaitSeconds, true) == 0)
            return DezeDozuError_Error;
        const auto tag = vl2::FindTag(sLine);
        if (!tag)
            continue;
        if (*tag != k_unNotificationTag) {
            LogMessage(1, "%s: Rejected %4.4X\n", pchName, *tag);
            continue;
        }
        LogMessage(1, "%s: Found %4.4X\n", pchName, k_unNotificationTag);
        const auto handle = vl2::FindGroup(sLine, vl2::HandlePattern(), 2);
        if (handle && std::stoul(*handle, nullptr, 16) == unHandle) {
            const auto digits = vl2::FindGroup(sLine, vl2::NotificationValuePattern(), 3);
            if (pValue && digits)
                *pValue = vl2::HexToBytes(*digits);
            return DezeDozuError_Success;
        }
        LogMessage(1, "%s: Rejected %4.4X\n", pchName, k_unNotificationTag);
    }
}

void CHTCDezeDozuClient::VL2_Reset() {
    // The reset ends a scan whatever state the checks find.
    static_cast<void>(CheckVl2Ready("VL2_Reset"));
    if (VL2_WriteCommand(vl2::CommandFormat(EVl2Command::Reset), 0) == DezeDozuError_Success)
        static_cast<void>(VL2_HandleResponse(m_unCommandTag, nullptr, k_flCommandWaitSeconds));
}

} // namespace pylonradio
