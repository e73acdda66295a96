/*
 * Updates a base station's firmware over Bluetooth with Nordic's secure DFU protocol. PerformDFU
 * checks its arguments, loads the package and lets Transfer call RunStep until the data is over, a
 * step fails or the deadline passes. Each step reads m_nState, does one operation and sets the
 * state for the next. The init packet goes first and the firmware after it, both as a series of
 * objects that are created, sent, checked by CRC and executed. At the end a scan finds out whether
 * the station came back as its application or is still in the bootloader.
 */
#include "pylonradio/nordicdfu.h"

#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/logcontext.h"
#include "pylonradio/noncemask.h"
#include "pylonradio/protocol/dezedozuerror.h"
#include "pylonradio/protocol/securedfu.h"
#include "pylonradio/protocol/stationattributes.h"
#include "pylonradio/stationscan.h"

#include "vrcore/encoding.h"
#include "vrcore/timer.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace pylonradio {
namespace {

// Passes the argument check although it lies outside the range of 1 to 999999, and is handed on to
// EnterBootloader like any other nonce.
constexpr int k_nNoNonce = -1;
constexpr int k_nLargestNonce = 999999;
constexpr int k_nAddressTypeRandom = 2;
constexpr int k_nConnectSeconds = 20;
constexpr float k_flReplyWaitSeconds = 5.0f;
/// Renewed at each step that the step table names; the others count against it.
constexpr double k_flStepSeconds = 30.0;
constexpr int k_nScanSeconds = 30;
constexpr int k_nStopAtFirstCandidate = 1;
// Per object, since the count goes back to 0 after each execute. An object is sent at most twice;
// a third create fails the update.
constexpr int k_nLargestCreateAttempts = 2;
constexpr uint8_t k_unLargestExtendedError = 13;

// Lengths up to and including the fields that are read. Opcode, request and result take 3 bytes; a
// CRC reply adds offset and CRC (3 + 4 + 4 = 11), and a select reply puts the maximum size before
// them (3 + 4 + 4 + 4 = 15).
constexpr size_t k_unResponseBytes = 3;
constexpr size_t k_unExtendedErrorBytes = 4;
constexpr size_t k_unCrcResponseBytes = 11;
constexpr size_t k_unSelectResponseBytes = 15;

template <typename Enum, size_t N>
std::string NameOf(const std::array<DfuName_t<Enum>, N>& names, int nValue,
                   const char* pchUnknown) {
    // A value that is not in the table still gives readable text: pchUnknown is a printf format
    // that has to take exactly one int.
    for (const auto& entry : names) {
        if (static_cast<int>(entry.eValue) == nValue)
            return entry.pchName;
    }
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), pchUnknown, nValue);
    return text.data();
}

std::string ObjectName(int nType) {
    return NameOf(k_dfuObjectTypeNames, nType, "Unknown DFU Object (%d)");
}
std::string OpcodeName(int nOpcode) {
    return NameOf(k_dfuOpcodeNames, nOpcode, "Unknown DFU OpCode (%d)");
}
std::string ResultName(int nResult) {
    return NameOf(k_dfuResultNames, nResult, "Unknown DFU Response (%d)");
}
std::string ExtendedErrorName(int nError) {
    return NameOf(k_dfuExtendedErrorNames, nError, "Unknown DFU Extended Error (%d)");
}

// Lowest byte first: 00 10 00 00 gives 4096. There is no length check here, so the caller has to
// make sure that four bytes follow unAt.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t unAt) {
    return static_cast<uint32_t>(bytes[unAt]) | static_cast<uint32_t>(bytes[unAt + 1]) << 8 |
           static_cast<uint32_t>(bytes[unAt + 2]) << 16 |
           static_cast<uint32_t>(bytes[unAt + 3]) << 24;
}

/// Whole percent of done over total, clamped to the range.
int Percent(uint64_t ulDone, uint64_t ulTotal, int nScale, int nOffset, int nLargest) {
    // The product is formed in 64 bits, so large images do not overflow it. With scale 90 and
    // offset 10, 50000 of 100000 bytes give 45 + 10 = 55. A total of 0 gives just the offset.
    const uint64_t ulValue = ulTotal == 0 ? 0 : ulDone * static_cast<uint64_t>(nScale) / ulTotal;
    return std::clamp(static_cast<int>(std::min<uint64_t>(ulValue, 1000)) + nOffset, 0, nLargest);
}

} // namespace

// Clears what an earlier update left behind. Address, nonce, deadline and m_bTransferred are not
// touched here; PerformDFU sets them before the transfer.
void CNordicDfu::Reset() {
    m_nState = State_Idle;
    m_nExtendedError = 0;
    m_bRestart = false;
    m_unControlPointHandle = m_unPacketHandle = m_unControlPointCccdHandle = 0;
    m_nProgress = 0;
    m_nObjectType = 0;
    m_unObjectSize = 0;
    m_nCreateAttempts = 0;
    m_unObjectStart = m_unTransferOffset = 0;
    m_unMaximumObjectSize = 0;
    m_unReportedOffset = m_unReportedCrc = 0;
    m_entries.clear();
}

void CNordicDfu::ReportProgress(int nStage, int nValue, int nPercent) {
    // Remembered so that the search after the transfer can report its stages without moving the
    // percentage.
    m_nProgress = nPercent;
    m_client.ReportProgress(static_cast<EDFUProgress_t>(nStage), nValue, nPercent);
}

void CNordicDfu::RenewDeadline() {
    m_flDeadline = GetSecondsSinceStart() + k_flStepSeconds;
}

int32_t CNordicDfu::PerformDFU(const std::string& sAddress, int nNonce,
                               const std::string& sPackagePath, bool bRestart) {
    CLogContext context(m_client, "DFU");
    Reset();
    if (!IsValidAddress(sAddress)) {
        m_client.LogMessage(3, "Invalid address %s.\n", sAddress.c_str());
        return DezeDozuError_InvalidAddress;
    }
    if (nNonce != k_nNoNonce && (nNonce < 1 || nNonce > k_nLargestNonce)) {
        m_client.LogMessage(3, "Invalid nonce %d\n", nNonce);
        return DezeDozuError_InvalidArgument;
    }
    // The nonce authorises the update: the log, which reports attach, never holds it.
    m_client.LogMessage(0, "Performing DFU:\n");
    m_client.LogMessage(0, "==============================\n");
    m_client.LogMessage(0, "Address:  %s\n", sAddress.c_str());
    std::array<char, 32> nonceLine{};
    std::snprintf(nonceLine.data(), nonceLine.size(), "Nonce:    %d\n", nNonce);
    // MaskNonce finds the digits by the text "Nonce:" in this line: "Nonce:    4711" is logged as
    // "Nonce:    ****". Another label here would have to be known to MaskNonce too.
    m_client.LogMessage(0, "%s", MaskNonce(nonceLine.data()).c_str());
    m_client.LogMessage(0, "Firmware: %s\n", sPackagePath.c_str());
    m_client.LogMessage(0, "Restart:  %s\n", bRestart ? "Yes" : "Continue");
    m_client.LogMessage(0, "==============================\n");
    if (!LoadPackage(sPackagePath))
        return DezeDozuError_InvalidArgument;

    ReportProgress(DFUProgress_UpdateStarted, 0, 0);
    m_sAddress = sAddress;
    m_bRestart = bRestart;
    m_nNonce = nNonce;
    RenewDeadline();
    m_flTransferStart = 0;
    m_nExtendedError = 0;
    m_nState = State_Start;

    m_bTransferred = false;
    int32_t nResult = Transfer();
    if (nResult != DezeDozuError_Success) {
        // The station's extended error says more than the general result and replaces it. Code 1
        // gives DezeDozuError_DFUError_InvalidErrorCode itself and code 5 the value 4 above it, so
        // those enumerators have to stay in the protocol's order. Codes above 13 become an
        // internal error, and 0 means that none was reported.
        if (m_nExtendedError >= 1 && m_nExtendedError <= k_unLargestExtendedError)
            nResult = DezeDozuError_DFUError_InvalidErrorCode - 1 + m_nExtendedError;
        else if (m_nExtendedError > k_unLargestExtendedError)
            nResult = DezeDozuError_InternalError;
        m_client.LogMessage(3, "%s: Failed in state: %d (vl2_error: %s)\n", "PerformDFU", m_nState,
                            DezeDozuErrorToString(nResult));
    }
    // Done after success and failure alike, and before the scan that looks for the station.
    m_client.VL2_Disconnect();
    if (nResult != DezeDozuError_Success)
        return nResult;
    return FindBaseAfterDfu();
}

int32_t CNordicDfu::Transfer() {
    for (;;) {
        if (const int32_t nResult = RunStep(); nResult != DezeDozuError_Success)
            return nResult;
        // Checked before the deadline, so a transfer that finishes late still succeeds. The
        // deadline is looked at only between steps; a step that is under way is not cut short.
        if (m_bTransferred)
            return DezeDozuError_Success;
        if (GetSecondsSinceStart() >= m_flDeadline)
            return DezeDozuError_Timeout;
    }
}

// Success means only that the loop may go on; m_bTransferred marks the end. Most steps set a state
// before their operation, so that the failure message in PerformDFU shows where it stopped.
int32_t CNordicDfu::RunStep() {
    switch (m_nState) {
    case State_Start: {
        m_nState = State_EnteringBootloader;
        if (const int32_t nResult = m_buttonless.EnterBootloader(m_sAddress, m_nNonce))
            return nResult;
        // Replaces the address given by the caller: from here on m_sAddress is the bootloader's,
        // and the connection below is made to it.
        if (m_buttonless.GetBootloaderAddress(&m_sAddress) != DezeDozuError_Success)
            return DezeDozuError_InvalidAddress;
        m_nState = State_BootloaderEntered;
        RenewDeadline();
        return DezeDozuError_Success;
    }
    case State_BootloaderEntered:
        m_nState = State_Connecting;
        if (const int32_t nResult =
                m_client.VL2_Connect(m_sAddress, k_nAddressTypeRandom, false, k_nConnectSeconds))
            return nResult;
        m_nState = State_Connected;
        RenewDeadline();
        return DezeDozuError_Success;
    case State_Connected:
        m_nState = State_Discovering;
        if (const int32_t nResult = DiscoverDfuService())
            return nResult;
        m_nState = State_EnablingNotifications;
        // Replies to control point requests arrive as notifications, so these have to be on before
        // the first select is written.
        if (const int32_t nResult = m_client.VL2_SetCCCD(m_unControlPointCccdHandle, true, false))
            return nResult;
        m_nState = State_ReadyToSelect;
        RenewDeadline();
        return DezeDozuError_Success;
    case State_ReadyToSelect:
        m_flTransferStart = GetSecondsSinceStart();
        return SelectObject(static_cast<int>(EDfuObjectType::Command));
    case State_AwaitSelect:
    case State_AwaitCreate:
    case State_AwaitCrc:
    case State_AwaitExecute:
        return AwaitControlPointResponse();
    case State_Selected:
    case State_CrcReceived:
        return CreateNextObject(false);
    case State_Created: {
        const int32_t nResult = SendObjectData();
        if (nResult == DezeDozuError_Success) {
            m_nState = State_ObjectSent;
            // Gives each object a new 30 seconds. Without it a large image would have to be sent
            // within a single deadline.
            RenewDeadline();
        }
        return nResult;
    }
    case State_ObjectSent: {
        m_client.LogMessage(0, "Send CRC Command.\n");
        m_nState = State_AwaitCrc;
        const std::array<uint8_t, 1> request{static_cast<uint8_t>(EDfuOpcode::CalculateCrc)};
        return WriteControlPoint(request);
    }
    case State_ObjectVerified: {
        m_client.LogMessage(0, "Send Execute Command.\n");
        m_nState = State_AwaitExecute;
        const std::array<uint8_t, 1> request{static_cast<uint8_t>(EDfuOpcode::Execute)};
        return WriteControlPoint(request);
    }
    case State_Executed:
        return CreateNextObject(true);
    case State_NeedsPowerCycle:
        m_client.LogMessage(3, "Failed. Base needs power cycle.\n");
        return DezeDozuError_DFUError_BaseNeedsPowerCycle;
    case State_Failed:
        m_client.LogMessage(3, "Failed.\n");
        return DezeDozuError_InternalError;
    case State_ObjectTypeDone:
        if (m_flTransferStart != 0)
            m_client.LogMessage(0, "Completed. Transfer took %.2f seconds.\n",
                                GetSecondsSinceStart() - m_flTransferStart);
        // The init packet is done, so the same cycle starts again for the firmware, with its own
        // start time. When the firmware is done, the transfer is complete.
        if (m_nObjectType == static_cast<int>(EDfuObjectType::Command)) {
            m_flTransferStart = GetSecondsSinceStart();
            return SelectObject(static_cast<int>(EDfuObjectType::Firmware));
        }
        m_bTransferred = true;
        return DezeDozuError_Success;
    case State_Idle:
        return DezeDozuError_InternalError;
    default:
        return DezeDozuError_Success;
    }
}

// Success says only that the write was acknowledged. The station's reply to the request is fetched
// by the Await state that the caller has set.
int32_t CNordicDfu::WriteControlPoint(std::span<const uint8_t> request) {
    return m_client.VL2_WriteWithResponse(m_unControlPointHandle, request, k_flReplyWaitSeconds);
}

int32_t CNordicDfu::AwaitControlPointResponse() {
    std::vector<uint8_t> response;
    if (const int32_t nResult = m_client.VL2_HandleNotificationResponse(
            m_unControlPointHandle, &response, k_flReplyWaitSeconds))
        return nResult;
    // Steps to the state declared after the awaited one, so the two have to stay neighbours in the
    // enum. For a usable reply the handler sets the state itself; for a malformed one this value
    // remains and is what the failure message shows.
    ++m_nState;
    return HandleControlPointResponse(response);
}

int32_t CNordicDfu::DiscoverDfuService() {
    // Each failure from here on closes the connection before its error is passed on.
    const auto Fail = [this](int32_t nResult) {
        m_client.VL2_Disconnect();
        return nResult;
    };
    std::vector<GattAttributeRecord> services;
    if (const int32_t nResult = m_client.VL2_DiscoverServices(k_unDfuService, "", &services))
        return Fail(nResult);
    const uint16_t unFirst = services.front().handle;
    const uint16_t unLast = services.front().endHandle;
    std::vector<GattAttributeRecord> characteristics;
    if (const int32_t nResult =
            m_client.VL2_DiscoverCharacteristics(unFirst, unLast, &characteristics))
        return Fail(nResult);
    if (const int32_t nResult = FindCharacteristicByUuid128(
            std::string(k_svDfuControlPoint), characteristics, &m_unControlPointHandle))
        return Fail(nResult);
    if (const int32_t nResult = FindCharacteristicByUuid128(std::string(k_svDfuPacket),
                                                            characteristics, &m_unPacketHandle))
        return Fail(nResult);
    std::vector<GattAttributeRecord> descriptors;
    if (const int32_t nResult = m_client.VL2_DiscoverDescriptors(unFirst, unLast, &descriptors))
        return Fail(nResult);
    if (const int32_t nResult = FindAttributeByUuid16(k_unClientCharacteristicConfiguration,
                                                      descriptors, &m_unControlPointCccdHandle))
        return Fail(nResult);
    return DezeDozuError_Success;
}

int32_t CNordicDfu::SelectObject(int nObjectType) {
    m_nObjectType = nObjectType;
    m_unObjectSize = 0;
    m_nCreateAttempts = 0;
    // Offset 0 also tells CreateNextObject that nothing of this type has been sent yet, so that it
    // may take up the offset that the bootloader reports.
    m_unObjectStart = m_unTransferOffset = 0;
    m_unMaximumObjectSize = 0;
    m_unReportedOffset = m_unReportedCrc = 0;
    m_client.LogMessage(0, nObjectType == static_cast<int>(EDfuObjectType::Command)
                               ? "Selecting Init Packet:\n"
                               : "Selecting Data Packet:\n");
    m_client.LogMessage(0, "======================\n");
    m_client.LogMessage(0, "Send Select Object %s\n", ObjectName(nObjectType).c_str());
    m_nState = State_AwaitSelect;
    const std::array<uint8_t, 2> request{static_cast<uint8_t>(EDfuOpcode::Select),
                                         static_cast<uint8_t>(nObjectType)};
    return WriteControlPoint(request);
}

// Turns a reply into the next state. A malformed reply is returned as an error, whereas a refusal
// by the station returns success and sets a failure state, which the next RunStep logs and turns
// into the error.
int32_t CNordicDfu::HandleControlPointResponse(std::span<const uint8_t> response) {
    if (response.size() < k_unResponseBytes ||
        response[0] != static_cast<uint8_t>(EDfuOpcode::Response))
        return DezeDozuError_Error;
    const auto eOpcode = static_cast<EDfuOpcode>(response[1]);
    const auto eResult = static_cast<EDfuResult>(response[2]);
    m_client.LogMessage(eResult == EDfuResult::Success ? 1 : 0, "Response: %s, %s\n",
                        OpcodeName(response[1]).c_str(), ResultName(response[2]).c_str());
    if (eResult == EDfuResult::ExtendedError) {
        if (response.size() < k_unExtendedErrorBytes)
            return DezeDozuError_Error;
        // Kept for PerformDFU. This result leads to State_Failed and so to a general internal
        // error, which is then replaced by the one for this code.
        m_nExtendedError = response[3];
        m_client.LogMessage(0, "Extended Error: %s, %s\n", OpcodeName(response[1]).c_str(),
                            ExtendedErrorName(response[3]).c_str());
    }
    if (eOpcode != EDfuOpcode::Create && eOpcode != EDfuOpcode::CalculateCrc &&
        eOpcode != EDfuOpcode::Execute && eOpcode != EDfuOpcode::Select)
        return DezeDozuError_Error;
    if (eResult != EDfuResult::Success) {
        const bool bNeedsPowerCycle = eResult == EDfuResult::InvalidObject ||
                                      eResult == EDfuResult::OperationNotPermitted ||
                                      eResult == EDfuResult::OperationFailed;
        m_nState = bNeedsPowerCycle ? State_NeedsPowerCycle : State_Failed;
        return DezeDozuError_Success;
    }
    switch (eOpcode) {
    case EDfuOpcode::Create:
        m_nState = State_Created;
        break;
    case EDfuOpcode::CalculateCrc:
        if (response.size() < k_unCrcResponseBytes)
            return DezeDozuError_Error;
        m_unReportedOffset = ReadU32(response, 3);
        m_unReportedCrc = ReadU32(response, 7);
        m_nState = State_CrcReceived;
        break;
    case EDfuOpcode::Execute:
        m_nState = State_Executed;
        break;
    default: // Select
        if (response.size() < k_unSelectResponseBytes)
            return DezeDozuError_Error;
        m_unMaximumObjectSize = ReadU32(response, 3);
        m_unReportedOffset = ReadU32(response, 7);
        m_unReportedCrc = ReadU32(response, 11);
        // No object fits a bootloader that takes none: nothing could ever be sent.
        if (m_unMaximumObjectSize == 0) {
            m_client.LogMessage(3, "Failed. The bootloader takes objects of 0 bytes.\n");
            m_nState = State_Failed;
            return DezeDozuError_InternalError;
        }
        m_nState = State_Selected;
        break;
    }
    return DezeDozuError_Success;
}

// Returns null when the object type has no key or the package has no such entry. The pointer
// refers into m_entries and holds only while that is unchanged.
const DfuPackageEntry* CNordicDfu::CurrentEntry() const {
    const std::string sKey = EntryKeyForObject(m_nObjectType);
    for (const DfuPackageEntry& entry : m_entries) {
        if (!sKey.empty() && entry.sKey == sKey)
            return &entry;
    }
    return nullptr;
}

void CNordicDfu::LogProgress(const DfuPackageEntry& entry) {
    const uint64_t ulSize = entry.data.size();
    m_client.LogMessage(0, "Progress: %d%% (%u/%u)\n",
                        Percent(m_unTransferOffset, ulSize, 100, 0, 100), m_unTransferOffset,
                        static_cast<unsigned>(ulSize));
    // Both parts share one scale: the init packet fills 0 to 10 percent and the firmware 10 to
    // 100.
    if (m_nObjectType == static_cast<int>(EDfuObjectType::Command))
        ReportProgress(DFUProgress_InitPacket, static_cast<int>(m_unTransferOffset),
                       Percent(m_unTransferOffset, ulSize, 10, 0, 10));
    else
        ReportProgress(DFUProgress_FirmwareImage, static_cast<int>(m_unTransferOffset),
                       Percent(m_unTransferOffset, ulSize, 90, 10, 100));
}

// Decides what follows a select, a CRC reply or an execute: execute what the bootloader holds,
// create an object, or finish this type. Only after an execute is the reported offset ignored,
// because that object has already been verified.
int32_t CNordicDfu::CreateNextObject(bool bAfterExecute) {
    const DfuPackageEntry* pEntry = CurrentEntry();
    if (!pEntry)
        return DezeDozuError_Error;
    const auto unSize = static_cast<uint32_t>(pEntry->data.size());
    if (m_unMaximumObjectSize == 0) {
        m_nState = State_Failed;
        return DezeDozuError_InternalError;
    }
    if (m_nObjectType == static_cast<int>(EDfuObjectType::Command) && m_unTransferOffset == 0 &&
        m_bRestart)
        m_unReportedOffset = 0; // a partly received init packet is not continued
    if (!bAfterExecute) {
        uint32_t unOffset = m_unReportedOffset;
        // The reported CRC covers everything from the start of the entry, not just the last
        // object, so it is compared with that of the first unOffset bytes. Once data has been
        // sent, the reported offset also has to equal the one reached here.
        if (unOffset != 0 && unOffset <= unSize &&
            (m_unTransferOffset == 0 || m_unTransferOffset == unOffset) &&
            ComputeCRC32(0, pEntry->data.data(), unOffset) == m_unReportedCrc) {
            if (unOffset == unSize || unOffset % m_unMaximumObjectSize == 0) {
                // The bootloader holds the whole object intact: it is executed next.
                m_unTransferOffset = unOffset;
                m_nState = State_ObjectVerified;
                return DezeDozuError_Success;
            }
            // Goes back to the last object boundary: with objects of 4096 bytes, a reported offset
            // of 10000 becomes 8192, and the partly received object is sent again in full.
            unOffset -= unOffset % m_unMaximumObjectSize;
            m_unReportedOffset = m_unObjectStart = m_unTransferOffset = unOffset;
        }
        // An object that did not verify goes again from its beginning.
        if (m_unTransferOffset != 0)
            m_unTransferOffset = m_unObjectStart;
    } else {
        m_nCreateAttempts = 0;
    }
    LogProgress(*pEntry);
    // The inner minimum keeps the unsigned subtraction from wrapping. For 50000 bytes in objects
    // of 4096, the last object starts at 49152 and has 848 bytes; after it the size is 0, which
    // ends this type.
    m_unObjectSize = std::min(m_unMaximumObjectSize, unSize - std::min(unSize, m_unTransferOffset));
    if (m_unObjectSize == 0) {
        m_nState = State_ObjectTypeDone;
        return DezeDozuError_Success;
    }
    if (++m_nCreateAttempts > k_nLargestCreateAttempts) {
        m_nState = State_Failed;
        return DezeDozuError_InternalError;
    }
    m_unObjectStart = m_unTransferOffset;
    m_client.LogMessage(0, "Send Create Object %s\n", ObjectName(m_nObjectType).c_str());
    m_nState = State_AwaitCreate;
    std::array<uint8_t, 6> request{static_cast<uint8_t>(EDfuOpcode::Create),
                                   static_cast<uint8_t>(m_nObjectType)};
    // The size goes out with its lowest byte first, the order in which ReadU32 reads the replies.
    for (size_t unByte = 0; unByte < 4; ++unByte)
        request[2 + unByte] = static_cast<uint8_t>(m_unObjectSize >> (8 * unByte));
    return WriteControlPoint(request);
}

int32_t CNordicDfu::SendObjectData() {
    const DfuPackageEntry* pEntry = CurrentEntry();
    if (!pEntry)
        return DezeDozuError_Error;
    if (m_packetBuffer.size() < k_unDfuPacketBytes)
        m_packetBuffer.assign(k_unDfuPacketBytes, 0);
    m_nState = State_Sending;
    const uint32_t unObjectEnd = std::min<uint32_t>(m_unObjectStart + m_unObjectSize,
                                                    static_cast<uint32_t>(pEntry->data.size()));
    while (m_unTransferOffset < unObjectEnd) {
        const uint32_t unBytes = std::min(k_unDfuPacketBytes, unObjectEnd - m_unTransferOffset);
        std::copy_n(pEntry->data.begin() + m_unTransferOffset, unBytes, m_packetBuffer.begin());
        // Advanced before the write, with no way back on failure: a failed write ends the whole
        // transfer. Since these writes get no response, lost data shows up only in the CRC reply
        // that follows.
        m_unTransferOffset += unBytes;
        if (const int32_t nResult = m_client.VL2_WriteWithoutResponse(
                m_unPacketHandle, std::span(m_packetBuffer.data(), unBytes))) {
            m_nState = State_Failed;
            return nResult;
        }
    }
    m_nState = State_ObjectSent;
    return DezeDozuError_Success;
}

int32_t CNordicDfu::FindBaseAfterDfu() {
    CLogContext context(m_client, "DFU Post");
    ReportProgress(DFUProgress_SearchStarted, 0, m_nProgress);
    std::string sApplicationAddress;
    std::string sBootloaderAddress;
    m_buttonless.GetApplicationAddress(&sApplicationAddress);
    m_buttonless.GetBootloaderAddress(&sBootloaderAddress);
    std::vector<std::string> candidates;
    for (const std::string* pAddress : {&sApplicationAddress, &sBootloaderAddress}) {
        if (!pAddress->empty())
            candidates.push_back(*pAddress);
    }
    std::optional<BaseStationScanRecord> found;
    // The scan needs both addresses, to tell a station that runs its application from one still in
    // the bootloader. If either is missing, no scan is made and the station counts as not found.
    if (candidates.size() == 2) {
        std::vector<BaseStationScanRecord> records;
        const auto result =
            m_client.BS_Scan("FSX", candidates, k_nStopAtFirstCandidate, k_nScanSeconds, &records);
        if (result.eError == BaseStationWireless_Success) {
            for (const BaseStationScanRecord& record : records) {
                if (!record.sMatchedCandidate.empty()) {
                    found = record;
                    break;
                }
            }
        }
    }
    ReportProgress(DFUProgress_SearchEnded, 0, m_nProgress);
    if (!found || found->nKind != 2)
        return DezeDozuError_DFUPost_BaseNotFound;
    // Tested before the application address, so a station that still shows the bootloader's name
    // is reported as stuck even if its address is the application's.
    if (strcasecmp(found->sName.c_str(), std::string(k_svBootloaderName).c_str()) == 0 ||
        strcasecmp(found->sAddress.c_str(), sBootloaderAddress.c_str()) == 0)
        return DezeDozuError_DFUPost_BaseStuckInDFU;
    if (strcasecmp(found->sAddress.c_str(), sApplicationAddress.c_str()) == 0)
        return DezeDozuError_Success;
    return DezeDozuError_DFUPost_BaseNotFound;
}

} // namespace pylonradio
