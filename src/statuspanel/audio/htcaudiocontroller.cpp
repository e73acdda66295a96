/*
 * Speaks the audio service's text protocol. Each public request builds "Key=Value;" fields and
 * hands them to Request, which connects, sends, reads one message, parses it and disconnects. The
 * socket in m_client_handle thus lives for one request only, while m_cancel lasts as long as the
 * client and lets another thread break a wait.
 */
#include "statuspanel/audio/htcaudiocontroller.h"

#include "vrcore/log.h"

#include <charconv>
#include <cstring>

namespace {

constexpr std::string_view k_svCommand = "CMD";
constexpr std::string_view k_svResult = "Result";
constexpr std::string_view k_svStatus = "Status";
constexpr std::string_view k_svEnable = "Enable";
constexpr std::string_view k_svDisable = "Disable";

} // namespace

std::string FormatKeyValue(std::string_view sKey, std::string_view sValue) {
    std::string sField(sKey);
    sField.append("=").append(sValue).append(";");
    return sField;
}

// "Result=0;Status=Enable=x;Foo" gives Result "0" and Status "Enable": the value ends at a second
// "=", and "Foo" is reported and skipped because it has no value.
HeadsetAudioReply ParseHeadsetAudioReply(std::string_view sReply) {
    HeadsetAudioReply reply;
    size_t unStart = 0;
    while (unStart < sReply.size()) {
        size_t unEnd = sReply.find(';', unStart);
        if (unEnd == std::string_view::npos)
            unEnd = sReply.size();
        const std::string_view sField = sReply.substr(unStart, unEnd - unStart);
        unStart = unEnd + 1;
        // Empty fields, as between two semicolons, are passed over without a log line.
        if (sField.empty())
            continue;

        const size_t unEquals = sField.find('=');
        const std::string_view sKey = sField.substr(0, unEquals);
        std::string_view sValue;
        if (unEquals != std::string_view::npos) {
            sValue = sField.substr(unEquals + 1);
            sValue = sValue.substr(0, sValue.find('='));
        }
        if (sKey.empty() || sValue.empty()) {
            LogInfo("strtok_s(%.*s) is failed!!\n", static_cast<int>(sField.size()), sField.data());
            continue;
        }
        reply.insert_or_assign(std::string(sKey), std::string(sValue));
    }
    return reply;
}

CHTCAudioController& CHTCAudioController::Instance() {
    static CHTCAudioController s_controller;
    return s_controller;
}

CHTCAudioController::CHTCAudioController() {
    // If no cancel object can be made, m_cancel stays empty: requests then run without one and
    // Cancel does nothing.
    if (auto cancel = os::CWaitCancel::Create())
        m_cancel.emplace(*std::move(cancel));
}

void CHTCAudioController::Cancel() {
    if (m_cancel)
        m_cancel->Cancel();
}

bool CHTCAudioController::Connect() {
    // The connect is where a request is given the cancel object; the send and the receive are not
    // passed it again.
    auto socket = os::CPacketSocket::Connect(k_pchSocketName, os::CDeadline(k_busyWait),
                                             m_cancel ? &*m_cancel : nullptr);
    if (socket) {
        m_client_handle.emplace(*std::move(socket));
        return true;
    }
    // Only a service that stays busy is worth a line: a missing one is the usual case.
    if (socket.Error().IsTimeout()) {
        LogInfo("Could not open pipe: 20 second wait timed out.(error_no:%lu)\n",
                static_cast<unsigned long>(socket.Error().Code()));
    }
    return false;
}

int CHTCAudioController::ReadReply(std::string* psReply) {
    if (!m_client_handle) {
        LogInfo("m_client_handle is NULL!!\n");
        return -1;
    }
    char buffer[k_unReplyBufferSize] = {};
    // There is no time limit on the answer, so a silent service holds the worker here until Cancel
    // is called.
    const auto received = m_client_handle->Receive(std::as_writable_bytes(std::span(buffer)),
                                                   os::CDeadline(os::k_forever));
    // A reply that fills the buffer has no room for its end and is not taken either.
    const int nError = !received ? received.Error().Code()
                       : received->bTruncated || received->unSize >= sizeof(buffer) ? EMSGSIZE
                                                                                    : 0;
    // With a buffer of 1024 bytes, a message of 1023 is the longest one taken.
    if (nError != 0) {
        LogInfo("ReadFile(error_no:%ld) is failed!!\n", static_cast<long>(nError));
        return -1;
    }
    // The text ends at the first zero byte, if the message holds one, and otherwise at the
    // received size.
    psReply->assign(buffer, strnlen(buffer, received->unSize));
    return 0;
}

unsigned CHTCAudioController::Request(std::string_view sFields, bool bReportConnect,
                                      HeadsetAudioReply* pReply) {
    if (!Connect()) {
        // Initialize and Destroy ask for this line; the gain requests do not, so a missing service
        // stays quiet there.
        if (bReportConnect)
            LogInfo("Connect() is failed!!\n");
        return Result_NotConnected;
    }
    // Once connected, each way out goes through this, so that no socket is left over for the next
    // request.
    const auto done = [this](unsigned unResult) {
        Disconnect();
        return unResult;
    };
    if (!m_client_handle) {
        LogInfo("m_client_handle is NULL!!\n");
        return done(Result_WriteFailed);
    }
    if (const auto sent =
            m_client_handle->Send(std::as_bytes(std::span(sFields)), os::CDeadline(k_busyWait));
        !sent) {
        LogInfo("WriteFile(error_no:%ld) is failed!!\n", static_cast<long>(sent.Error().Code()));
        return done(Result_WriteFailed);
    }
    std::string sReply;
    if (ReadReply(&sReply) != 0)
        return done(Result_ReadFailed);

    *pReply = ParseHeadsetAudioReply(sReply);
    const auto result = pReply->find(k_svResult);
    if (result == pReply->end() || result->second.empty())
        return done(Result_BadReply);
    // A "Result" that is no number is no success.
    unsigned unResult = 0;
    const std::string& sResult = result->second;
    // Leading digits are enough: "0 ok" counts as 0. Text such as "abc" or "-1" and a number too
    // large for unsigned end as Result_BadReply.
    const auto [pEnd, error] =
        std::from_chars(sResult.data(), sResult.data() + sResult.size(), unResult);
    if (error != std::errc() || pEnd == sResult.data())
        return done(Result_BadReply);
    return done(unResult);
}

unsigned CHTCAudioController::Initialize() {
    HeadsetAudioReply reply;
    return Request(FormatKeyValue(k_svCommand, "Initize"), true, &reply);
}

unsigned CHTCAudioController::Destroy() {
    HeadsetAudioReply reply;
    return Request(FormatKeyValue(k_svCommand, "Destroy"), true, &reply);
}

unsigned CHTCAudioController::GetPlaybackVolumeGainStatus(bool* pbEnabled) {
    HeadsetAudioReply reply;
    const unsigned unResult =
        Request(FormatKeyValue(k_svCommand, "GetPlaybackVolumeGainStatus"), false, &reply);
    if (unResult != Result_Success)
        return unResult;
    const auto status = reply.find(k_svStatus);
    // The caller's flag is written only when the status is exactly one of the two words; on
    // failure it keeps its old value.
    if (status == reply.end() || (status->second != k_svEnable && status->second != k_svDisable))
        return Result_BadReply;
    *pbEnabled = status->second == k_svEnable;
    return Result_Success;
}

unsigned CHTCAudioController::SetPlaybackVolumeGainStatus(bool bEnabled) {
    HeadsetAudioReply reply;
    // For true this sends "CMD=SetPlaybackVolumeGainStatus;Status=Enable;".
    return Request(FormatKeyValue(k_svCommand, "SetPlaybackVolumeGainStatus") +
                       FormatKeyValue(k_svStatus, bEnabled ? k_svEnable : k_svDisable),
                   false, &reply);
}

void CHTCAudioController::Start() {
    if (Initialize() != Result_Success)
        LogInfo("Initialize() is failed!!!\n");
}

void CHTCAudioController::Stop() {
    if (Destroy() != Result_Success)
        LogInfo("Destroy() is failed!!\n");
}
