// Another user's program holds the web interface's port, before our system starts, so that our
// server cannot listen there, or after our server has gone. Nothing of ours loads that program's
// pages or sends it a request: the web helper shows its own page saying why, a page that it loaded
// from our server asks the stranger nothing, and a desktop link to the web interface fails.

#include "support/stranger.h"
#include "support/waitfor.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"
#include "webshell/browser/webhelperprocess.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

using support::CChildProcess;

/// A user of the machine who is not us, and their program that holds the web interface's port.
class StrangerOnWebPort : public support::WebHelperSystem {
protected:
    void SetUp() override {
        std::string sWhyNot;
        m_stranger = support::CStranger::Make(sWhyNot);
        if (!m_stranger)
            GTEST_SKIP() << sWhyNot;
    }

    void TearDown() override {
        if (m_webShell) {
            EXPECT_EQ(QuitWebShell(*m_webShell), 0);
        }
        if (m_stranger)
            WebHelperSystem::TearDown();
        // The stranger's program ends with its input; a user that still runs one is not removed.
        if (m_holder) {
            m_holder->CloseInput();
            m_holder->Wait();
        }
    }

    void TakePort() {
        m_holder.emplace(m_stranger->HoldPort(WebPort()));
        ASSERT_FALSE(HasFailure());
    }

    /// What the stranger's program was asked, once it has ended: its lines but the first.
    std::string HolderRequests() {
        m_holder->CloseInput();
        std::string sOutput = m_holder->ReadAll();
        EXPECT_EQ(m_holder->Wait(), 0) << sOutput;
        return sOutput;
    }

    std::optional<support::CStranger> m_stranger;
    std::optional<CChildProcess> m_holder;
    std::optional<CChildProcess> m_webShell;
};

class StrangerHoldsWebPort : public StrangerOnWebPort {
protected:
    void SetUp() override {
        StrangerOnWebPort::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(TakePort());
        WebHelperSystem::SetUp();
        ASSERT_TRUE(WaitForServerLog("The web interface cannot listen"));
    }
};

class StrangerTakesWebPort : public StrangerOnWebPort {
protected:
    void SetUp() override {
        StrangerOnWebPort::SetUp();
        if (!IsSkipped())
            WebHelperSystem::SetUp();
    }
};

TEST_F(StrangerHoldsWebPort, TheWebHelperShowsItsOwnRefusalAndAsksTheStrangerNothing) {
    m_webShell.emplace(StartRunningWebShell());
    SendToWebShell(OverlayViewMessage("portview", "/lumetra/index.html", 320, 240));
    ASSERT_TRUE(WaitForRow("portview"));
    ASSERT_TRUE(WaitForWebShellLog("another user"));
    ASSERT_TRUE(support::WaitFor([&] {
        const auto row = FindRow("portview");
        return row && StringFromBuffer(row->rchTitle) == "Web interface refused";
    }));
    EXPECT_EQ(HolderRequests(), "");
}

TEST_F(StrangerHoldsWebPort, ADesktopLinkToTheWebInterfaceFailsAndOpensNothing) {
    // The desktop's opener only notes what it was asked to open.
    support::WriteFile(TempPath("bin/xdg-open"),
                       "#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$0.opened\"\n");
    chmod(TempPath("bin/xdg-open").c_str(), 0700);
    SetVariable("PATH", TempPath("bin") + ":" + GetEnvironmentVariableAsString("PATH"));

    CChildProcess link(
        {.arguments = {support::RuntimePath("bin/linux64/uriproxy"), "lumetra://webui/"}});
    EXPECT_EQ(link.Wait(), 255);
    EXPECT_EQ(support::ReadFile(TempPath("bin/xdg-open.opened")), "");
    EXPECT_EQ(HolderRequests(), "");
}

TEST_F(StrangerTakesWebPort, APageLoadedFromOurServerAsksTheStrangerNothingAfterIt) {
    m_webShell.emplace(StartRunningWebShell());
    // The console opens its WebSocket again each second while it is closed.
    SendToWebShell(OverlayViewMessage("consoleview", "/console/index.html", 320, 240));
    ASSERT_TRUE(support::WaitFor([&] {
        const auto row = FindRow("consoleview");
        return row && StringFromBuffer(row->rchTitle) == "Console";
    }));

    // A browser process that is held up, as under a debugger, ends with the server only once it
    // runs again; its web process meanwhile runs the page on.
    m_webShell->Signal(os::ESignal::Stop);
    KillServer();
    ASSERT_NO_FATAL_FAILURE(TakePort());
    const bool bRefused = WaitForLog("webshell_consoleview.txt", "another user");
    m_webShell->Signal(os::ESignal::Continue);
    EXPECT_TRUE(bRefused);
    EXPECT_EQ(m_webShell->Wait(), 0);
    m_webShell.reset();
    EXPECT_EQ(HolderRequests(), "");
}

} // namespace
