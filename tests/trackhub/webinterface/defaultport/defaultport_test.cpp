#include "support/system/recordinghttpserver.h"
#include "support/system/runningsystem.h"
#include "vrcommon/sharedstate/webserverstate.h"

#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// Moves this process, and so the system that it starts, into a network of its own with only
/// its loopback, where no server of another test holds the web interface's port. Where the
/// machine does not allow it, the CTest resource "web_port_27062" keeps these tests apart, but
/// a server that another test starts without a port of its own may still hold it.
bool EnterNetworkOfOwn() {
    if (unshare(CLONE_NEWNET) != 0)
        return false;
    const int nSocket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool bUp = nSocket >= 0 && ioctl(nSocket, SIOCGIFFLAGS, &request) == 0 &&
                     (request.ifr_flags |= IFF_UP, ioctl(nSocket, SIOCSIFFLAGS, &request) == 0);
    if (nSocket >= 0)
        close(nSocket);
    return bUp;
}

/// The web interface on its own port, asked as a person asks with curl.
class DefaultWebPort : public support::StoppedSystem {
protected:
    void SetUp() override {
        if (!EnterNetworkOfOwn())
            std::fprintf(stderr, "No network of its own: %s\n", std::strerror(errno));
        SetSetting("lumetra", "webInterfacePort", 0);
        StartSystem();
    }

    static int Curl(const std::string& sArguments,
                    const std::string& sUrl = "http://127.0.0.1:27062/index.html") {
        const std::string sCommand =
            "curl -s -o /dev/null -w '%{http_code}' " + sArguments + " " + sUrl;
        FILE* pOutput = popen(sCommand.c_str(), "r");
        if (!pOutput)
            return 0;
        char status[16] = {};
        const size_t unRead = fread(status, 1, sizeof(status) - 1, pOutput);
        pclose(pOutput);
        return unRead ? std::atoi(status) : 0;
    }

    std::string Secret() const {
        CReadOnlySharedBlock<WebServerState_t> state;
        return state.Init() ? std::to_string(state.Lock()->ulSecret) : std::string();
    }
};

TEST_F(DefaultWebPort, CurlIsServedOnlyWithTheRightHeaders) {
    ASSERT_TRUE(WaitForServerLog("The web interface listens on http://127.0.0.1:27062"));
    const std::pair<std::string, int> cases[] = {
        {"", 200},
        {"-H 'x-lumetra-secret: " + Secret() + "'", 200},
        {"-H 'x-lumetra-secret: 12345'", 403},
        {"-H 'Host: evil.example'", 403},
        {"-H 'Origin: http://evil.example'", 403},
    };
    for (const auto& [sArguments, nStatus] : cases)
        EXPECT_EQ(Curl(sArguments), nStatus) << sArguments;
}

TEST_F(DefaultWebPort, APageOfAnotherLoopbackPortIsRefused) {
    const support::CRecordingHttpServer other("<html></html>");
    EXPECT_EQ(Curl("", other.Origin() + "/page.html"), 200);
    ASSERT_EQ(other.GetRequests().size(), 1u);
    EXPECT_EQ(other.GetRequests()[0].sPath, "/page.html");
    EXPECT_EQ(Curl("-H 'Origin: " + other.Origin() + "'"), 403);
    EXPECT_TRUE(
        WaitForServerLog("Refused GET /index.html: the Origin is not a page of this server"));
}

} // namespace
