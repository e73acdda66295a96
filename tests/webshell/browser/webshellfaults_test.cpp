#include "webhelperprocess.h"

#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

class WebHelperFaults : public support::WebHelperSystem {};

Json::Value ShowWindow(const std::string& sName) {
    Json::Value message;
    message["type"] = "show_window";
    message["overlay_name"] = sName;
    return message;
}

// Ten restarts, then a refusal; and the view that is not restarted leaves no row behind.
TEST_F(WebHelperFaults, ACrashingViewRestartsTenTimesThenIsGone) {
    support::CChildProcess webShell = StartRunningWebShell();
    AddWindowView("crashview");
    SendToWebShell(ShowWindow("crashview"));
    ASSERT_TRUE(WaitForRow("crashview"));

    std::set<uint32_t> killed;
    const auto refused = [&] {
        return CountInWebShellLog("Refusing to restart browser crashview because it's crashed "
                                  "too many times") > 0;
    };
    ASSERT_TRUE(support::WaitFor(
        [&] {
            for (const uint32_t unProcess : GetRunningWebProcesses(webShell.Id())) {
                if (killed.insert(unProcess).second)
                    kill(static_cast<pid_t>(unProcess), SIGKILL);
            }
            return refused();
        },
        support::k_patience * 3));
    EXPECT_EQ(CountInWebShellLog("Restarting browser crashview..."), 10u);
    EXPECT_TRUE(WaitForRow("crashview", false));
    EXPECT_FALSE(webShell.HasExited());
    EXPECT_EQ(QuitWebShell(webShell), 0);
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

} // namespace
