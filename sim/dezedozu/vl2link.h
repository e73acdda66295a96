#pragma once

// The second-generation text protocol as the link program speaks it: commands come in on the
// send socket, their reply lines go out on the receive socket, each with the command's tag and a
// closing "RET:" line, and notifications follow with the tag 0000. Every command acts on the
// station simulator's stations: scans and connections through its "scan", attribute operations
// through "gatt" ({"address", "command", "arguments"} in, {"status", "lines", "ret",
// "notifications"} out), first-generation updates through "fota".

#include "dezedozu/settings/linksettings.h"

#include "basestations/protocol/stationprotocol.h"
#include "os/packetsocket.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dezedozu {

class CVl2Link {
public:
    explicit CVl2Link(const LinkSettings_t& settings) : m_settings(settings) {}

    /// The library's receive socket, newest first.
    void SetReplySocket(std::shared_ptr<os::CPacketSocket> pSocket);
    /// Until the library closes its send socket.
    void ServeCommands(os::CPacketSocket& commands);
    /// A first-generation update request: the command, the nonce and the image's path.
    bool FirstGenerationUpdate(const std::string& sRequest);

private:
    struct Reply_t {
        std::vector<std::string> lines;
        int nReturnCode = 0;
        std::vector<std::string> notifications;
    };

    Reply_t Handle(const std::string& sCommand);
    Reply_t Scan(const std::string& sArguments);
    Reply_t Connect(const std::string& sArguments);
    Reply_t Attribute(const std::string& sKeyword, const std::string& sArguments);
    void SendReply(uint16_t unTag, const Reply_t& reply);
    bool SendLine(const std::string& sLine);
    std::optional<Json::Value> Request(const Json::Value& request);
    /// The stations heard now, as the simulator reports them.
    std::optional<Json::Value> Adverts(const std::string& sFilter, int nWindowMs);

    LinkSettings_t m_settings;
    std::mutex m_mutex;
    std::condition_variable m_replySocketSet;
    std::shared_ptr<os::CPacketSocket> m_pReplySocket;
    std::optional<basestations::CStationLink> m_station;
    /// The connected station's address, empty when none.
    std::string m_sConnected;
    /// Each connection has a number of its own, so that a station forgets a pairing or a
    /// subscription of the one before; this process's id keeps them apart across restarts.
    uint64_t m_ulConnection = 0;
    uint32_t m_unConnections = 0;
    /// The connection was made with its services explored.
    bool m_bExplored = false;
};

} // namespace dezedozu
