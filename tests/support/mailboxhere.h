#pragma once

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <string_view>

namespace support {

/// Has this process's mailbox calls reach the mailbox given, not the server's, until
/// ClearInterfaceContext.
inline void ServeMailboxHere(vr::IVRMailbox& mailbox) {
    InitInterfaceContext(
        [&mailbox](std::string_view svVersion) -> vr::IVRMailbox* {
            return svVersion == vr::IVRMailbox_Version ? &mailbox : nullptr;
        },
        false);
}

} // namespace support
