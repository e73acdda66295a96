#include "quarn_api64/weblink/loopback.h"

#include "quarn_api64/weblink/websocketclient.h"
#include "support/figure.h"
#include "support/processes.h"
#include "support/system/reservedport.h"
#include "support/system/serverconnection.h"
#include "vrcore/json.h"
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <thread>

using namespace support;

namespace {

/// A server whose web interface listens on a port of its own.
class CWebServer {
public:
    explicit CWebServer(support::CPrivateFolders& folders) {
        Json::Value settings;
        settings["lumetra"]["webInterfacePort"] = Json::UInt(m_port.Get());
        Json_WriteFile(folders.ConfigPath("overwrite.vrsettings"), settings);
        m_server.emplace(StartProgram({RuntimePath("bin/linux64/trackhub")}));
        m_connection.emplace();
        const os::CDeadline deadline(std::chrono::seconds(30));
        while (!CWebSocketClient::Connect({.unPort = Port()})) {
            if (deadline.HasPassed())
                throw std::runtime_error("The web interface does not answer");
            os::SleepFor(std::chrono::milliseconds(10));
        }
    }
    uint16_t Port() const { return m_port.Get(); }

private:
    CReservedPort m_port;
    std::optional<CChildProcess> m_server;
    std::optional<CServerConnection> m_connection; ///< Keeps it from ending as idle.
};

int Connect(uint16_t unPort) {
    const int nSocket = ConnectLoopback(unPort);
    if (nSocket < 0)
        throw std::runtime_error("No connection");
    return nSocket;
}

/// Sends the request on a connection of its own and reads the answer to its end.
void FetchOnce(uint16_t unPort, const std::string& sRequest) {
    const int nSocket = Connect(unPort);
    send(nSocket, sRequest.data(), sRequest.size(), MSG_NOSIGNAL);
    char buffer[8192];
    size_t unTotal = 0;
    for (ssize_t nRead; (nRead = recv(nSocket, buffer, sizeof(buffer), 0)) > 0;)
        unTotal += static_cast<size_t>(nRead);
    close(nSocket);
    if (unTotal == 0)
        throw std::runtime_error("No answer");
}

/// The floor of a request: a bare server that answers each connection with the same bytes.
class CBareHttpServer {
public:
    explicit CBareHttpServer(std::string sAnswer) : m_sAnswer(std::move(sAnswer)) {
        m_nListener = ListenLoopback(m_port.Get(), 64);
        if (m_nListener < 0)
            throw std::runtime_error("No bare server");
        m_thread = std::thread([this] { Serve(); });
    }
    ~CBareHttpServer() {
        shutdown(m_nListener, SHUT_RDWR);
        m_thread.join();
        close(m_nListener);
    }
    uint16_t Port() const { return m_port.Get(); }

private:
    void Serve() {
        for (int nClient; (nClient = accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            char buffer[4096];
            recv(nClient, buffer, sizeof(buffer), 0);
            send(nClient, m_sAnswer.data(), m_sAnswer.size(), MSG_NOSIGNAL);
            close(nClient);
        }
    }

    CReservedPort m_port;
    const std::string m_sAnswer;
    int m_nListener = -1;
    std::thread m_thread;
};

/// Sends back what comes on one connection, until it closes.
class CEchoServer {
public:
    CEchoServer() {
        m_nListener = ListenLoopback(m_port.Get(), 1);
        if (m_nListener < 0)
            throw std::runtime_error("No echo server");
        m_thread = std::thread([this] {
            const int nClient = accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC);
            const int nOn = 1;
            setsockopt(nClient, IPPROTO_TCP, TCP_NODELAY, &nOn, sizeof(nOn));
            std::array<char, 100> payload{};
            while (recv(nClient, payload.data(), payload.size(), MSG_WAITALL) > 0 &&
                   send(nClient, payload.data(), payload.size(), MSG_NOSIGNAL) > 0) {
            }
            close(nClient);
        });
    }
    ~CEchoServer() {
        m_thread.join();
        close(m_nListener);
    }
    uint16_t Port() const { return m_port.Get(); }

private:
    CReservedPort m_port;
    int m_nListener = -1;
    std::thread m_thread;
};

std::string GetRequest(uint16_t unPort, const char* pchPath) {
    return std::string("GET ") + pchPath +
           " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(unPort) +
           "\r\nConnection: close\r\n\r\n";
}

/// A page's file, each on a new connection as a browser without keep-alive asks for it, beside a
/// bare server that sends the same bytes without looking at the request.
BENCH_FIGURE(web_static_request, 10) {
    const CWebServer server(folders);
    const std::string sPage = support::ReadFile(RuntimePath("resources/web/index.html"));
    const CBareHttpServer bare("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                               std::to_string(sPage.size()) + "\r\n\r\n" + sPage);
    const std::string sRequest = GetRequest(server.Port(), "/index.html");
    const std::string sBareRequest = GetRequest(bare.Port(), "/index.html");
    constexpr int k_nRequests = 50;
    bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int nRequest = 0; nRequest < k_nRequests; ++nRequest)
                FetchOnce(server.Port(), sRequest);
        },
        [&] {
            for (int nRequest = 0; nRequest < k_nRequests; ++nRequest)
                FetchOnce(bare.Port(), sBareRequest);
        },
        k_nRequests);
    measurement.details.push_back({"web_static_requests_per_second", 1e9 / measurement.flMeasured});
    return measurement;
}

std::string MailboxRequest(const char* pchType, const Json::Value& members) {
    Json::Value request = members;
    request["type"] = pchType;
    return Json_ToCompactString(request);
}

void Expect(CWebSocketClient& socket) {
    if (!socket.Receive(std::chrono::seconds(10)))
        throw std::runtime_error("A mailbox message did not come");
}

/// A page's message to another page's mailbox and the answer back, each through the server's
/// registry, beside a round trip on a bare loopback TCP connection.
BENCH_FIGURE(web_mailbox_round_trip, 40) {
    const CWebServer server(folders);
    auto pAsker = CWebSocketClient::Connect({.unPort = server.Port()});
    auto pAnswerer = CWebSocketClient::Connect({.unPort = server.Port()});
    if (!pAsker || !pAnswerer)
        throw std::runtime_error("No WebSocket");
    for (auto [pSocket, pchName] :
         {std::pair{pAsker.get(), "bench/asker"}, std::pair{pAnswerer.get(), "bench/answerer"}}) {
        Json::Value members;
        members["name"] = pchName;
        pSocket->SendText(MailboxRequest("mailbox_register", members));
        Expect(*pSocket);
    }
    Json::Value question;
    question["destination"] = "bench/answerer";
    question["message"]["type"] = "ping";
    Json::Value answer;
    answer["destination"] = "bench/asker";
    answer["message"]["type"] = "pong";
    const std::string sQuestion = MailboxRequest("mailbox_send", question);
    const std::string sAnswer = MailboxRequest("mailbox_send", answer);

    std::thread answerer([&] {
        while (const auto frame = pAnswerer->Receive(std::chrono::seconds(10))) {
            if (frame->sData.find("\"stop\"") != std::string::npos)
                break;
            pAnswerer->SendText(sAnswer);
        }
    });

    // The floor: the same trip over loopback TCP to a thread that echoes.
    CEchoServer echo;
    const int nBare = Connect(echo.Port());
    constexpr int k_nTrips = 20;
    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int nTrip = 0; nTrip < k_nTrips; ++nTrip) {
                pAsker->SendText(sQuestion);
                Expect(*pAsker);
            }
        },
        [&] {
            std::array<char, 100> payload{};
            for (int nTrip = 0; nTrip < k_nTrips; ++nTrip) {
                send(nBare, payload.data(), payload.size(), MSG_NOSIGNAL);
                recv(nBare, payload.data(), payload.size(), MSG_WAITALL);
            }
        },
        k_nTrips);
    close(nBare);
    question["message"]["type"] = "stop";
    pAsker->SendText(MailboxRequest("mailbox_send", question));
    answerer.join();
    return measurement;
}

/// Opens thousands of WebSockets, hundreds of requests that never end and thousands of
/// connections that say nothing to the port of its argument, says "held" and holds them until its
/// input ends.
constexpr std::string_view k_svCrowd = R"(
import resource, socket, sys
port = int(sys.argv[1])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8000), hard))
host = f'Host: 127.0.0.1:{port}\r\n'
handshake = ('GET /mailbox HTTP/1.1\r\n' + host + 'Upgrade: websocket\r\nConnection: Upgrade\r\n'
             'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n')
held = []
for count, text in ((5000, handshake), (300, 'GET /index.html HTTP/1.1\r\n' + host), (2000, '')):
    for _ in range(count):
        connection = socket.socket()
        connection.settimeout(5)
        try:
            connection.connect(('127.0.0.1', port))
            connection.sendall(text.encode())
        except OSError:
            pass
        held.append(connection)
print('held', flush=True)
sys.stdin.read()
)";

/// The slowest of a few requests of a page's file while another process holds a crowd of
/// connections to the web interface: how long a person's page may wait while a program misbehaves.
BENCH_FIGURE(web_request_beside_a_crowd_ms, 1000) {
    const CWebServer server(folders);
    CChildProcess crowd = StartProgram(
        {"/usr/bin/python3", "-c", std::string(k_svCrowd), std::to_string(server.Port())});
    if (!crowd.WaitForLine("held", std::chrono::minutes(2)))
        throw std::runtime_error("The crowd did not gather");
    const std::string sRequest = GetRequest(server.Port(), "/index.html");
    std::vector<double> times;
    for (int nRequest = 0; nRequest < 20; ++nRequest) {
        const auto start = std::chrono::steady_clock::now();
        FetchOnce(server.Port(), sRequest);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    return {.flMeasured = bench::Percentile(times, 1),
            .pchUnit = "ms",
            .details = {{"web_request_beside_a_crowd_median_ms", bench::Percentile(times, 0.5)}}};
}

} // namespace
