/*
 * Finds the port of the local web interface, builds its origin and decides whether this process
 * may use what listens there. IsWebInterfaceOurs looks up the listener and compares its user with
 * the process's effective one. When the lookup itself fails, the answer is no.
 */
#include "vrcore/webinterfaceport.h"

#include "os/socketdiagnostics.h"
#include "vrcore/logflood.h"

#include <arpa/inet.h>
#include <unistd.h>

uint16_t ReadWebInterfacePort(vr::IVRSettings* pSettings) {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const int32_t nPort =
        pSettings ? pSettings->GetInt32("lumetra", "webInterfacePort", &eError) : 0;
    // The range is tested before the cast, which would turn 70000 into 4464. Null settings give 0,
    // which fails the test and yields the default.
    return !eError && nPort > 0 && nPort <= UINT16_MAX ? static_cast<uint16_t>(nPort)
                                                       : k_unDefaultWebInterfacePort;
}

std::string MakeWebInterfaceOrigin(uint16_t unPort) {
    return "http://127.0.0.1:" + std::to_string(unPort);
}

bool IsWebInterfaceOurs(uint16_t unPort) {
    // A page that keeps asking, as a WebSocket that opens again each second, is refused often.
    static CLogFlood s_unknownListeners;
    // Each kind of refusal has its own limiter, so a run of one does not count against the other.
    static CLogFlood s_strangeListeners;
    const auto diagnostics = os::CSocketDiagnostics::Open();
    if (!diagnostics) {
        s_unknownListeners.Log(
            LogLevel_Info,
            "Web interface: port %u refused: its listener's user cannot be learnt (%s)\n", unPort,
            diagnostics.Error().Text().c_str());
        return false;
    }
    // The socket address takes port and address in network byte order, hence htons and htonl.
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(unPort), .sin_addr = {}};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto listener = diagnostics->FindTcpListener(address);
    if (!listener) {
        // Not found is a real answer, that nobody listens; other errors leave the owner unknown
        // and refuse.
        if (listener.Error().IsNotFound())
            return true;
        s_unknownListeners.Log(
            LogLevel_Info,
            "Web interface: port %u refused: its listener's user cannot be learnt (%s)\n", unPort,
            listener.Error().Text().c_str());
        return false;
    }
    if (listener->unUid != geteuid()) {
        s_strangeListeners.Log(
            LogLevel_Info,
            "Web interface: port %u refused: another user (uid %u) listens there, not our "
            "server; nothing is loaded from it\n",
            unPort, static_cast<unsigned>(listener->unUid));
        return false;
    }
    return true;
}
