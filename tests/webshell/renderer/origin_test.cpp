#include "bridgepage.h"

#include "support/stranger.h"
#include "vrcommon/sharedstate/webserverstate.h"

#include <gmock/gmock.h>

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/tandril_api.h"

#include <fstream>

using namespace support;
using namespace vr;

namespace {

class BridgeFaults : public BridgePage {
protected:
    void SetUp() override { StartSystem(); }
};

// A page from any other origin, even on loopback and with a row of its own, could otherwise
// shut the machine down or start programs through the bridge.
TEST_F(BridgeFaults, OnlyTheWebInterfacesPagesGetTheBridge) {
    OpenPage("/index.html", false);
    EXPECT_EQ(Run("return typeof ZAZAVO"), "\"undefined\"");
}

// The secret once went to any server on the loopback address, so any local program could take
// it and pass for the web helper.
TEST_F(BridgeFaults, TheSecretGoesOnlyToTheWebInterfacesPort) {
    CReadOnlySharedBlock<WebServerState_t> server;
    ASSERT_TRUE(server.Init());
    const std::string sSecret = std::to_string(server.Lock()->ulSecret);
    OpenPage("/index.html");
    const std::string sFetch = "await fetch('http://127.0.0.1:" + std::to_string(OtherPort()) +
                               "/frame.html'); return 'fetched'";
    ASSERT_EQ(Run(sFetch), "\"fetched\"");

    EXPECT_THAT(SecretsSent(true),
                testing::AllOf(testing::SizeIs(testing::Ge(2u)), testing::Each(sSecret)));
    EXPECT_THAT(SecretsSent(false), testing::ElementsAre(""));
}

// A page loaded from the web interface went on sending its requests to the web interface's port
// after the server had gone, to whichever user's program then held it.
TEST_F(BridgeFaults, APageSendsNothingToAStrangerWhoTookTheWebInterfacesPort) {
    std::string sWhyNot;
    const std::optional<CStranger> stranger = CStranger::Make(sWhyNot);
    if (!stranger)
        GTEST_SKIP() << sWhyNot;
    OpenPage("/index.html");
    StopWebInterface();
    CChildProcess holder = stranger->HoldPort(WebInterfacePort());
    ASSERT_FALSE(HasFailure());

    const struct {
        const char* pchKind;
        const char* pchBody;
        const char* pchAnswer;
    } requests[] = {
        {"fetch",
         "try { await fetch('/frame.html'); return 'sent'; } "
         "catch (error) { return 'failed'; }",
         "\"failed\""},
        {"XHR",
         "return await new Promise((resolve) => { const request = new XMLHttpRequest(); "
         "request.onload = () => resolve('sent'); request.onerror = () => resolve('failed'); "
         "request.open('GET', '/frame.html'); request.send(); })",
         "\"failed\""},
        // It fails as a socket whose server is gone, so that a page tries again as it would then.
        {"WebSocket",
         "return await new Promise((resolve) => { "
         "const socket = new WebSocket(`ws://${location.host}/mailbox`); "
         "socket.onopen = () => resolve('sent'); "
         "socket.onclose = (event) => resolve(`closed ${event.code}`); })",
         "\"closed 1006\""},
    };
    for (const auto& request : requests)
        EXPECT_EQ(Run(request.pchBody), request.pchAnswer) << request.pchKind;
    holder.CloseInput();
    EXPECT_EQ(holder.ReadAll(), "");
    EXPECT_EQ(holder.Wait(), 0);
}

// A change of the overlay list's stamp alone, with no overlay created or destroyed, must reach
// the page; it was stored before it was compared, and so never did.
TEST_F(BridgeFaults, AChangedOverlayListStampAloneFiresTheOverlayList) {
    ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    ASSERT_EQ(VROverlay()->CreateOverlay("webtest.stamp", "stamp", &ulOverlay),
              VROverlayError_None);
    OpenPage("/index.html");
    ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    ASSERT_EQ(Run("window.lists = 0; "
                  "ZAZAVO.RegisterForAllOverlayInfo(() => window.lists++); return window.lists"),
              "1");
    // Let the first frames settle whatever they saw of the start.
    const std::string sSettled = Run("return window.lists");
    ASSERT_EQ(Run("window.lists = 0; return 0"), "0");
    ASSERT_EQ(VROverlay()->SetOverlayFlag(ulOverlay, VROverlayFlags_SortWithNonSceneOverlays, true),
              VROverlayError_None);
    EXPECT_EQ(RunUntil("return window.lists > 0", "true"), "true") << sSettled;
    VR_ShutdownInternal();
}

/// The starts of the frame task, in nanoseconds, in the order it ran.
std::vector<int64_t> ReadFrameStarts(const std::string& sTracePath) {
    std::vector<int64_t> starts;
    std::ifstream trace(sTracePath);
    for (std::string sLine; std::getline(trace, sLine);) {
        if (sLine.find(">[CWebShellRendererHandler::RunSingleFrame]") != std::string::npos)
            starts.push_back(std::stoll(sLine));
    }
    return starts;
}

/// Starts less than 10 ms after the one before: the period is 11 ms.
size_t CountStartsCloserThanThePeriod(const std::vector<int64_t>& starts) {
    size_t unTooClose = 0;
    for (size_t unIndex = 1; unIndex < starts.size(); ++unIndex)
        unTooClose += starts[unIndex] - starts[unIndex - 1] < 10'000'000;
    return unTooClose;
}

// Each script context used to start a frame task of its own, so that a page that reloaded a few
// times polled the runtime several times per period, for ever.
TEST_F(BridgeFaults, ReloadsKeepOneFrameTaskThatRunsEvery11Ms) {
    SetVariable("LUMETRA_TRACE_FILE", LogPath("trace"));
    OpenPage("/index.html");
    for (int nReload = 0; nReload < 4; ++nReload) {
        ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
        Run("setTimeout(() => location.reload(), 0); return 0");
        ASSERT_EQ(RunUntil("return document.readyState", "\"complete\""), "\"complete\"");
    }
    ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    const size_t unStartsBefore = ReadFrameStarts(LogPath("trace")).size();
    ASSERT_TRUE(
        WaitFor([&] { return ReadFrameStarts(LogPath("trace")).size() > unStartsBefore + 40; }));

    // The next run is posted when a run ends, so no two starts are closer than the period.
    const std::vector<int64_t> starts = ReadFrameStarts(LogPath("trace"));
    EXPECT_EQ(CountStartsCloserThanThePeriod(starts), 0u) << starts.size() << " runs";
}

// Idle, the frame task rests; the headset's next change must still reach the page's callback at
// once, and no frame must come sooner after another than the period.
TEST_F(BridgeFaults, AfterAnIdleStretchTheNextEventStillReachesThePage) {
    SetVariable("LUMETRA_TRACE_FILE", LogPath("trace"));
    OpenPage("/index.html");
    ASSERT_EQ(RunUntil("return typeof ZAZAVO.TestPromise", "\"function\""), "\"function\"");
    ASSERT_EQ(Run("window.ipds = []; ZAZAVO.RegisterForIPDEvents(m => window.ipds.push(m)); "
                  "return window.ipds.length"),
              "0");
    // Resting: two frames a fifth of a second apart, where a busy task leaves 11 ms.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int64_t> starts = ReadFrameStarts(LogPath("trace"));
        return starts.size() >= 2 && starts.back() - starts[starts.size() - 2] > 200'000'000;
    }));
    ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd, "ipd 0.07"), "ok");
    EXPECT_EQ(RunUntil("return window.ipds.map(m => m.toFixed(3)).join()", "\"0.070\""),
              "\"0.070\"");

    const std::vector<int64_t> starts = ReadFrameStarts(LogPath("trace"));
    EXPECT_EQ(CountStartsCloserThanThePeriod(starts), 0u) << starts.size() << " runs";
}

} // namespace
