// The quit after a streamed headset went away, on a clock of the test's own.

#include "tethra/driver_tethra/session/trlconnectionquitrule.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

namespace {

// Takes one rule through updates at times the test picks and keeps what it did: quits asked for,
// state changes and log lines.
struct QuitRun_t {
    support::CLogCapture log;
    TRLConnectionQuitRule rule;
    int nQuits = 0;
    std::vector<bool> states;

    // Context and actions are built anew in each call, so whatever carries over from one update to
    // the next is held by the rule.
    void At(double dNow, bool bActive, std::optional<std::string> sSceneApp, int32_t nTimeout = 5,
            bool bStreaming = true) {
        TRLConnectionQuitRule::Context_t context;
        context.bConnectionActive = bActive;
        context.bStreamingLaunch = bStreaming;
        context.nShutdownTimeout = nTimeout;
        context.readSceneApplicationKey = [sSceneApp] { return sSceneApp; };
        TRLConnectionQuitRule::Actions_t actions;
        actions.onStateChange = [this](bool bState) { states.push_back(bState); };
        actions.requestQuit = [this] { ++nQuits; };
        rule.Update(dNow, context, actions);
    }
    size_t Count(std::string_view svText) const {
        const std::string sLog = log.Text();
        size_t unCount = 0;
        for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
             unAt = sLog.find(svText, unAt + 1))
            ++unCount;
        return unCount;
    }
};

// No application, or one of the three listed tool and desktop keys, lets the quit go ahead; the
// user's game holds it up.
TEST(ConnectionQuitRule, QuitsAfterTheTimeoutUnlessAUsersSceneApplicationRuns) {
    const struct {
        std::optional<std::string> sSceneApp;
        int nQuits;
    } k_cases[] = {
        {std::nullopt, 1},
        {"tandril.tool.lumetra_environments", 1},
        {"tandril.tool.lumetra_media_player", 1},
        {"kestrum.quarn.desktopgame.42", 1},
        {"game.of.the.user", 0},
    };
    for (const auto& c : k_cases) {
        SCOPED_TRACE(c.sSceneApp.value_or("none"));
        QuitRun_t run;
        run.At(10, true, c.sSceneApp);
        // Steps of 0.25 are exact in binary, so the last one is 14.75, just short of five seconds
        // after the active update at 10.
        for (double dNow = 11; dNow < 15; dNow += 0.25)
            run.At(dNow, false, c.sSceneApp);
        EXPECT_EQ(run.nQuits, 0) << "before the timeout";
        // Two updates at or past the timeout must give one quit or one log line, not two.
        run.At(15, false, c.sSceneApp);
        run.At(16, false, c.sSceneApp);
        EXPECT_EQ(run.nQuits, c.nQuits);
        EXPECT_EQ(run.Count("Waiting to quit"), c.nQuits ? 0u : 1u);
        // Only changes are reported: the 18 inactive updates add a single false.
        EXPECT_EQ(run.states, (std::vector<bool>{true, false}));
    }
}

// Time runs from the last active update: 7 is six seconds after 1, so waiting is logged at once.
// The update at 8 adds no line, 9 starts over and 15 logs again.
TEST(ConnectionQuitRule, WaitsAgainOnlyAfterTheConnectionCameBack) {
    QuitRun_t run;
    run.At(1, true, "game.of.the.user");
    run.At(7, false, "game.of.the.user");
    run.At(8, false, "game.of.the.user");
    run.At(9, true, "game.of.the.user");
    run.At(15, false, "game.of.the.user");
    EXPECT_EQ(run.Count("Waiting to quit for scene app game.of.the.user"), 2u);
    EXPECT_EQ(run.nQuits, 0);
}

TEST(ConnectionQuitRule, NeverQuitsWithoutATimeoutOrAStreamingLaunch) {
    for (const auto& [nTimeout, bStreaming] : {std::pair{0, true}, std::pair{5, false}}) {
        QuitRun_t run;
        run.At(1, true, std::nullopt, nTimeout, bStreaming);
        // 99 seconds without a connection: a timeout of 0 means no quit, not an immediate one.
        run.At(100, false, std::nullopt, nTimeout, bStreaming);
        EXPECT_EQ(run.nQuits, 0);
    }
}

} // namespace
