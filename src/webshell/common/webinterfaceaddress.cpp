/*
 * Decides by text alone, without resolving names, whether an address is on the local web
 * interface, cutting it down from scheme to authority to host and port.
 */
#include "webshell/common/webinterfaceaddress.h"

#include "vrcore/strings.h"

#include <string>

namespace webshell {

bool IsWebInterfaceAddress(std::string_view svAddress, uint16_t unPort) {
    constexpr std::string_view k_svScheme = "http://";
    if (!StringEqualsIgnoreCase(svAddress.substr(0, k_svScheme.size()), k_svScheme))
        return false;
    const std::string_view svRest = svAddress.substr(k_svScheme.size());
    const std::string_view svAuthority = svRest.substr(0, svRest.find_first_of("/?#"));
    // In "localhost:80@other" the host is "other"; the part before the '@' must not pass for it.
    if (svAuthority.find('@') != std::string_view::npos)
        return false;
    const size_t unColon = svAuthority.rfind(':');
    const std::string_view svHost = svAuthority.substr(0, unColon);
    const std::string_view svPort = unColon == std::string_view::npos
                                        ? std::string_view("80")
                                        : svAuthority.substr(unColon + 1);
    // Ports compare as text: for 8080, "08080" and an empty port both fail.
    return (svHost == "127.0.0.1" || StringEqualsIgnoreCase(svHost, "localhost")) &&
           svPort == std::to_string(unPort);
}

} // namespace webshell
