#include "statuspanelinstance.h"

#include "support/gpu/virtualdesktop.h"
#include "support/waitfor.h"

namespace {

using support::StatusPanelInstance;

constexpr int k_nAnotherInstance = 157; // -99 as the shell sees it.

TEST_F(StatusPanelInstance, ASecondStartWithoutArgumentsWritesNothing) {
    StartFirst();
    EXPECT_EQ(RunToItsEnd({}), k_nAnotherInstance);
    EXPECT_EQ(RunToItsEnd({"statuspanel://quit"}), k_nAnotherInstance);
    ASSERT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://quit"));
    EXPECT_EQ(CountInLog("Forwarded by a second start"), 1u);
    EXPECT_EQ(StopFirst(), 0);
}

// What it did and Qt's messages (the offscreen platform warns of what it cannot do for each
// window) go to the log, as the status app's own debug traces do.
TEST_F(StatusPanelInstance, AFirstStartPrintsNothingAndLogsHowItSetUpItsPaths) {
    StartFirst({}, support::CChildProcess::EErrors::ToOutput);
    EXPECT_EQ(StopFirst(), 0);
    EXPECT_EQ(m_first->ReadAll(), "");
    EXPECT_EQ(CountInLog("[System] Path Registry not found, initializing: "), 1u);
    EXPECT_EQ(CountInLog("[System] New Config Path: "), 1u);
    EXPECT_GT(CountInLog("This plugin does not support"), 0u);
}

TEST_F(StatusPanelInstance, SecondStartsRunInTheOrderInWhichTheyCame) {
    StartFirst();
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/first"}), k_nAnotherInstance);
    ASSERT_EQ(RunToItsEnd({"-launchurl", "no-such-scheme:second"}), k_nAnotherInstance);
    ASSERT_TRUE(WaitForLog("Launching url because of -launchurl no-such-scheme:second"));
    const std::string sLog = Log();
    EXPECT_LT(sLog.find("Forwarded by a second start: statuspanel://open/first"),
              sLog.find("Forwarded by a second start: -launchurl no-such-scheme:second"));
    EXPECT_EQ(SegmentFirstByte(), 0) << "the list is empty once it has run";
}

TEST_F(StatusPanelInstance, TheNextStartTakesCommandsAfterAKilledInstance) {
    StartFirst();
    m_first->Kill();
    StartFirst();
    ASSERT_EQ(RunToItsEnd({"statuspanel://open/after"}), k_nAnotherInstance);
    EXPECT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://open/after"));
}

TEST_F(StatusPanelInstance, ASecondStartBeforeTheFirstTakesCommandsForwardsNothing) {
    // The lock alone, as while the first instance is still starting.
    support::CChildProcess holder = support::StartChild("HoldInstanceLock");
    ASSERT_TRUE(holder.WaitForLine("locked"));
    std::string sErrors;
    EXPECT_EQ(RunToItsEnd({"statuspanel://open/early"}, &sErrors), k_nAnotherInstance);
    EXPECT_NE(sErrors.find("no running instance takes command lines yet"), std::string::npos);
}

} // namespace

CHILD_PROCESS(HoldInstanceLock) {
    return support::HoldNamedMutex("StatusPanelInstanceGlobal");
}

namespace {

// Opened through the desktop, a "statuspanel://" link starts the program that the desktop entry
// names, which hands it to the running instance.
TEST_F(StatusPanelInstance, ALaunchedLinkComesBackThroughTheDesktopEntry) {
    const support::CVirtualDesktop desktop(m_folders);
    m_folders.SetVariable("QT_QPA_PLATFORM", std::nullopt);
    StartFirst();
    ASSERT_EQ(RunToItsEnd({"-launchurl", "statuspanel://quit"}), 157);
    EXPECT_TRUE(WaitForLog("Launching url because of -launchurl statuspanel://quit"));
    EXPECT_TRUE(WaitForLog("Forwarded by a second start: statuspanel://quit"));
    EXPECT_EQ(StopFirst(), 0);
}

} // namespace

namespace {

// The desktop opens ".vrmanifest" files and "statuspanel://" links with the program.
TEST_F(StatusPanelInstance, RegistersItselfWithTheDesktop) {
    StartFirst();
    const std::string sData = m_folders.HomePath(".local/share/");
    const std::string sEntry =
        support::ReadFile(sData + "applications/lumetra-statuspanel.desktop");
    EXPECT_NE(sEntry.find("statuspanel\" %u\n"), std::string::npos) << sEntry;
    EXPECT_NE(sEntry.find("MimeType=x-scheme-handler/statuspanel;application/x-vrmanifest;"),
              std::string::npos)
        << sEntry;
    EXPECT_NE(
        support::ReadFile(sData + "mime/globs2").find("application/x-vrmanifest:*.vrmanifest"),
        std::string::npos);
    const std::string sDefaults = support::ReadFile(m_folders.HomePath(".config/mimeapps.list"));
    EXPECT_NE(sDefaults.find("x-scheme-handler/statuspanel="), std::string::npos) << sDefaults;
    EXPECT_NE(sDefaults.find("application/x-vrmanifest=lumetra-statuspanel.desktop"),
              std::string::npos)
        << sDefaults;
    // And the runtime's links, with the link handler beside it.
    EXPECT_NE(sDefaults.find("x-scheme-handler/lumetra=lumetra-url-handler.desktop"),
              std::string::npos)
        << sDefaults;
    EXPECT_NE(support::ReadFile(sData + "applications/lumetra-url-handler.desktop")
                  .find("Exec=" + support::RuntimePath("bin/linux64/uriproxy") + " %u\n"),
              std::string::npos);
}

} // namespace

namespace {

TEST_F(StatusPanelInstance, EndsWith255WhenThePathRegistryCannotBeSaved) {
    m_folders.SetVariable("VR_PATHREG_OVERRIDE", "/proc/no-such-folder/paths.vrpath");
    std::string sErrors;
    EXPECT_EQ(RunToItsEnd({"-nokillprocess"}, &sErrors), 255) << sErrors;
}

} // namespace
