// Another user of the machine gets nothing from the web interface: every route, every page for a
// browser and every WebSocket is refused, with a line in the log, while the user's own processes
// are served as before.

#include "support/stranger.h"
#include "support/waitfor.h"
#include "trackhub/webinterface/websystem.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

namespace {

using support::CStranger;
using support::WebSystem;

/// Asks each "METHOD PATH KIND" of its arguments after the port, KIND "http" or "ws" (a WebSocket
/// handshake), and prints the status of each answer, 0 for none, with the request.
constexpr std::string_view k_svAskEachRoute = R"(
import socket, sys
port = int(sys.argv[1])
def ask(method, path, kind):
    head = f'{method} {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n'
    body = ''
    if kind == 'ws':
        head += ('Upgrade: websocket\r\nConnection: Upgrade\r\n'
                 'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n')
    else:
        head += 'Connection: close\r\n'
    if method == 'POST':
        body = '{"section": "power", "key": "standbyTimeout", "value": 1}'
        head += f'Content-Type: application/json\r\nContent-Length: {len(body)}\r\n'
    answer = b''
    try:
        with socket.create_connection(('127.0.0.1', port), timeout=10) as connection:
            connection.sendall((head + '\r\n' + body).encode())
            while b'\r\n' not in answer:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                answer += chunk
    except OSError:
        pass
    words = answer.split(b'\r\n', 1)[0].split(b' ')
    return words[1].decode() if len(words) > 1 else '0'
for request in sys.argv[2:]:
    print(ask(*request.split(' ')), request, flush=True)
)";

/// Every route and kind of page, as a browser or a program would ask for it.
const std::vector<std::string> k_requests = {
    "GET / http",
    "GET /index.html http",
    "GET /lumetra/ http",
    "GET /console/ http",
    "GET /settings/ http",
    "GET /system/safe_mode_driver_whitelist.json http",
    "GET /null/input/lumetra_controller_profile.json http",
    "GET /shared/mailboxes.js http",
    "GET /api/localization/flat http",
    "GET /api/localization/byroot http",
    "GET /api/applications http",
    "GET /api/applications/image?app_key=system.generated.hubctl http",
    "GET /api/settings?section=power http",
    "GET /api/settings?section=power&key=standbyTimeout http",
    "POST /api/settings http",
    "GET /api/devices http",
    "GET /api/actionmanifest?app_key=system.generated.hubctl http",
    "GET /no/such/page.html http",
    "GET /mailbox ws",
    "GET /console ws",
};

class WebStrangers : public support::WithStranger<WebSystem> {
protected:
    std::vector<std::string> AskEachRoute(const CStranger* pAs) {
        support::Arguments arguments{std::to_string(Port())};
        arguments.insert(arguments.end(), k_requests.begin(), k_requests.end());
        std::string sOutput;
        if (pAs) {
            sOutput = pAs->RunPython(k_svAskEachRoute, arguments);
        } else {
            arguments.insert(arguments.begin(),
                             {"/usr/bin/python3", "-c", std::string(k_svAskEachRoute)});
            support::CChildProcess own({.arguments = std::move(arguments)});
            sOutput = own.ReadAll();
        }
        std::vector<std::string> lines = SplitString(sOutput, '\n');
        std::erase(lines, "");
        return lines;
    }
};

TEST_F(WebStrangers, AnotherUserIsRefusedEveryRouteAndWebSocketWithALine) {
    const std::vector<std::string> answers = AskEachRoute(&*m_stranger);
    ASSERT_EQ(answers.size(), k_requests.size()) << JoinStrings(answers, "\n");
    for (size_t unRequest = 0; unRequest < k_requests.size(); ++unRequest)
        EXPECT_EQ(answers[unRequest], "403 " + k_requests[unRequest]);
    EXPECT_TRUE(WaitForServerLog("the peer belongs to another user"));
    // Nothing that it asked for was done.
    const Json::Value setting = GetJson("/api/settings?section=power&key=standbyTimeout");
    EXPECT_NE(JsonGetInt32(setting, "value"), 1);

    // The user's own program is answered as before, and its setting is made.
    const std::vector<std::string> own = AskEachRoute(nullptr);
    ASSERT_EQ(own.size(), k_requests.size()) << JoinStrings(own, "\n");
    for (const std::string& sAnswer : own) {
        EXPECT_THAT(sAnswer, testing::Not(testing::StartsWith("403 ")));
        EXPECT_THAT(sAnswer, testing::Not(testing::StartsWith("0 ")));
    }
    EXPECT_EQ(JsonGetInt32(GetJson("/api/settings?section=power&key=standbyTimeout"), "value"), 1);
}

} // namespace
