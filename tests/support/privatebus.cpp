/*
 * Starts a bus daemon as a child and takes the address that it prints as the sign that clients can
 * connect.
 */
#include "support/privatebus.h"

namespace support {

bool StartPrivateBus(CPrivateFolders& folders, const char* pchVariable,
                     std::optional<CChildProcess>& bus) {
    // The socket is named after the variable, so a session and a system bus can coexist.
    bus.emplace(os::SpawnOptions_t{
        .arguments = {"dbus-daemon", "--config-file=/usr/share/dbus-1/session.conf",
                      "--address=unix:path=" + folders.TempPath(pchVariable), "--nofork",
                      "--print-address"}});
    // Without an address the variable keeps its value.
    const std::optional<std::string> sAddress = bus->ReadLine();
    if (sAddress)
        folders.SetVariable(pchVariable, *sAddress);
    return sAddress.has_value();
}

} // namespace support
