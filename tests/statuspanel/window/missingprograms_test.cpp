// The programs that a running system keeps beside its server, as the status app tells them: one
// that has run and ended is named as the reason why the system is not ready, until one runs
// again.

#include "statusappsystem.h"
#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace support;

class MissingPrograms : public StatusAppSystem {
protected:
    /// Once the system is ready.
    CQVRStatusController* StartStatus() {
        CQVRStatusController* pStatus = StatusAppSystem::StartStatus();
        EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
        return pStatus;
    }
};

/// A process of this system under a program's name, which keeps running until it is killed:
/// all that the status app can tell of the program is that a process of it runs.
CChildProcess StartProcessNamed(const CPrivateFolders& folders, const char* pchName) {
    const std::filesystem::path program = folders.TempPath(pchName);
    std::filesystem::copy_file("/bin/sleep", program,
                               std::filesystem::copy_options::overwrite_existing);
    return StartProgram({program.string(), "600"});
}

TEST_F(MissingPrograms, AProgramOfTheSystemThatEndsIsNamedUntilOneRunsAgain) {
    StartSystem();
    // These systems start neither program: not having run, neither is missing.
    CQVRStatusController* pStatus = StartStatus();
    CQVRSystemStatus* pSystem = pStatus->GetSystemStatus();
    const struct {
        const char* pchName;
        EStatusError eMissing;
    } k_programs[] = {{"webshell", Error_WebHelperNotRunning},
                      {"menushell", Error_DashboardNotRunning}};
    for (const auto& program : k_programs) {
        SCOPED_TRACE(program.pchName);
        const QString sImage = QString::fromLatin1(program.pchName) + ".exe";
        std::optional<CChildProcess> running(StartProcessNamed(*this, program.pchName));
        ASSERT_TRUE(WaitWithEvents([&] { return pStatus->GetProcessCount(sImage, true) == 1; }));
        pStatus->OnCheckStatusNow();
        running->Kill();
        ASSERT_TRUE(WaitWithEvents([&] { return pSystem->GetStateCode() == program.eMissing; }));
        EXPECT_EQ(pStatus->GetSystemState(), vr::VRState_NotReady);

        running.emplace(StartProcessNamed(*this, program.pchName));
        EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
        running->Kill();
        // A restart of the system starts its programs afresh.
        pStatus->ResetAfterRestart();
        EXPECT_TRUE(WaitWithEvents([&] { return pStatus->GetSystemState() == vr::VRState_Ready; }));
    }
}

} // namespace
