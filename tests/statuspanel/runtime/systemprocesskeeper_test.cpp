#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/systemprocesskeeper.h"
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "vrcore/process.h"
#include "vrcore/singleinstancelock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace support;

/// Holds the web helper's name of the system, as a running web helper does, until it is killed.
CHILD_PROCESS(WebHelperStandIn) {
    const CSingleInstanceLock lock(k_pchWebHelperInstanceName);
    TellParent(lock.IsOnlyInstance() ? "holding" : "refused");
    HearParent();
    return 0;
}

class SystemProcessKeeper : public StatusPanelSystem {
protected:
    SystemProcessKeeper() { Application(); }

    /// As the status app's start-up starts the web helper: it holds its name and connects.
    bool StartWebHelper() {
        ++m_nStarts;
        m_webHelper.emplace(StartChild("WebHelperStandIn"));
        EXPECT_TRUE(m_webHelper->WaitForLine("holding"));
        m_keeper.OnProcessConnected();
        return true;
    }

    int m_nStarts = 0;
    std::optional<CChildProcess> m_webHelper;
    CQSystemProcessKeeper m_keeper{[this] { return StartWebHelper(); }};
};

TEST_F(SystemProcessKeeper, AWebHelperThatDiesIsStartedAgainOnceItHasEndedTenTimesAtMost) {
    const CLogCapture log;
    ASSERT_TRUE(StartWebHelper());

    // Its connection closes before its process ends and lets go of its name.
    const uint32_t unFirst = m_webHelper->Id();
    m_keeper.OnProcessLeft(unFirst);
    m_webHelper->Kill();
    ASSERT_TRUE(WaitWithEvents([&] { return m_nStarts == 2; }));

    for (int nDeath = 2; nDeath <= 11; ++nDeath) {
        m_webHelper->Kill();
        m_keeper.OnProcessLeft(m_webHelper->Id());
        if (nDeath <= 10) {
            ASSERT_TRUE(WaitWithEvents([&] { return m_nStarts == nDeath + 1; })) << nDeath;
        }
    }
    ASSERT_TRUE(WaitWithEvents(
        [&] { return log.Contains("The web helper has stopped too often to be started again"); }));
    EXPECT_EQ(m_nStarts, 11);
    EXPECT_EQ(log.Count("started it again"), 10u);
}

} // namespace
