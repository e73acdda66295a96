#include "vrcommon/service/servicecontrol.h"

#include "outside/servicemanager.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "support/system/servicesupervisor.h"

using namespace support;

namespace {

constexpr vr::EVRInitError k_eStartFailed = vr::VRInitError_Init_SysAgentStartupFailed;

class HelperService : public PrivateSystem {
protected:
    // The services get the supervisor's environment.
    HelperService() {
        SetVariable("ARGUMENTS_FILE", TempPath("arguments"));
        m_supervisor.emplace(static_cast<CPrivateFolders&>(*this));
    }

    std::optional<CServiceSupervisor> m_supervisor;

    static void Install(const std::string& sProgram = BuildPath("testbin/fake_service")) {
        ASSERT_TRUE((*OpenServiceManager())->Install(k_szHelperServiceName, sProgram));
    }

    /// Also keeps the process id.
    EServiceState QueryState() {
        EServiceState eState = ServiceState_Unknown;
        EXPECT_TRUE(GetServiceProcessInfo(&m_unProcessId, &eState));
        return eState;
    }

    uint32_t m_unProcessId = 0;
    CLogCapture m_log;
};

TEST_F(HelperService, IsInstalledOnlyWithARegistrationAndAProgram) {
    EXPECT_FALSE(IsServiceInstalled());
    EXPECT_FALSE(m_log.Contains("ASSERT"));
    EXPECT_EQ(StartHelperService("runs", nullptr, true), k_eStartFailed);
    EXPECT_FALSE(StopService());
    EXPECT_TRUE(m_log.Contains("OpenService failed"));

    Install(TempPath("gone"));
    EXPECT_FALSE(IsServiceInstalled());
    EXPECT_EQ(StartHelperService("runs", nullptr, true), k_eStartFailed);
    EXPECT_TRUE(m_log.Contains("StartService failed"));

    Install();
    EXPECT_TRUE(IsServiceInstalled());
}

TEST_F(HelperService, StartsOnceWithItsArgumentsAndStops) {
    Install();
    SetVariable("SYSAGENT_CRASH", "1");
    ASSERT_EQ(StartHelperService("runs/", "/the store//", true), vr::VRInitError_None);
    EXPECT_EQ(StartHelperService("again", nullptr, true), vr::VRInitError_None);
    EXPECT_EQ(ReadFile(TempPath("arguments")), "[runs][/the store][/Crash]");
    EXPECT_EQ(QueryState(), ServiceState_Running);
    EXPECT_TRUE(os::IsProcessRunning(m_unProcessId));

    EXPECT_TRUE(StopService());
    EXPECT_EQ(QueryState(), ServiceState_Stopped);
    EXPECT_EQ(m_unProcessId, 0u);
    EXPECT_FALSE(m_log.Contains("Terminated"));
}

TEST_F(HelperService, AFailedStartGivesTheServicesOwnErrorIfItHasOne) {
    Install();
    EXPECT_EQ(StartHelperService("refuses", nullptr, true), 163);
    EXPECT_EQ(StartHelperService("crashes", nullptr, true), k_eStartFailed);
    EXPECT_EQ(StartHelperService("stalls", nullptr, true), k_eStartFailed);
    EXPECT_TRUE(m_log.Contains("  Current State: SERVICE_START_PENDING"));
}

TEST_F(HelperService, AStartWaitsForAStopThatMakesProgress) {
    Install();
    ASSERT_EQ(StartHelperService("lingers", nullptr, true), vr::VRInitError_None);
    ASSERT_TRUE((*OpenServiceManager())->RequestStop(k_szHelperServiceName));
    EXPECT_EQ(StartHelperService("runs", nullptr, true), vr::VRInitError_None);
    EXPECT_EQ(ReadFile(TempPath("arguments")), "[lingers][][runs][]");
}

TEST_F(HelperService, OneThatDoesNotStopIsKilledUnlessItSharesItsProcess) {
    Install();
    for (const auto& [pchBehaviour, bKilled] : {std::pair{"hangs", true}, {"shared", false}}) {
        ASSERT_EQ(StartHelperService(pchBehaviour, nullptr, true), vr::VRInitError_None);
        QueryState();
        EXPECT_EQ(StopService(), bKilled);
        EXPECT_NE(os::IsProcessRunning(m_unProcessId), bKilled);
    }
    EXPECT_EQ(StartHelperService("runs", nullptr, true), k_eStartFailed);
}

} // namespace
