#include "pylonradio/htcdezedozuclient.h"

#include "pylonradio/noncemask.h"
#include "pylonradio/protocol/linkprogram.h"

#include "os/files.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace pylonradio {
namespace {

using namespace std::chrono_literals;

/// A socket that is not there yet, or busy, is waited for this long in all.
constexpr auto k_pipeOpenWait = std::chrono::milliseconds(k_nPipeRetryMs * k_nPipeMaxRetries);
/// A response may take this long.
constexpr auto k_pipeResponseWait = std::chrono::milliseconds(k_nPipeRetryMs * k_nPipeMaxRetries);
/// The first-generation socket appears within this time of the link program's start.
constexpr float k_flFirstGenerationPipeWaitSeconds = 20.0f;

const char* SocketName(ELinkPipe ePipe) {
    for (const auto& entry : k_linkPipeNames) {
        if (entry.ePipe == ePipe)
            return entry.svSocketName.data();
    }
    return nullptr;
}

const char* BS1MessageName(EBS1MessageType eType) {
    for (const auto& entry : k_bs1MessageTypeNames) {
        if (entry.eType == eType)
            return entry.pchName;
    }
    return "Unknown";
}

const char* BS1ResponseName(uint8_t unResponse) {
    for (const auto& entry : k_bs1ResponseNames) {
        if (static_cast<uint8_t>(entry.eResponse) == unResponse)
            return entry.pchName;
    }
    return "Unknown";
}

/// Everything after the first line end, up to the next.
std::vector<std::string> FirstLines(const std::string& sText, size_t unCount) {
    std::vector<std::string> lines;
    size_t unStart = 0;
    while (lines.size() < unCount && unStart <= sText.size()) {
        const size_t unEnd = sText.find('\n', unStart);
        if (unEnd == std::string::npos) {
            if (unStart < sText.size())
                lines.push_back(sText.substr(unStart));
            break;
        }
        lines.push_back(sText.substr(unStart, unEnd - unStart));
        unStart = unEnd + 1;
    }
    return lines;
}

} // namespace

uint32_t CChildProcess::ProcessId() const {
    return m_process && !m_process->HasExited() ? m_process->Id() : 0;
}

bool CHTCDezeDozuClient::IsTrustedPeer(const os::CPacketSocket& socket) const {
    ucred credentials{};
    socklen_t unSize = sizeof(credentials);
    if (getsockopt(socket.Descriptor().Get(), SOL_SOCKET, SO_PEERCRED, &credentials, &unSize) != 0)
        return false;
    if (credentials.uid != getuid())
        return false;
    // The link program that this client started serves the sockets itself.
    const uint32_t unLinkProcess = m_pLinkProcess ? m_pLinkProcess->ProcessId() : 0;
    return unLinkProcess == 0 || static_cast<uint32_t>(credentials.pid) == unLinkProcess;
}

std::optional<os::CPacketSocket> CHTCDezeDozuClient::PipeInit(ELinkPipe ePipe) {
    const char* pchName = SocketName(ePipe);
    if (!pchName) {
        LogMessage(3, "%s: (%d) Pipe type unknown.\n", "PipeInit", static_cast<int>(ePipe));
        return std::nullopt;
    }
    if (IsCancelled())
        return std::nullopt;
    auto socket = os::CPacketSocket::Connect(pchName, k_pipeOpenWait, m_pCancel.get());
    if (!socket) {
        const int nError = socket.Error().Code();
        if (nError == ECANCELED)
            return std::nullopt;
        if (nError == ETIMEDOUT)
            LogMessage(3, "%s: CreateFile( %s ) timeout. Attempts: %d\n", "PipeInit", pchName,
                       k_nPipeMaxRetries);
        else
            LogMessage(3, "%s: CreateFile( %s ) failed! (%s)\n", "PipeInit", pchName,
                       FormatSystemError(nError).c_str());
        return std::nullopt;
    }
    LogMessage(0, "%s: CreateFile( %s ) success.\n", "PipeInit", pchName);
    if (!IsTrustedPeer(*socket)) {
        LogMessage(3, "%s: %s is served by a process other than the link program.\n", "PipeInit",
                   pchName);
        return std::nullopt;
    }
    LogMessage(0, "%s: (%d) completed.\n", "PipeInit", static_cast<int>(ePipe));
    return *std::move(socket);
}

std::optional<os::CPacketSocket> CHTCDezeDozuClient::WaitForPipeCreation(ELinkPipe ePipe,
                                                                         float flTimeoutSeconds) {
    const double flStart = GetSecondsSinceStart();
    const int nPipe = static_cast<int>(ePipe);
    while (!IsCancelled()) {
        if (auto socket = PipeInit(ePipe)) {
            LogMessage(0, "%s: Client Pipe (%d) init Success.\n", "WaitForPipeCreation", nPipe);
            return socket;
        }
        LogMessage(2, "%s: Client Pipe (%d) not available. Retry in %d milliseconds.\n",
                   "WaitForPipeCreation", nPipe, k_nPipeRetryMs);
        if (SleepOnCancel(k_nPipeRetryMs))
            break;
        if (GetSecondsSinceStart() - flStart >= flTimeoutSeconds)
            break;
    }
    LogMessage(3, "%s: Client Pipe (%d) init Failed!\n", "WaitForPipeCreation", nPipe);
    return std::nullopt;
}

size_t CHTCDezeDozuClient::ReadPipeResponse(os::CPacketSocket& pipe, ELinkPipe ePipe,
                                            std::span<std::byte> buffer) {
    const int nPipe = static_cast<int>(ePipe);
    size_t unExpected = 0;
    switch (ePipe) {
    case ELinkPipe::FirstGeneration:
        unExpected = sizeof(BS1Message_t);
        break;
    case ELinkPipe::FirmwareUpgradeStatus:
        unExpected = sizeof(FirmwareUpgradeStatus_t);
        break;
    case ELinkPipe::FirmwareUpgrade:
        break;
    default:
        LogMessage(3, "%s: ( %d ): Unknown pipe type.\n", "ReadPipeResponse", nPipe);
        return 0;
    }
    if (unExpected != 0 && buffer.size() != unExpected) {
        LogMessage(3, "%s: ( %d ): unexpected data size, expected %lu, got %lu \n",
                   "ReadPipeResponse", nPipe, static_cast<unsigned long>(unExpected),
                   static_cast<unsigned long>(buffer.size()));
        return 0;
    }
    const os::CDeadline deadline(k_pipeResponseWait);
    const auto fail = [&](int nError) -> size_t {
        if (!IsCancelled() && nError != ECANCELED)
            LogMessage(3, "%s: ( %d ): ReadFile failed! (%s)\n", "ReadPipeResponse", nPipe,
                       FormatSystemError(nError).c_str());
        return 0;
    };
    std::span<std::byte> target = buffer;
    if (ePipe == ELinkPipe::FirmwareUpgrade) {
        FirmwareUpgradeLength_t unLength = 0;
        auto length = pipe.Receive(std::as_writable_bytes(std::span(&unLength, 1)), deadline);
        if (!length)
            return fail(length.Error().Code());
        if (length->unSize != sizeof(unLength) || length->bTruncated)
            return fail(EPROTO);
        // The text must leave room for its terminator in the caller's buffer.
        if (unLength > k_unFirmwareUpgradeReplyCapacity || unLength >= buffer.size())
            return fail(EMSGSIZE);
        target = buffer.first(unLength);
    }
    auto received = pipe.Receive(target, deadline);
    if (!received)
        return fail(received.Error().Code());
    if (received->bTruncated)
        return fail(EMSGSIZE);
    return received->unSize;
}

int CHTCDezeDozuClient::BS1_ProcessCommand(os::CPacketSocket& pipe, EBS1MessageType eType,
                                           uint32_t unSerialNumber) {
    BS1Message_t request{};
    request.unProtocolVersion = BS1Message_t::k_unProtocolVersion;
    request.eType = eType;
    request.unSerialNumber = unSerialNumber;
    if (auto sent = pipe.Send(std::as_bytes(std::span(&request, 1)), k_pipeResponseWait); !sent) {
        LogMessage(3, "%s: WriteFile failed! (%s)\n", "BS1_ProcessCommand",
                   FormatSystemError(sent.Error().Code()).c_str());
        return -1;
    }
    LogMessage(0, "%s: Send %s to %08X\n", "BS1_ProcessCommand", BS1MessageName(eType),
               unSerialNumber);
    BS1Message_t response{};
    if (ReadPipeResponse(pipe, ELinkPipe::FirstGeneration,
                         std::as_writable_bytes(std::span(&response, 1))) == 0)
        return -1;
    const auto unResult = static_cast<uint8_t>(response.eResponse);
    LogMessage(0, "%s: Receive %s from %08X : %u (%s)\n", "BS1_ProcessCommand",
               BS1MessageName(eType), unSerialNumber, unResult, BS1ResponseName(unResult));
    return unResult;
}

void CHTCDezeDozuClient::CloseSecondGenerationPipes() {
    m_receivePipe.reset();
    m_sendPipe.reset();
}

bool CHTCDezeDozuClient::InitLinkToService(const std::string& sWorkingFolder) {
    if (IsInitialized())
        return true;
    m_sWorkingFolder = sWorkingFolder;
    m_nCancelled.store(0);
    m_nInitialized.store(0);
    const char* pchName = "InitLinkToService";
    if (sWorkingFolder.empty()) {
        LogMessage(3, "%s: Failed, missing dezedozu working directory.\n", pchName);
        return false;
    }
    auto cancel = os::CWaitCancel::Create();
    if (!cancel)
        return false;
    ReplaceCancel(std::make_unique<os::CWaitCancel>(*std::move(cancel)));

    const bool bSuccess = [&] {
        auto firstGeneration =
            WaitForPipeCreation(ELinkPipe::FirstGeneration, k_flFirstGenerationPipeWaitSeconds);
        if (!firstGeneration)
            return false;
        // The first-generation socket lives only for this check; it closes on every way out.
        const int nScan = BS1_ProcessCommand(*firstGeneration, EBS1MessageType::Scan,
                                             BS1Message_t::k_unAllBaseStations);
        if (nScan != 0) {
            LogMessage(3,
                       "%s: BS1_ProcessCommand( MSG_SCAN ) for serial number %08X failed! "
                       "(error:%d)\n",
                       pchName, BS1Message_t::k_unAllBaseStations, nScan);
            return false;
        }
        m_receivePipe = PipeInit(ELinkPipe::SecondGenerationReceive);
        if (!m_receivePipe)
            return false;
        m_sendPipe = PipeInit(ELinkPipe::SecondGenerationSend);
        if (!m_sendPipe)
            return false;
        return CheckDriverLog(pchName);
    }();

    if (!bSuccess) {
        CloseSecondGenerationPipes();
        LogMessage(3, "%s: Init Failure.\n", pchName);
        ReplaceCancel(nullptr);
        return false;
    }
    LogMessage(0, "%s: Init Success.\n", pchName);
    m_nInitialized.store(1);
    return true;
}

bool CHTCDezeDozuClient::CheckDriverLog(const char* pchName) {
    m_sDriverLogPath = JoinPath(m_sWorkingFolder, k_svDriverLogFile);
    if (!os::GetFileInfo(m_sDriverLogPath)) {
        LogMessage(3, "%s: Failed to open driver log '%s'\n", pchName, m_sDriverLogPath.c_str());
        return false;
    }
    const auto text = ReadFileLimited(m_sDriverLogPath, k_ulMaxDocumentBytes);
    if (!text || text->empty()) {
        LogMessage(3, "%s: Empty driver log '%s'\n", pchName, m_sDriverLogPath.c_str());
        return false;
    }
    const auto lines = FirstLines(*text, 4);
    if (lines.size() < 4)
        return true;
    // The link box's address, written twice by the link program.
    const uint64_t ulFirst = std::strtoull(lines[1].c_str(), nullptr, 16);
    const uint64_t ulSecond = std::strtoull(lines[3].c_str(), nullptr, 16);
    if (ulFirst == 0 || ulFirst != ulSecond) {
        LogMessage(3, "%s: Failed to resolve LinkBox Device Address.\n", pchName);
        return false;
    }
    LogMessage(0, "%s: Found LinkBox Device Address %llX\n", pchName,
               static_cast<unsigned long long>(ulFirst));
    return true;
}

BaseStationWirelessResult_t CHTCDezeDozuClient::BS1_PerformDFU(const std::string& /*sAddress*/,
                                                               uint32_t unSerialNumber,
                                                               EBaseStationComponent_t eComponent,
                                                               const std::string& sFirmwarePath) {
    const char* pchName = "BS1_PerformDFU";
    const BaseStationWirelessResult_t failed{BaseStationWireless_Error, 0};
    if (!IsInitialized()) {
        LogMessage(3, "%s: System Not Initialized.\n", pchName);
        return failed;
    }
    if (unSerialNumber == 0) {
        LogMessage(3, "%s: Missing nonce.\n", pchName);
        return failed;
    }
    if (sFirmwarePath.empty()) {
        LogMessage(3, "%s: Missing path to firmware.\n", pchName);
        return failed;
    }
    if (!os::GetFileInfo(sFirmwarePath)) {
        LogMessage(3, "%s: Cannot find firmware '%s'\n", pchName, sFirmwarePath.c_str());
        return failed;
    }
    const char* pchCommand = eComponent == BaseStationComponent_MCU     ? k_pchMcuFotaCommand
                             : eComponent == BaseStationComponent_Radio ? k_pchRadioFotaCommand
                                                                        : nullptr;
    if (!pchCommand) {
        LogMessage(3, "%s: Unknown component type %d.\n", pchName, static_cast<int>(eComponent));
        return failed;
    }
    std::array<char, 1024> request{};
    std::snprintf(request.data(), request.size(), k_pchFirmwareUpgradeRequestFormat, pchCommand,
                  unSerialNumber, sFirmwarePath.c_str());
    auto pipe = PipeInit(ELinkPipe::FirmwareUpgrade);
    if (!pipe)
        return failed;
    if (!SendFirmwareUpgradeRequest(*pipe, request.data()))
        return failed;
    std::array<std::byte, 1024> reply{};
    if (ReadPipeResponse(*pipe, ELinkPipe::FirmwareUpgrade, reply) == 0)
        return failed;
    const char* pchReply = reinterpret_cast<const char*>(reply.data());
    LogMessage(0, "%s: Receive result: %s\n", pchName, pchReply);
    return std::strtol(pchReply, nullptr, 10) != 0
               ? BaseStationWirelessResult_t{BaseStationWireless_Success, 0}
               : failed;
}

bool CHTCDezeDozuClient::SendFirmwareUpgradeRequest(os::CPacketSocket& pipe,
                                                    const std::string& sRequest) {
    const char* pchName = "BS1_PerformDFU";
    const auto unLength = static_cast<FirmwareUpgradeLength_t>(sRequest.size());
    for (const auto message : {std::as_bytes(std::span(&unLength, 1)),
                               std::as_bytes(std::span(sRequest.data(), sRequest.size()))}) {
        if (auto sent = pipe.Send(message, k_pipeResponseWait); !sent) {
            LogMessage(3, "%s: WriteFile failed! (%s)\n", pchName,
                       FormatSystemError(sent.Error().Code()).c_str());
            return false;
        }
    }
    // The request carries the station's nonce, which the log never shows.
    LogMessage(0, "%s: Send command: %s (length:%d, send_bytes:%d)\n", pchName,
               MaskNonce(sRequest).c_str(), static_cast<int>(unLength),
               static_cast<int>(sRequest.size()));
    return true;
}

} // namespace pylonradio
