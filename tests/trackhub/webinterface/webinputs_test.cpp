// Requests that come too slowly or name what cannot be stored: each is refused with its line, holds
// no worker past its time, and changes nothing.
#include "quarn_api64/weblink/loopback.h"
#include "support/waitfor.h"
#include "vrcore/json.h"
#include "websystem.h"

#include <gmock/gmock.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using support::WebSystem;

/// A connection that sends its request a byte at a time, one each tick, until the server answers.
struct SlowPeer_t {
    const char* pchWhat;
    std::string sWhole;  ///< Sent at once.
    std::string sDrip;   ///< Then a byte each tick.
    bool bAnswer = true; ///< Whether an answer comes before the end, or the end alone.
    int nSocket = -1;
    size_t unDripped = 0;
    std::string sReceived;
    bool bEnded = false;
    std::chrono::steady_clock::duration ended{};
};

TEST_F(WebSystem, ARequestWhoseHeadersOrBodyDripInEndsAtItsTimeHoweverSlowlyTheyCome) {
    const std::string sHeaders =
        "POST /api/settings HTTP/1.1\r\nHost: " + Host() +
        "\r\nContent-Type: application/json\r\nContent-Length: 200\r\n\r\n";
    std::vector<SlowPeer_t> peers = {
        {.pchWhat = "a dripping body", .sWhole = sHeaders, .sDrip = std::string(200, ' ')},
        {.pchWhat = "a body that stops short", .sWhole = sHeaders + R"({"section": )"},
        {.pchWhat = "dripping headers",
         .sDrip = sHeaders.substr(0, sHeaders.find("Content-Type")) + std::string(200, 'x'),
         .bAnswer = false},
    };
    for (SlowPeer_t& peer : peers) {
        peer.nSocket = ConnectLoopback(Port());
        ASSERT_GE(peer.nSocket, 0) << peer.pchWhat;
        ASSERT_EQ(send(peer.nSocket, peer.sWhole.data(), peer.sWhole.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(peer.sWhole.size()));
    }
    // A byte every quarter second: the server's time for each read starts again with each.
    const auto start = std::chrono::steady_clock::now();
    const auto giveUp = start + 20s;
    const auto AllEnded = [&] {
        return std::ranges::all_of(peers, [](const SlowPeer_t& peer) { return peer.bEnded; });
    };
    while (!AllEnded() && std::chrono::steady_clock::now() < giveUp) {
        std::vector<pollfd> waits;
        for (SlowPeer_t& peer : peers) {
            if (peer.bEnded)
                continue;
            if (peer.unDripped < peer.sDrip.size())
                send(peer.nSocket, &peer.sDrip[peer.unDripped++], 1, MSG_NOSIGNAL);
            waits.push_back({.fd = peer.nSocket, .events = POLLIN});
        }
        // The pace of the drip; what the server sends meanwhile is read at once.
        poll(waits.data(), waits.size(), 250);
        for (SlowPeer_t& peer : peers) {
            char buffer[4096];
            const ssize_t nRead =
                peer.bEnded ? 1 : recv(peer.nSocket, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (nRead > 0 && !peer.bEnded)
                peer.sReceived.append(buffer, static_cast<size_t>(nRead));
            if (!peer.bEnded && (nRead == 0 || (nRead < 0 && errno != EAGAIN))) {
                peer.bEnded = true;
                peer.ended = std::chrono::steady_clock::now() - start;
            }
        }
    }
    for (const SlowPeer_t& peer : peers) {
        close(peer.nSocket);
        ASSERT_TRUE(peer.bEnded) << peer.pchWhat << " is still open";
        // 5 s, and the server's own limit for one read would have made it twice that.
        EXPECT_LT(peer.ended, 9s) << peer.pchWhat;
        if (peer.bAnswer)
            EXPECT_THAT(peer.sReceived, testing::StartsWith("HTTP/1.1 408")) << peer.pchWhat;
        else
            EXPECT_THAT(peer.sReceived, testing::Not(testing::HasSubstr("HTTP/1.1 200")));
    }
    EXPECT_TRUE(WaitForServerLog("Refused POST /api/settings: the body was not whole in time"));
    EXPECT_TRUE(WaitForServerLog("Refused a request that cannot be read: 400"));
    // Its workers are free again.
    EXPECT_EQ(Get("/api/applications").nStatus, 200);
}

TEST_F(WebSystem, ANameWithAControlCharacterIsRefusedWithALineAndNothingIsSaved) {
    const auto Post = [this](const Json::Value& body) {
        return support::SendHttpRequest(
            Port(),
            {.sMethod = "POST", .sPath = "/api/settings", .sBody = Json_ToStyledString(body)});
    };
    const auto Write = [](const std::string& sSection, const std::string& sKey) {
        Json::Value body;
        body["section"] = sSection;
        body["key"] = sKey;
        body["value"] = true;
        return body;
    };
    const struct {
        Json::Value body;
        const char* pchLine;
    } writes[] = {
        {Write("power", std::string("stan\0dby", 8)), "the key holds a control character"},
        {Write("power", "stan\ndby"), "the key holds a control character"},
        {Write(std::string("pow\x7f"
                           "er"),
               "standby"),
         "the section holds a control character"},
    };
    for (const auto& write : writes) {
        const support::HttpResponse_t response = Post(write.body);
        EXPECT_EQ(response.nStatus, 400) << write.pchLine;
        EXPECT_THAT(response.sBody, testing::HasSubstr("control character"));
        EXPECT_TRUE(WaitForServerLog(std::string("Refused POST /api/settings: ") + write.pchLine));
    }
    EXPECT_EQ(Get("/api/settings?section=power&key=stan%01dby").nStatus, 400);
    EXPECT_TRUE(WaitForServerLog("Refused GET /api/settings: the query holds a control character"));

    // Once a later write is in the file, any that went before it would be too.
    EXPECT_EQ(Post(Write("webtest", "marker")).nStatus, 200);
    const std::string sFile = ConfigPath("lumetra.vrsettings");
    ASSERT_TRUE(support::WaitFor(
        [&] { return support::ReadFile(sFile).find("marker") != std::string::npos; }));
    const std::string sSaved = support::ReadFile(sFile);
    EXPECT_THAT(sSaved, testing::Not(testing::HasSubstr("\"stan")));
    EXPECT_THAT(sSaved, testing::Not(testing::HasSubstr("\"pow")));
    EXPECT_FALSE(JsonMember(GetJson("/api/settings?section=power"), "values").isMember("stan"));
}

TEST_F(WebSystem, APathWithAControlCharacterIsRefusedWithOneLineAndNothingIsServed) {
    // Each names a page or route that is there once the control character is taken out; a
    // refused path is logged as it was asked for, its escapes as they came.
    constexpr const char* k_paths[] = {
        "/console/index.html%00", "/console/%0aindex.html", "/con%1bsole/",
        "/console/index.html%7f", "/api/applications%00",
    };
    const auto Line = [](const char* pchLogged) {
        return std::string("[Web] Refused GET ") + pchLogged +
               ": the path holds a control character";
    };
    for (const char* pchPath : k_paths) {
        const support::HttpResponse_t response = Get(pchPath);
        EXPECT_EQ(response.nStatus, 400) << pchPath;
        EXPECT_THAT(response.sBody, testing::Not(testing::HasSubstr("<html"))) << pchPath;
        EXPECT_TRUE(WaitForServerLog(Line(pchPath)));
    }

    EXPECT_EQ(OpenSocket("/mailbox%00"), nullptr);
    EXPECT_TRUE(WaitForServerLog(Line("/mailbox%00")));

    // Read as no request at all: a raw control character ends the server's reading at once.
    const std::string sUnread = "[Web] Refused a request that cannot be read: 400";
    EXPECT_EQ(Get("/console/\x01index.html").nStatus, 400);
    EXPECT_TRUE(WaitForServerLog(sUnread));

    // Once a later refusal is in the log, a second line of any of them would be too.
    EXPECT_EQ(Get("/api/settings?section=power&key=%01").nStatus, 400);
    ASSERT_TRUE(WaitForServerLog("Refused GET /api/settings: the query holds a control character"));
    EXPECT_EQ(CountLogLines("trackhub.txt", sUnread), 1u);
    for (const char* pchPath : k_paths)
        EXPECT_EQ(CountLogLines("trackhub.txt", Line(pchPath)), 1u) << pchPath;
    EXPECT_EQ(CountLogLines("trackhub.txt", Line("/mailbox%00")), 1u);
    EXPECT_EQ(Get("/console/index.html").nStatus, 200);
}

} // namespace
