#pragma once

#include <cstdint>
#include <string_view>

namespace webshell {

/// Whether an address is on the server's web interface: scheme http, host 127.0.0.1 or
/// localhost (any case), that port, and no user name. Only such pages get the bridge, and only
/// requests to them carry the web interface's secret.
bool IsWebInterfaceAddress(std::string_view svAddress, uint16_t unPort);

} // namespace webshell
