#pragma once

#include "quarn_api64/weblink/websocketclient.h"
#include "support/system/runningsystem.h"
#include "webclient.h"

#include <json/value.h>

namespace support {

/// A running system whose web interface listens on a port of its own.
class WebSystem : public RunningSystem {
protected:
    uint16_t Port() const { return WebPort(); }
    std::string Host() const { return "127.0.0.1:" + std::to_string(Port()); }

    /// The web helper's secret, in decimal.
    std::string Secret() const;

    HttpResponse_t Get(const std::string& sPath, std::map<std::string, std::string> headers = {}) {
        return SendHttpRequest(Port(), {.sPath = sPath, .headers = std::move(headers)});
    }
    Json::Value GetJson(const std::string& sPath, std::map<std::string, std::string> headers = {});

    std::unique_ptr<CWebSocketClient> OpenSocket(const std::string& sPath = "/mailbox",
                                                 std::map<std::string, std::string> headers = {});

    /// The next JSON text frame whose "type" (or "sType") is this one; null at the deadline.
    static Json::Value WaitForFrame(CWebSocketClient& socket, std::string_view svType);

    /// Registers the name on that connection, and gives the registry's error.
    static int32_t RegisterMailbox(CWebSocketClient& socket, const std::string& sName);
    static void SendToMailbox(CWebSocketClient& socket, const std::string& sDestination,
                              const Json::Value& message, const std::string& sFrom = {});
};

} // namespace support
