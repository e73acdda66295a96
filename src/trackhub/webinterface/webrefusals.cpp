#include "trackhub/webinterface/webrefusals.h"

#include "trackhub/webinterface/webcommon.h"

#include <string>

namespace {

/// A path as the peer sent it, with its control bytes escaped: a raw one would start another
/// line of the log, or reach the terminal that shows it.
std::string EscapeControlBytes(std::string_view svText) {
    constexpr std::string_view k_svHexDigits = "0123456789ABCDEF";
    std::string sResult;
    for (const char c : svText) {
        if (!HoldsControlCharacter(std::string_view(&c, 1))) {
            sResult += c;
            continue;
        }
        const auto unByte = static_cast<unsigned char>(c);
        sResult += '%';
        sResult += k_svHexDigits[unByte >> 4];
        sResult += k_svHexDigits[unByte & 0x0f];
    }
    return sResult;
}

} // namespace

void CWebRefusals::Log(std::string_view svMethod, std::string_view svPath,
                       std::string_view svReason) {
    LogKind(EscapeControlBytes(svMethod) + " " + EscapeControlBytes(svPath) + ": " +
            std::string(svReason));
}

void CWebRefusals::LogUnread(int nStatus, std::string_view svServerMessage) {
    std::string sKind = "a request that cannot be read: " + std::to_string(nStatus) + " " +
                        EscapeControlBytes(svServerMessage);
    if (nStatus == 400)
        sKind +=
            " (a control character in its request line or headers, or headers that were not whole "
            "in time)";
    LogKind(sKind);
}

void CWebRefusals::LogKind(const std::string& sKind) {
    m_kinds.ForKind(sKind).Log(LogLevel_Warning, "[Web] Refused %s\n", sKind.c_str());
}
