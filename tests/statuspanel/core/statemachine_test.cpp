// The controller's state machine in one process of its own, on the offscreen platform: what each
// change logs and signals, and the requests that it drops.

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/kit/appearance.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "vrcore/pathregistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <vector>

namespace {

using namespace support;
using Change_t = std::pair<LumetraSystemState_t, LumetraSystemState_t>;

// Each test gets its own application, log capture and folders, and m_changes collects the
// transitions that the controller signals. Members are destroyed in reverse order, so the
// application goes before the argument array, the folders and the log capture that it may still
// use.
class StateMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // QApplication picks its platform while it is constructed, so the variable has to be set
        // first.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rpchArgv);
        m_pController = CQStatusPanelController::Instance();
        // A lambda connected without a context object runs directly within the emitting call, so
        // m_changes is up to date once SetSystemState returns and no event loop is needed.
        QObject::connect(m_pController, &CQStatusPanelController::SIG_LumetraSystemStateChanged,
                         [this](LumetraSystemState_t eOld, LumetraSystemState_t eNew) {
                             m_changes.emplace_back(eOld, eNew);
                         });
    }

    // Counts every place where the text occurs, resuming one character after each hit. The text
    // must not be empty, and a part of a longer message counts too: "Transition from" is also
    // found in "Unknown Transition from".
    size_t CountInLog(std::string_view svText) const {
        const std::string sLog = m_log.Text();
        size_t unCount = 0;
        for (size_t unAt = sLog.find(svText); unAt != std::string::npos;
             unAt = sLog.find(svText, unAt + 1))
            ++unCount;
        return unCount;
    }

    const CLogCapture m_log;
    CPrivateFolders m_folders;
    // QApplication keeps references to the count and the array, so both are members declared
    // before it and outlive it.
    int m_nArgc = 1;
    char m_rchName[12] = "statuspanel";
    char* m_rpchArgv[4] = {m_rchName, nullptr, nullptr, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
    CQStatusPanelController* m_pController = nullptr;
    std::vector<Change_t> m_changes;
};

// Setting the state that already holds is no transition, so nothing is logged or signalled as one.
// The call still runs the controller's initialization, which the two log lines at the end prove.
TEST_F(StateMachine, OffOnAFreshControllerOnlyInitializesIt) {
    m_pController->SetSystemState(LumetraSystemState_Off);
    EXPECT_EQ(CQStatusPanelController::GetSystemState(), LumetraSystemState_Off);
    EXPECT_TRUE(m_changes.empty());
    EXPECT_EQ(CountInLog("Transition from"), 0u);
    EXPECT_TRUE(m_log.Contains("[System] Second starts reach this instance"))
        << "Init made the second-instance segment";
    EXPECT_TRUE(m_log.Contains("[System] Detected first setup."));
}

TEST_F(StateMachine, AnExpectedRoadIsLoggedPlainAndAnUnexpectedStepAsUnknown) {
    // The controller starts out as Off, so the first step is Off to Startup. The last one, Ready
    // back to Connecting, is the unexpected step.
    for (const LumetraSystemState_t eState :
         {LumetraSystemState_Startup, LumetraSystemState_Connecting, LumetraSystemState_Ready,
          LumetraSystemState_Connecting}) {
        m_pController->SetSystemState(eState);
    }
    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_Off' to "
                               "'LumetraSystemState_Startup'.\n"));
    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_Connecting' to "
                               "'LumetraSystemState_Ready'.\n"));
    EXPECT_TRUE(m_log.Contains("[System] Unknown Transition from 'LumetraSystemState_Ready' to "
                               "'LumetraSystemState_Connecting'.\n"));
    // The unexpected step is only logged differently. It is still carried out and signalled, which
    // is why there are four changes for one unknown transition.
    EXPECT_EQ(CountInLog("Unknown Transition"), 1u);
    EXPECT_EQ(m_changes.size(), 4u);
}

// While a shutdown is requested, Ready is swallowed with a log line of its own. The state is not
// frozen, though: Standby still gets through, and is logged as an expected transition.
TEST_F(StateMachine, ASystemThatComesUpDuringAQuitDoesNotEndTheQuit) {
    m_pController->SetSystemState(LumetraSystemState_ShutdownRequested);
    // Drops the change to ShutdownRequested, so that the list shows only what the Ready request
    // causes.
    m_changes.clear();
    m_pController->SetSystemState(LumetraSystemState_Ready);
    EXPECT_EQ(CQStatusPanelController::GetSystemState(), LumetraSystemState_ShutdownRequested);
    EXPECT_TRUE(m_log.Contains("[System] System quits during startup\n"));
    EXPECT_TRUE(m_changes.empty()) << "nothing changed, so nothing is signalled";
    EXPECT_TRUE(CQStatusPanelController::IsSystemShuttingDown());

    m_pController->SetSystemState(LumetraSystemState_Standby);
    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_ShutdownRequested' "
                               "to 'LumetraSystemState_Standby'.\n"));
}

TEST_F(StateMachine, ARequestMadeWhileAChangeRunsIsDropped) {
    // Connected after the fixture's own lambda and therefore called after it. It asks for Paused
    // from inside the signal, while the outer SetSystemState has not returned yet.
    QObject::connect(m_pController, &CQStatusPanelController::SIG_LumetraSystemStateChanged,
                     [this](LumetraSystemState_t, LumetraSystemState_t eNew) {
                         if (eNew == LumetraSystemState_Installing)
                             m_pController->SetSystemState(LumetraSystemState_Paused);
                     });
    m_pController->SetSystemState(LumetraSystemState_Installing);
    EXPECT_EQ(CQStatusPanelController::GetSystemState(), LumetraSystemState_Installing);
    // One entry proves that the nested request was dropped and not queued: had it been carried out
    // later, Installing to Paused would follow.
    EXPECT_EQ(m_changes,
              (std::vector<Change_t>{{LumetraSystemState_Off, LumetraSystemState_Installing}}));
    EXPECT_TRUE(CQStatusPanelController::IsInSetupMode());

    // Once that change is over, the same request goes through.
    m_pController->SetSystemState(LumetraSystemState_Paused);
    EXPECT_TRUE(CQStatusPanelController::IsSystemPaused());
}

// The start action works only from Paused. From Startup it logs its refusal and leaves the state
// as it is, without a signal.
TEST_F(StateMachine, StartingTheRuntimeOutsideAPauseChangesNothing) {
    m_pController->SetSystemState(LumetraSystemState_Startup);
    m_changes.clear();
    m_pController->OnStartLumetraAction();
    EXPECT_TRUE(m_log.Contains("Cannot start Lumetra when not in 'Paused' state.\n"));
    EXPECT_EQ(CQStatusPanelController::GetSystemState(), LumetraSystemState_Startup);
    EXPECT_TRUE(m_changes.empty());
}

TEST_F(StateMachine, ARestartHandsTheRestartProgramTheOverrideWithEveryArgumentKept) {
    CPathRegistry registry;
    // The expected program path is built from this folder, so the registry has to be saved before
    // the restart is requested.
    registry.SetRuntimePath("/opt/lumetra");
    ASSERT_TRUE(registry.Save());
    m_pController->RestartSystem("/opt/game/run", "-level  two", "/opt/game");
    EXPECT_TRUE(CQStatusPanelController::IsSystemRestarting());
    EXPECT_TRUE(m_log.Contains("[System] Quit gracefully: force quit now.")) << "no runtime";

    // The working directory stands before the program to start, and that program's arguments come
    // last. The argument text is split at each single blank, so the two blanks in "-level  two"
    // leave an empty argument between "-level" and "two".
    const QStringList expected{"/opt/lumetra/bin/linux64/respawner",
                               "start",
                               "MessageBox_RestartLumetra",
                               "1000",
                               QString::number(QCoreApplication::applicationPid()),
                               "/opt/game",
                               "/opt/game/run",
                               "-level",
                               "",
                               "two"};
    EXPECT_EQ(m_pController->GetRestartCommandLine(), expected);
}

TEST_F(StateMachine, ARestartOfItselfStartsTheStatusAppAgainWithoutEndingProcesses) {
    CPathRegistry registry;
    registry.SetRuntimePath("/opt/lumetra");
    ASSERT_TRUE(registry.Save());
    m_pController->RestartSelf();
    const QStringList commandLine = m_pController->GetRestartCommandLine();
    // Asserted, not just expected, because the next lines index into the list. Position 5 holds
    // the working directory, and the program with its arguments starts at 6.
    ASSERT_EQ(commandLine.size(), 8);
    EXPECT_EQ(commandLine[5], QDir::currentPath());
    EXPECT_EQ(commandLine.mid(6),
              (QStringList{"/opt/lumetra/bin/linux64/statuspanel", "-nokillprocess"}));
}

// Started for the first-setup flow, the app shows nothing until the setup ends; its switches count
// in any case.
class SetupStateMachine : public StateMachine {
protected:
    // The switches must be in the argument array before the base class builds the application and
    // the controller from it. The fourth element stays null and ends the array, as argv requires.
    void SetUp() override {
        m_rpchArgv[1] = m_rchSetup;
        m_rpchArgv[2] = m_rchShowStatus;
        m_nArgc = 3;
        StateMachine::SetUp();
    }

    // Writable arrays, since QApplication takes non-const arguments. The mixed spelling of the two
    // switches is part of the test.
    char m_rchSetup[16] = "-quarnvivesetup";
    char m_rchShowStatus[12] = "-SHOWSTATUS";
};

// The request to show the status window has to wait as well: up to the end of the setup neither
// the icon nor the window exists, so both getters return null.
TEST_F(SetupStateMachine, NoTrayIconOrStatusWindowShowsUntilTheSetupEnds) {
    m_pController->SetSystemState(LumetraSystemState_Off);
    m_pController->SetSystemState(LumetraSystemState_Installing);
    EXPECT_TRUE(m_log.Contains("[System] Transition from 'LumetraSystemState_Off' to "
                               "'LumetraSystemState_Installing'.\n"));
    EXPECT_TRUE(CQStatusPanelController::IsInSetupMode());
    EXPECT_EQ(m_pController->GetTrayIcon(), nullptr);
    EXPECT_EQ(m_pController->GetStatusWindow(), nullptr);

    // This call creates both objects and shows the window, but leaves the state at Installing.
    m_pController->EmitSetupEnded();
    ASSERT_NE(m_pController->GetTrayIcon(), nullptr);
    ASSERT_NE(m_pController->GetStatusWindow(), nullptr);
    EXPECT_TRUE(m_pController->GetStatusWindow()->isVisible())
        << "the status window shows for the setup";
    EXPECT_EQ(CQStatusPanelController::GetSystemState(), LumetraSystemState_Installing)
        << "only the completed setup starts the system";
}

// Needs no controller, so it builds a plain application instead of using the fixture; a QPixmap
// requires one to exist.
TEST(DisplayUtilities, APixmapIsScaledByTheScreensScaleTimesTheFactor) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int nArgc = 1;
    char rchName[] = "statuspanel";
    char* rpchArgv[] = {rchName, nullptr};
    QApplication application(nArgc, rpchArgv);
    QPixmap source(20, 10);
    source.fill(Qt::red);
    // 20 x 10 times 1.0 times 1.5 is 30 x 15. The next line reaches the same size with 0.5 times
    // 3.0, so only the product matters.
    EXPECT_EQ(ScalePixmapForDpi(source, 1.0, 1.5).size(), QSize(30, 15));
    EXPECT_EQ(ScalePixmapForDpi(source, 0.5, 3.0).size(), QSize(30, 15));
    EXPECT_EQ(ScalePixmapForDpi(source, 1.0, 1.0).size(), QSize(20, 10));
    // 0.01 would give 0.2 x 0.1 pixels, which has no whole pixel on either side.
    EXPECT_EQ(ScalePixmapForDpi(source, 0.01, 1.0).size(), QSize(20, 10))
        << "a side that would be empty keeps the source";
}

} // namespace
