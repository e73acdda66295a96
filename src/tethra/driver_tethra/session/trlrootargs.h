#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// How the provider asks a session to reach the headset, filled from section "driver_tethra".
struct TRLRootArgs {
    /// "serverUDPEnable": the PC binds a port and waits for the headset.
    bool bServerUDP = true;
    /// "clientUDPRemote", when "clientUDPEnable": addresses that the PC connects to.
    std::vector<std::string> udpRemoteAddresses;
    /// The address that connecting links send from; empty for any.
    std::string sBindAddress;
    /// "serverTCPEnable". No TCP link exists; kept so that the settings read alike.
    bool bServerTCP = true;
    /// "clientTCPRemote", when "clientTCPEnable".
    std::string sTCPRemoteAddress;
    /// Whether connection bytes come with the arguments; never on the PC's end.
    bool bHasConnectionBytes = false;
    /// "auto" resolved: "aes", "mid", "open" or whatever the setting says.
    std::string sReqEncMode;
};
