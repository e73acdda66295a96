// One process that opens thousands of WebSockets, holds hundreds of requests that never end and
// thousands of connections that say nothing takes no more than its share of the web interface:
// another process of the same user, and the web helper, are still answered.

#include "os/clock.h"
#include "support/waitfor.h"
#include "trackhub/webinterface/websystem.h"

#include <gmock/gmock.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using support::WebSystem;

constexpr size_t k_unWebSockets = 5000;
constexpr size_t k_unSlowClients = 300;
constexpr size_t k_unIdleConnections = 2000;
/// Descriptors that the test needs besides the crowd.
constexpr rlim_t k_unSpareDescriptors = 512;

/// Gets the path as often as asked, as a program of the same user would, and prints each status
/// with the milliseconds that the answer took.
CHILD_PROCESS(AskAgainAndAgain) {
    const auto unPort = static_cast<uint16_t>(std::stoul(arguments.at(0)));
    const int nTimes = std::stoi(arguments.at(2));
    std::map<std::string, std::string> headers;
    if (arguments.size() > 3)
        headers["x-lumetra-secret"] = arguments[3];
    for (int nTime = 0; nTime < nTimes; ++nTime) {
        const auto start = std::chrono::steady_clock::now();
        const support::HttpResponse_t response =
            support::SendHttpRequest(unPort, {.sPath = arguments.at(1), .headers = headers});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        support::TellParent(
            std::to_string(response.nStatus) + " " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
    }
    return 0;
}

/// Connections of this process that it opens all at once and holds.
class CCrowd {
public:
    ~CCrowd() {
        for (const int nSocket : m_sockets)
            close(nSocket);
    }

    /// Opens each connection and sends it the text; false when that could not be done.
    bool Open(uint16_t unPort, size_t unCount, const std::string& sText) {
        const sockaddr_in address{.sin_family = AF_INET,
                                  .sin_port = htons(unPort),
                                  .sin_addr = {.s_addr = htonl(INADDR_LOOPBACK)}};
        std::vector<pollfd> pending;
        for (size_t unOpened = 0; unOpened < unCount; ++unOpened) {
            const int nSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (nSocket < 0)
                return false;
            m_sockets.push_back(nSocket);
            if (connect(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
                    0 &&
                errno != EINPROGRESS)
                return false;
            pending.push_back({.fd = nSocket, .events = POLLOUT});
        }
        // The server may answer one before its text is sent: that one is refused already.
        const os::CDeadline deadline(support::k_patience);
        while (!pending.empty() && !deadline.HasPassed()) {
            if (poll(pending.data(), pending.size(), 100) < 0)
                return false;
            std::erase_if(pending, [&](const pollfd& entry) {
                if (entry.revents == 0)
                    return false;
                send(entry.fd, sText.data(), sText.size(), MSG_NOSIGNAL);
                return true;
            });
        }
        return pending.empty();
    }

private:
    std::vector<int> m_sockets;
};

class WebLiveness : public WebSystem {
protected:
    void SetUp() override {
        rlimit limit;
        getrlimit(RLIMIT_NOFILE, &limit);
        const rlim_t unNeeded =
            k_unWebSockets + k_unSlowClients + k_unIdleConnections + k_unSpareDescriptors;
        if (limit.rlim_max < unNeeded)
            GTEST_SKIP() << "The limit on open files is " << limit.rlim_max << ", below "
                         << unNeeded;
        m_savedLimit = limit;
        limit.rlim_cur = std::max(limit.rlim_cur, unNeeded);
        setrlimit(RLIMIT_NOFILE, &limit);
        WebSystem::SetUp();
    }

    void TearDown() override {
        WebSystem::TearDown();
        if (m_savedLimit)
            setrlimit(RLIMIT_NOFILE, &*m_savedLimit);
    }

    /// Each answer's status, after another process asked for the path that often.
    std::vector<int> AskFromAnotherProcess(const std::string& sPath, int nTimes,
                                           const std::string& sSecret = {}) {
        support::Arguments arguments{std::to_string(Port()), sPath, std::to_string(nTimes)};
        if (!sSecret.empty())
            arguments.push_back(sSecret);
        support::CChildProcess asker = support::StartChild("AskAgainAndAgain", arguments);
        std::vector<int> statuses;
        while (const auto sLine = asker.ReadLine()) {
            std::cout << "Answered " << sPath << ": " << *sLine << " ms\n";
            statuses.push_back(std::stoi(*sLine));
        }
        return statuses;
    }

    std::optional<rlimit> m_savedLimit;
};

TEST_F(WebLiveness, AnotherProcessIsAnsweredWhileOneHoldsThousandsOfConnections) {
    const std::string sHost = "Host: " + Host() + "\r\n";
    CCrowd webSockets;
    ASSERT_TRUE(webSockets.Open(Port(), k_unWebSockets,
                                "GET /mailbox HTTP/1.1\r\n" + sHost +
                                    "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n"));
    // Requests whose end never comes.
    CCrowd slowClients;
    ASSERT_TRUE(slowClients.Open(Port(), k_unSlowClients, "GET /index.html HTTP/1.1\r\n" + sHost));
    // Connections that never say anything.
    CCrowd idle;
    ASSERT_TRUE(idle.Open(Port(), k_unIdleConnections, ""));
    EXPECT_TRUE(WaitForServerLog("its process"));

    const std::string sSecret = Secret();
    EXPECT_THAT(AskFromAnotherProcess("/index.html", 10), testing::Each(200));
    EXPECT_THAT(AskFromAnotherProcess("/api/applications", 10), testing::Each(200));
    EXPECT_THAT(AskFromAnotherProcess("/dashboard/index.html", 10, sSecret), testing::Each(200));

    // Thousands of refusals give a few lines: the first of each kind, then a count now and then.
    const std::string sLog = support::ReadFile(LogPath("trackhub.txt"));
    size_t unRefusals = 0;
    for (size_t unAt = sLog.find("[Web] Refused"); unAt != std::string::npos;
         unAt = sLog.find("[Web] Refused", unAt + 1))
        ++unRefusals;
    EXPECT_LT(unRefusals, 20u) << sLog.substr(0, 4096);
}

} // namespace
