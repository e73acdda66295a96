#include "webhelperprocess.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

using namespace vr;

/// A web server on another loopback port: it answers every request with a page titled
/// "foreign", and counts them. The browser may open a connection ahead and send nothing on it.
class CForeignServer {
public:
    CForeignServer()
        : m_nListener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)),
          m_nStop(eventfd(0, EFD_CLOEXEC)) {
        sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
        socklen_t unLength = sizeof(address);
        const bool bListening =
            bind(m_nListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_nListener, 8) == 0 &&
            getsockname(m_nListener, reinterpret_cast<sockaddr*>(&address), &unLength) == 0;
        EXPECT_TRUE(bListening);
        m_unPort = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CForeignServer() {
        const uint64_t ulOne = 1;
        static_cast<void>(write(m_nStop, &ulOne, sizeof(ulOne)));
        m_thread.join();
        close(m_nStop);
        close(m_nListener);
    }
    CForeignServer(const CForeignServer&) = delete;
    CForeignServer& operator=(const CForeignServer&) = delete;

    std::string Address() const { return "http://127.0.0.1:" + std::to_string(m_unPort) + "/"; }
    size_t RequestCount() const { return m_unRequests; }

private:
    /// Whether the socket can be read before the server is told to stop.
    bool WaitToRead(int nSocket) const {
        pollfd fds[] = {{.fd = nSocket, .events = POLLIN}, {.fd = m_nStop, .events = POLLIN}};
        return poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
    }

    void Serve() {
        static constexpr std::string_view k_svPage = "<!doctype html><title>foreign</title>";
        const std::string sResponse = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                                      "Connection: close\r\nContent-Length: " +
                                      std::to_string(k_svPage.size()) + "\r\n\r\n" +
                                      std::string(k_svPage);
        while (WaitToRead(m_nListener)) {
            const int nClient = accept4(m_nListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (nClient < 0)
                continue;
            std::string sRequest;
            char rchBuffer[1024];
            for (ssize_t nRead; sRequest.find("\r\n\r\n") == std::string::npos &&
                                WaitToRead(nClient) &&
                                (nRead = read(nClient, rchBuffer, sizeof(rchBuffer))) > 0;)
                sRequest.append(rchBuffer, static_cast<size_t>(nRead));
            if (!sRequest.empty()) {
                ++m_unRequests;
                static_cast<void>(send(nClient, sResponse.data(), sResponse.size(), MSG_NOSIGNAL));
            }
            close(nClient);
        }
    }

    int m_nListener;
    int m_nStop;
    uint16_t m_unPort = 0;
    std::atomic<size_t> m_unRequests = 0;
    std::thread m_thread;
};

/// Has the web interface serve the folder while the parent keeps it.
CHILD_PROCESS(ServeTestPages) {
    return support::ServeWebRootUntilParentEnds(arguments.at(0));
}

/// The web helper, with this test's pages on the web interface, each at "/NAME/index.html".
class WebHelperFaults : public support::WebHelperSystem {
protected:
    void AddPage(const std::string& sPath, const std::string& sHtml) {
        support::WriteFile(TempPath("pages/" + sPath), sHtml);
    }

    void ServePages() {
        m_pages.emplace(support::StartChild("ServeTestPages", {TempPath("pages")}));
        ASSERT_EQ(m_pages->ReadLine(), "served");
        m_webShell.emplace(StartRunningWebShell());
        m_pOverlay = static_cast<IVROverlay*>(VR_GetGenericInterface(IVROverlay_Version, nullptr));
        ASSERT_NE(m_pOverlay, nullptr);
    }

    void TearDown() override {
        if (m_webShell) {
            EXPECT_EQ(QuitWebShell(*m_webShell), 0);
        }
        WebHelperSystem::TearDown();
    }

    /// An overlay view of the page "/NAME/index.html", square, with those parameters.
    void AddOverlayView(const std::string& sName, const Json::Value& parameters = {}) {
        Json::Value message =
            OverlayViewMessage(sName, "/" + sName + "/index.html", k_nViewSide, k_nViewSide);
        Json::Value& entry = message["overlays"][sName];
        entry["preload"] = true;
        if (!parameters.isNull())
            entry["parameters"] = parameters;
        SendToWebShell(message);
    }

    VROverlayHandle_t FindViewOverlay(const std::string& sName) const {
        VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
        m_pOverlay->FindOverlay(("system.webshell." + sName).c_str(), &ulOverlay);
        return ulOverlay;
    }

    [[nodiscard]] bool WaitForTitle(const std::string& sName, const std::string& sTitle) const {
        return support::WaitFor([&] {
            const auto row = FindRow(sName);
            return row && StringFromBuffer(row->rchTitle) == sTitle;
        });
    }

    /// A left click in the middle of the view's overlay, as the laser mouse sends it.
    void ClickMiddle(VROverlayHandle_t ulOverlay) {
        constexpr float k_flMiddle = k_nViewSide / 2.0f;
        for (const EVREventType eType :
             {VREvent_MouseMove, VREvent_MouseButtonDown, VREvent_MouseButtonUp}) {
            VREventRecord_t event{.eType = eType, .ulOverlay = ulOverlay};
            event.data.mouse = {k_flMiddle, k_flMiddle, VRMouseButton_Left, 0};
            Server().PostEvent(event);
        }
    }

    /// The top left pixel of what the overlay shows now, as RGBA; nothing without a picture.
    std::optional<uint32_t> ReadOverlayCorner(VROverlayHandle_t ulOverlay) const {
        std::vector<uint32_t> pixels(size_t{k_nViewSide} * k_nViewSide);
        uint32_t unWidth = 0;
        uint32_t unHeight = 0;
        if (m_pOverlay->GetOverlayImageData(ulOverlay, pixels.data(),
                                            static_cast<uint32_t>(pixels.size() * 4), &unWidth,
                                            &unHeight) != VROverlayError_None)
            return std::nullopt;
        return pixels[0];
    }

    /// Waits until the overlay's picture has changed that often since the call.
    [[nodiscard]] bool WaitForOverlayChanges(VROverlayHandle_t ulOverlay, uint32_t unChanges) {
        std::optional<uint32_t> last = ReadOverlayCorner(ulOverlay);
        uint32_t unSeen = 0;
        return support::WaitFor([&] {
            const std::optional<uint32_t> now = ReadOverlayCorner(ulOverlay);
            unSeen += now && now != last;
            last = now;
            return unSeen >= unChanges;
        });
    }

    static constexpr int32_t k_nViewSide = 64;

    std::optional<support::CChildProcess> m_pages;
    std::optional<support::CChildProcess> m_webShell;
    IVROverlay* m_pOverlay = nullptr;
};

Json::Value ShowWindow(const std::string& sName) {
    Json::Value message;
    message["type"] = "show_window";
    message["overlay_name"] = sName;
    return message;
}

// Ten restarts, then a refusal; and the view that is not restarted leaves no row behind. Its web
// process is killed from outside, or its page crashes it through the bridge.
TEST_F(WebHelperFaults, ACrashingViewRestartsTenTimesThenIsGone) {
    AddPage("crashpage/index.html", R"(<!doctype html><title>crashing</title><script>
        window.addEventListener("load", () => ZAZAVO.CrashRenderer());
        </script>)");
    ServePages();
    for (const bool bPageCrashes : {false, true}) {
        const std::string sView = bPageCrashes ? "crashpage" : "crashview";
        SCOPED_TRACE(sView);
        AddWindowView(sView);
        SendToWebShell(ShowWindow(sView));
        std::set<uint32_t> killed;
        const auto refused = [&] {
            return CountInWebShellLog("Refusing to restart browser " + sView +
                                      " because it's crashed too many times") > 0;
        };
        ASSERT_TRUE(support::WaitFor(
            [&] {
                for (const uint32_t unProcess : GetRunningWebProcesses(m_webShell->Id())) {
                    if (!bPageCrashes && killed.insert(unProcess).second)
                        kill(static_cast<pid_t>(unProcess), SIGKILL);
                }
                return refused();
            },
            support::k_patience * 3));
        EXPECT_EQ(CountInWebShellLog("Restarting browser " + sView + "..."), 10u);
        EXPECT_TRUE(WaitForRow(sView, false));
        EXPECT_FALSE(m_webShell->HasExited());
    }
}

// A second entry under the name of an open view would start a view that nobody tracks.
TEST_F(WebHelperFaults, AddingTheNameOfAnOpenViewAgainIsRefused) {
    support::CChildProcess webShell = StartRunningWebShell();
    Json::Value extra;
    extra["preload"] = true;
    AddWindowView("twiceview", extra);
    ASSERT_TRUE(WaitForRow("twiceview"));
    AddWindowView("twiceview", extra);
    ASSERT_TRUE(
        WaitForWebShellLog("Skipped overlay (twiceview) because a browser of that name is open"));
    size_t unRows = 0;
    {
        const auto pRows = m_rows.Lock();
        for (uint32_t unRow = 0; unRow < pRows->RowCount(); ++unRow)
            unRows += StringFromBuffer(pRows->rows[unRow].rchName) == "twiceview";
    }
    EXPECT_EQ(unRows, 1u);
    EXPECT_EQ(QuitWebShell(webShell), 0);
}

// Closing the developer tools once took the view's paint device with them: its overlay then
// kept its last picture for good.
TEST_F(WebHelperFaults, ClosingTheDeveloperToolsLeavesTheViewPainting) {
    AddPage("paintview/index.html", R"(<!doctype html><title>painting</title>
        <body style="margin: 0; height: 100vh"><script>
        let bRed = false;
        setInterval(() => {
            bRed = !bRed;
            document.body.style.background = bRed ? "#ff0000" : "#0000ff";
        }, 50);
        </script></body>)");
    ServePages();
    AddOverlayView("paintview");
    ASSERT_TRUE(WaitForTitle("paintview", "painting"));
    const VROverlayHandle_t ulOverlay = FindViewOverlay("paintview");
    ASSERT_TRUE(WaitForOverlayChanges(ulOverlay, 2));

    // The runtime's event names the view by its browser's id; an overlay view has no window of
    // its own, so the one that opens is the developer tools'.
    VREventRecord_t showDevTools{.eType = VREvent_ShowDevTools};
    showDevTools.data.nBrowserIndex = FindRow("paintview")->nBrowserId;
    Server().PostEvent(showDevTools);
    ASSERT_TRUE(support::WaitFor([&] {
        const auto window = GetWindowOf(m_webShell->Id());
        return window && window->bMapped;
    }));
    // A request that comes before the tools' window listens for it is lost: it is asked again.
    ASSERT_TRUE(CloseWindowOf(m_webShell->Id()));
    int nPolls = 0;
    ASSERT_TRUE(support::WaitFor([&] {
        if (++nPolls % 100 == 0)
            CloseWindowOf(m_webShell->Id());
        return !GetWindowOf(m_webShell->Id());
    }));

    EXPECT_TRUE(WaitForOverlayChanges(ulOverlay, 4));
    EXPECT_TRUE(FindRow("paintview"));
}

/// A page that goes where its parameter "go" says once it has loaded, and opens a window on
/// "popup" or follows a link to a new window on "link" when it is clicked.
constexpr char k_pchLeavingPage[] = R"(<!doctype html><title>first</title>
    <body style="margin: 0"><a id="link" target="_blank" style="display: block; height: 100vh"></a>
    <script>
    const parameters = new URLSearchParams(location.search);
    if (parameters.has("go"))
        window.addEventListener("load", () => { location.href = parameters.get("go"); });
    if (parameters.has("popup"))
        document.body.addEventListener("click", () => window.open(parameters.get("popup")));
    if (parameters.has("link"))
        document.getElementById("link").href = parameters.get("link");
    </script></body>)";

// A view's page reaches the whole system through its bridge, so the view shows the web
// interface's pages and nothing else: it once followed any link and opened any popup.
TEST_F(WebHelperFaults, AViewGoesNowhereButTheWebInterface) {
    const CForeignServer foreign;
    for (const char* pchView : {"leaving", "staying", "opening", "linking"})
        AddPage(std::string(pchView) + "/index.html", k_pchLeavingPage);
    AddPage("staying/second.html", "<!doctype html><title>second</title>");
    ServePages();

    Json::Value away;
    away["go"] = foreign.Address();
    AddOverlayView("leaving", away);
    ASSERT_TRUE(WaitForWebShellLog("Refusing to navigate browser leaving to " + foreign.Address()));
    EXPECT_TRUE(WaitForTitle("leaving", "first"));

    Json::Value within;
    within["go"] = "/staying/second.html";
    AddOverlayView("staying", within);
    EXPECT_TRUE(WaitForTitle("staying", "second"));

    // A script's window, and a link's.
    for (const char* pchView : {"opening", "linking"}) {
        SCOPED_TRACE(pchView);
        Json::Value popup;
        popup[pchView == std::string_view("opening") ? "popup" : "link"] = foreign.Address();
        AddOverlayView(pchView, popup);
        ASSERT_TRUE(WaitForTitle(pchView, "first"));
        ClickMiddle(FindViewOverlay(pchView));
        ASSERT_TRUE(WaitForWebShellLog("Refusing a new window for " + foreign.Address() +
                                       " from browser " + pchView));
        EXPECT_FALSE(GetWindowOf(m_webShell->Id()));
        EXPECT_TRUE(WaitForTitle(pchView, "first"));
    }
    EXPECT_EQ(foreign.RequestCount(), 0u);
}

// A page that closed itself once left its row and its overlay behind, for other processes to
// find, since only the application's own close cleaned up.
TEST_F(WebHelperFaults, AViewThatItsPageClosesLeavesNoRowNorOverlay) {
    AddPage("closing/index.html", R"html(<!doctype html><title>closing</title>
        <body style="margin: 0; height: 100vh" onclick="window.close()"></body>)html");
    ServePages();
    AddOverlayView("closing");
    ASSERT_TRUE(WaitForTitle("closing", "closing"));
    const VROverlayHandle_t ulOverlay = FindViewOverlay("closing");
    ASSERT_NE(ulOverlay, k_ulOverlayHandleInvalid);

    ClickMiddle(ulOverlay);
    EXPECT_TRUE(WaitForRow("closing", false));
    EXPECT_TRUE(
        support::WaitFor([&] { return FindViewOverlay("closing") == k_ulOverlayHandleInvalid; }));
    // It stays closed, and may be opened again.
    AddOverlayView("closing");
    EXPECT_TRUE(WaitForTitle("closing", "closing"));
}

} // namespace
