#pragma once

#include "os/clock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The client end of a WebSocket on the loopback address, as a browser's page or the store client
/// holds it: it sends the Host and whatever headers it is given, masks its frames, and answers
/// pings. One thread uses it.
class CWebSocketClient {
public:
    enum class EOpcode : uint8_t { Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

    struct Frame_t {
        EOpcode eOpcode;
        std::string sData;
    };

    struct Handshake_t {
        uint16_t unPort = 0;
        std::string sPath = "/mailbox";
        std::string sHost; ///< "127.0.0.1:<port>" when empty.
        std::map<std::string, std::string> headers;
    };

    /// Null when the connection or the upgrade failed; the HTTP status, or 0, goes to pnStatus.
    static std::unique_ptr<CWebSocketClient> Connect(const Handshake_t& handshake,
                                                     int* pnStatus = nullptr);
    ~CWebSocketClient();

    bool Send(EOpcode eOpcode, std::string_view svData);
    bool SendText(std::string_view svText) { return Send(EOpcode::Text, svText); }

    /// The next text or binary frame. Nothing at the deadline, or once the server has closed.
    std::optional<Frame_t> Receive(os::CDeadline deadline);

    /// Closes the socket without a closing frame, as a process that dies does.
    void Drop();

    bool IsClosed() const { return m_nSocket < 0 || m_bClosedByServer; }

private:
    explicit CWebSocketClient(int nSocket) : m_nSocket(nSocket) {}
    bool WaitReadable(os::CDeadline deadline);
    bool ReadBytes(size_t unCount, os::CDeadline deadline);
    std::optional<Frame_t> ReadFrame(os::CDeadline deadline);

    int m_nSocket;
    bool m_bClosedByServer = false;
    std::string m_sBuffer; ///< Read but not yet taken.
};
