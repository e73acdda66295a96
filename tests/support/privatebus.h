#pragma once

#include "support/childprocess.h"
#include "support/privatefolders.h"

namespace support {

/// Starts a message bus of the test's own, in its temporary folder, into `bus`, and has the
/// variable name it for the test's process and the programs that it starts:
/// "DBUS_SESSION_BUS_ADDRESS" or "DBUS_SYSTEM_BUS_ADDRESS". False when the bus did not start.
[[nodiscard]] bool StartPrivateBus(CPrivateFolders& folders, const char* pchVariable,
                                   std::optional<CChildProcess>& bus);

} // namespace support
