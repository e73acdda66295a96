#pragma once

#include "os/packetsocket.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

/// The fields of one answer of the headset audio service, by key.
using HeadsetAudioReply = std::map<std::string, std::string, std::less<>>;

/// "Key=Value;".
std::string FormatKeyValue(std::string_view sKey, std::string_view sValue);
/// Fields split at ";" and each at its first "="; a field without a value is reported on the
/// standard error stream and skipped, and a later equal key replaces an earlier one.
HeadsetAudioReply ParseHeadsetAudioReply(std::string_view sReply);

/// The client of the headset audio service: one request per connection to its packet socket
/// "HTCAudioControl" in the run folder, each answered by one message. For one thread, the audio
/// worker's; only Cancel may be called from another. Its failures go to the standard error
/// stream.
class CHTCAudioController {
public:
    /// Result codes of the requests; any other value is the service's own "Result".
    enum EResult : unsigned {
        Result_Success = 0,
        Result_NotConnected = 2,
        Result_WriteFailed = 15,
        Result_ReadFailed = 16,
        Result_BadReply = 17,
    };

    static constexpr const char* k_pchSocketName = "HTCAudioControl";
    /// How long a connect waits while the service's queue is full.
    static constexpr auto k_busyWait = std::chrono::seconds(20);
    /// Of the reply message; a longer one is a failed read.
    static constexpr size_t k_unReplyBufferSize = 1024;

    static CHTCAudioController& Instance();
    virtual ~CHTCAudioController() = default;

    unsigned Initialize();
    unsigned Destroy();
    unsigned GetPlaybackVolumeGainStatus(bool* pbEnabled);
    unsigned SetPlaybackVolumeGainStatus(bool bEnabled);

    /// A session: Initialize, reporting a failure.
    void Start();
    void Stop();

    /// Ends the wait of a request under way at once, and makes every later one fail: for the
    /// thread that stops the worker, which must not wait on a service that hangs.
    void Cancel();

protected:
    CHTCAudioController();

private:
    bool Connect();
    void Disconnect() { m_client_handle.reset(); }
    /// 0 with the text of the answer, else -1.
    int ReadReply(std::string* psReply);
    /// Sends the fields, reads the answer and gives its "Result", or a failure's code.
    unsigned Request(std::string_view sFields, bool bReportConnect, HeadsetAudioReply* pReply);

    std::optional<os::CWaitCancel> m_cancel;
    std::optional<os::CPacketSocket> m_client_handle;
};
