/*
 * Decides from the headers of a request whether it is refused, public or privileged. Check applies
 * its rules in turn, and the first one broken names the refusal. The port and the secret are kept
 * as decimal text, because they are compared with header text.
 */
#include "trackhub/webinterface/webgate.h"

#include "vrcore/strings.h"

namespace {

/// The loopback names that pages of this server are reached by. The IPv6 form is accepted as a
/// name although the server listens on IPv4 alone.
constexpr std::string_view k_loopbackHosts[] = {"127.0.0.1", "localhost", "[::1]"};

} // namespace

CWebGate::CWebGate(uint16_t unPort, uint64_t ulSecret)
    : m_sPort(std::to_string(unPort)), m_sSecret(std::to_string(ulSecret)) {}

// The port must be present: for port 8080 "LOCALHOST:8080" matches, but "localhost" alone does
// not.
bool CWebGate::IsOwnHost(std::string_view svHost) const {
    for (const std::string_view svName : k_loopbackHosts) {
        if (StringEqualsIgnoreCase(svHost, std::string(svName) + ":" + m_sPort))
            return true;
    }
    return false;
}

bool CWebGate::IsOwnOrigin(std::string_view svOrigin) const {
    constexpr std::string_view k_svScheme = "http://";
    if (!StringHasPrefix(svOrigin, k_svScheme))
        return false;
    svOrigin.remove_prefix(k_svScheme.size());
    return IsOwnHost(svOrigin);
}

// Host is required, while Origin and the secret may be absent. Either one, if present but empty,
// is refused.
WebGateVerdict_t CWebGate::Check(const WebRequestHeaders_t& headers) const {
    if (!headers.host || !IsOwnHost(*headers.host))
        return {EWebAccess::Refused, "the Host is not this server's loopback address and port"};
    if (headers.origin && !IsOwnOrigin(*headers.origin))
        return {EWebAccess::Refused, "the Origin is not a page of this server"};
    if (headers.secret && *headers.secret != m_sSecret)
        return {EWebAccess::Refused, "the secret is wrong"};
    return {headers.secret ? EWebAccess::Privileged : EWebAccess::Public, {}};
}
