#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/nordicdfu.h"

#include "pylonradio/noncemask.h"
#include "pylonradio/protocol/dezedozuerror.h"

#include "os/filedescriptor.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace pylonradio {
namespace {

constexpr size_t k_unLogBufferChars = 2048;

struct ErrorCategory_t {
    int32_t nError;
    EBaseStationWirelessError_t eCategory;
};

/// The categories that the host tells apart; every other code is a plain error.
constexpr std::array<ErrorCategory_t, 10> k_errorCategories{{
    {DezeDozuError_Success, BaseStationWireless_Success},
    {DezeDozuError_InvalidArgument, BaseStationWireless_InvalidArgument},
    // The bootloader refused an image that does not match its init packet: the package is
    // damaged, as one that cannot be read is, and the station waits in its bootloader.
    {DezeDozuError_DFUError_HashFailed, BaseStationWireless_InvalidArgument},
    {DezeDozuError_AuthenticationError_NonceRejected, BaseStationWireless_DFUError_NonceRejected},
    {DezeDozuError_AuthenticationError_PairingLockout, BaseStationWireless_DFUError_PairingLockout},
    {DezeDozuError_DFUError_FWVersionFailure, BaseStationWireless_DFUError_VersionRejected},
    {DezeDozuError_DFUError_HWVersionFailure, BaseStationWireless_DFUError_VersionRejected},
    {DezeDozuError_DFUError_SDVersionFailure, BaseStationWireless_DFUError_VersionRejected},
    {DezeDozuError_DFUError_BaseNeedsPowerCycle, BaseStationWireless_DFUError_BaseNeedsPowerCycle},
    {DezeDozuError_DFUPost_BaseStuckInDFU, BaseStationWireless_DFUError_BaseStuckInDFU},
}};

} // namespace

CHTCDezeDozuClient::CHTCDezeDozuClient() = default;
CHTCDezeDozuClient::~CHTCDezeDozuClient() = default;

CHTCDezeDozuClient& CHTCDezeDozuClient::Instance() {
    // Never destroyed: the host may call it until its process ends.
    static CHTCDezeDozuClient* s_pClient = new CHTCDezeDozuClient;
    return *s_pClient;
}

void CHTCDezeDozuClient::SetListener(IBaseStationWirelessListener* pListener) {
    m_pListener = pListener;
}

void CHTCDezeDozuClient::Cancel() {
    m_nCancelled.store(1);
    std::lock_guard lock(m_cancelMutex);
    if (m_pCancel)
        m_pCancel->Cancel();
}

bool CHTCDezeDozuClient::SleepOnCancel(int nMilliseconds) const {
    if (IsCancelled())
        return true;
    const std::chrono::milliseconds wait(nMilliseconds);
    if (!m_pCancel) {
        os::SleepFor(wait);
        return IsCancelled();
    }
    const int nCancel = m_pCancel->Descriptor();
    return os::WaitAnyReadable(std::span(&nCancel, 1), wait) || IsCancelled();
}

void CHTCDezeDozuClient::ReplaceCancel(std::unique_ptr<os::CWaitCancel> pCancel) {
    std::lock_guard lock(m_cancelMutex);
    m_pCancel = std::move(pCancel);
}

void CHTCDezeDozuClient::LogMessage(int nLevel, const char* pchFormat, ...) {
    va_list arguments;
    va_start(arguments, pchFormat);
    LogMessageV(nLevel, pchFormat, arguments);
    va_end(arguments);
}

void CHTCDezeDozuClient::LogMessageV(int nLevel, const char* pchFormat, va_list arguments) {
    std::array<char, k_unLogBufferChars> text{};
    std::vsnprintf(text.data(), text.size(), pchFormat, arguments);
    // Logs reach reports: no nonce that a line carries is written as it is.
    const std::string sMasked = MaskNonce(text.data());
    std::string_view svRest(sMasked);
    const std::lock_guard lock(m_logMutex);
    // Each line gets the prefix once; a text without a line end continues the line.
    while (!svRest.empty()) {
        const size_t unEnd = svRest.find('\n');
        const std::string_view svPiece =
            unEnd == std::string_view::npos ? svRest : svRest.substr(0, unEnd + 1);
        svRest.remove_prefix(svPiece.size());
        std::string sLine = m_bLineStart ? m_sLogPrefix : std::string();
        sLine.append(svPiece);
        if (sLine.size() > k_unLogBufferChars - 1)
            sLine.resize(k_unLogBufferChars - 1);
        m_bLineStart = svPiece.back() == '\n';
        if (m_pListener)
            m_pListener->Log(nLevel, sLine.c_str());
    }
}

std::string CHTCDezeDozuClient::FormatSystemError(int nError) {
    return SystemErrorText(nError) + " Error:" + std::to_string(static_cast<unsigned>(nError));
}

BaseStationWirelessResult_t CHTCDezeDozuClient::MakeResult(int32_t nDezeDozuError) {
    BaseStationWirelessResult_t result{BaseStationWireless_Error, nDezeDozuError};
    for (const auto& entry : k_errorCategories) {
        if (entry.nError == nDezeDozuError)
            result.eError = entry.eCategory;
    }
    return result;
}

uint16_t CHTCDezeDozuClient::NextCommandTag() {
    m_unCommandTag = m_unCommandTag == 0xFFFF ? 1 : static_cast<uint16_t>(m_unCommandTag + 1);
    return m_unCommandTag;
}

std::optional<uint32_t>
CHTCDezeDozuClient::FindCachedFirmwareVersion(const std::string& sAddress) const {
    const auto it = m_firmwareVersions.find(sAddress);
    if (it == m_firmwareVersions.end())
        return std::nullopt;
    return it->second;
}

void CHTCDezeDozuClient::CacheFirmwareVersion(const std::string& sAddress, uint32_t unVersion) {
    m_firmwareVersions.emplace(sAddress, unVersion);
}

} // namespace pylonradio
