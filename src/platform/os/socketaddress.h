#pragma once

#include "os/error.h"
#include "os/filedescriptor.h"

#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace os {

/// Where a named socket of the run folder lies. An address holds 108 bytes only, so a longer path
/// is reached through an open descriptor of the run folder, which lives as long as the address.
struct SocketAddress_t {
    std::string sPath;
    CFileDescriptor folder;
    sockaddr_un address{.sun_family = AF_UNIX};

    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

inline constexpr char k_pchSocketExtension[] = ".socket";

/// The run folder's file for the name, with the extension appended.
CResult<SocketAddress_t> ResolveAddress(std::string_view sName,
                                        std::string_view sExtension = k_pchSocketExtension);

} // namespace os
