#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The headers of one request or WebSocket handshake, as the gate reads them. Absent headers are
/// empty optionals; a present but empty header is a present one.
struct WebRequestHeaders_t {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> secret; ///< "x-lumetra-secret"
};

/// What the gate let through: whether the request carried the right secret.
enum class EWebAccess {
    Refused,
    Public,     ///< Pages for a browser, and the restricted reports.
    Privileged, ///< The web helper: headset pages and the full reports too.
};

struct WebGateVerdict_t {
    EWebAccess eAccess = EWebAccess::Refused;
    std::string sRule; ///< For a refusal: which rule it broke, for the log.
};

/// The one check before anything of the web interface answers. Only pages of this server, on the
/// loopback address, reach it: a page of another origin, and a request whose Host was rewritten
/// (DNS rebinding), are refused, and so is any secret but the right one.
class CWebGate {
public:
    CWebGate(uint16_t unPort, uint64_t ulSecret);

    WebGateVerdict_t Check(const WebRequestHeaders_t& headers) const;

private:
    bool IsOwnHost(std::string_view svHost) const;
    bool IsOwnOrigin(std::string_view svOrigin) const;

    std::string m_sPort;
    std::string m_sSecret;
};
