// The headset reboot: the helper over the headset tool's stand-in, the helper over the hub's HID
// stand-in, and the window's sequence against a host whose runtime pauses when asked.

#include "statuspanel/firmware/reboot/headsettoolsreboothelper.h"
#include "statuspanel/firmware/reboot/onyxahmdreboothelper.h"
#include "statuspanel/firmware/reboot/reboothelper.h"

#include "../../kit/kitapplication.h"
#include "simdevices/simdevice.h"
#include "statuspanel/window/statuspanelhost.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace support;

// A file that doesn't exist gives an empty list, because getline fails at once on a stream that
// didn't open. Callers rely on that: the waits below read the log before the tool may have written
// a line, and the missing tool's test expects no lines.
std::vector<std::string> ReadLines(const std::string& sFile) {
    std::vector<std::string> lines;
    std::ifstream file(sFile);
    for (std::string sLine; std::getline(file, sLine);)
        lines.push_back(sLine);
    return lines;
}

/// A reboot that lasts until the test brings the headset back: one that ends by itself may be over
/// before a loaded machine asks for the first status.
constexpr const char* k_pchRebootSeconds = "600";

/// The headset ends its reboot once the tool was asked twice for its status, the first time
/// certainly while the headset was away: the second is only asked after an answer of "offline".
/// isDone tells, as events are processed, whether the reboot was taken as over.
void BringTheHeadsetBackAfterTwoStatuses(const std::string& sToolLog,
                                         const std::function<bool()>& isDone) {
    // Lives outside the lambda, so that after the wait the test can tell which of its two
    // conditions ended it.
    bool bDone = false;
    ASSERT_TRUE(KitApplication::ProcessEventsUntil([&] {
        // Asked first on each pass, so that a reboot wrongly taken as over ends the wait at once
        // and fails below, rather than running on until two statuses are logged.
        bDone = isDone();
        return bDone || std::ranges::count(ReadLines(sToolLog), "status") >= 2;
    }));
    ASSERT_FALSE(bDone) << "over while the headset was away";
    // Loaded afresh and saved whole, so only the end of the offline time changes. The check for
    // offline proves that the 600 seconds still run and the headset did not come back by itself.
    std::optional<simdevices::SimDevice_t> headset = simdevices::LoadDevice("LHR-HEADSET");
    ASSERT_TRUE(headset && headset->IsOffline());
    // Zero is a time long past, so the next status finds the headset back.
    headset->dOfflineUntil = 0;
    ASSERT_TRUE(simdevices::SaveDevice(*headset));
}

// Gives each test its own root, tool log and simulated headset, so that no run sees the log lines
// or the device state of another.
class HeadsetReboot : public KitApplication {
protected:
    // Runs after both members are initialized, and before the test body makes its helper.
    HeadsetReboot() {
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        m_folders.SetVariable("LUMETRA_HEADSETTOOLS_LOG", m_sToolLog);
        m_folders.SetVariable("LUMETRA_HEADSETTOOLS_REBOOT_SECONDS", k_pchRebootSeconds);
        EXPECT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HEADSET", .usProductId = 0x2000}));
    }

    CPrivateFolders m_folders;
    // Must stay declared after m_folders, whose folder its initializer uses.
    std::string m_sToolLog = m_folders.TempPath("headsettools.log");
};

// Follows a whole reboot through the tool's log: the version, the reboot, then one status after
// another until the headset answers.
TEST_F(HeadsetReboot, TheHeadsetToolRebootsAndIsAskedUntilTheHeadsetIsBack) {
    CQHeadsetToolsRebootHelper helper;
    helper.StartReboot();
    // The version question is under way as soon as StartReboot returns, before the first Poll.
    ASSERT_EQ(helper.GetState(), CQHeadsetToolsRebootHelper::State_AskingVersion);
    // Poll serves as isDone here, so a Poll that is true while the headset is away fails the test.
    // The wrapper is needed because a failed ASSERT leaves only the function it stands in, not the
    // test.
    ASSERT_NO_FATAL_FAILURE(
        BringTheHeadsetBackAfterTwoStatuses(m_sToolLog, [&] { return helper.Poll(); }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return helper.Poll(); }));

    EXPECT_EQ(helper.GetState(), CQHeadsetToolsRebootHelper::State_Done);
    const std::vector<std::string> runs = ReadLines(m_sToolLog);
    // Four is the version, the reboot and the two statuses that were waited for. It is an ASSERT
    // because the lines below index into the list.
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], "version");
    EXPECT_EQ(runs[1], "reboot");
    // Only statuses may follow, so a second reboot while the headset is away would show up here.
    for (size_t i = 2; i < runs.size(); ++i)
        EXPECT_EQ(runs[i], "status");
    EXPECT_EQ(helper.GetStatusText(), "connected") << "the tool's \"app\" is shown as a text";
    EXPECT_TRUE(helper.GetErrorText().isEmpty());
}

// Poll is true after a failure as well as after a success, so a caller has to ask GetState which
// it was. All five logged runs are "version": the headset is not told to reboot while that
// question fails.
TEST_F(HeadsetReboot, AFailingToolIsRetriedToItsLimitAndThenFails) {
    m_folders.SetVariable("LUMETRA_HEADSETTOOLS_FAIL", "100");
    CQHeadsetToolsRebootHelper helper;
    helper.StartReboot();
    ASSERT_TRUE(ProcessEventsUntil([&] { return helper.Poll(); }));

    EXPECT_EQ(helper.GetState(), CQHeadsetToolsRebootHelper::State_Failed);
    EXPECT_EQ(ReadLines(m_sToolLog), std::vector<std::string>(5, "version"))
        << "one run and four retries";
    EXPECT_TRUE(helper.GetErrorText().contains("Operation failed"));
}

TEST_F(HeadsetReboot, AMissingToolFailsAtOnceAndRunsNothingElse) {
    CQHeadsetToolsRebootHelper missing(m_folders.TempPath("no/headsettools").c_str());
    missing.StartReboot();
    ASSERT_TRUE(ProcessEventsUntil([&] { return missing.Poll(); }));
    EXPECT_EQ(missing.GetState(), CQHeadsetToolsRebootHelper::State_Failed);
    EXPECT_FALSE(missing.GetErrorText().isEmpty());
    EXPECT_TRUE(ReadLines(m_sToolLog).empty());
}

// Two hubs are present with different board numbers, and the reboot is awaited from the one with
// 22143109.
TEST_F(HeadsetReboot, TheHubIsRebootedByReportAndWaitedForUntilItIsBack) {
    CChildProcess hub =
        StartProgram({BuildPath("testbin/headsetradio"), "--hub", "22143109", "--serial", "HUB-1",
                      "--node", "hidraw2", "--reboot-seconds", "4"});
    // The helper must not look for hubs before their nodes are there, hence the wait for each to
    // listen.
    ASSERT_TRUE(hub.WaitForLine("listening"));
    CChildProcess otherBoard = StartProgram({BuildPath("testbin/headsetradio"), "--hub", "12345678",
                                             "--serial", "HUB-2", "--node", "hidraw3"});
    ASSERT_TRUE(otherBoard.WaitForLine("listening"));

    CQOnyxaHmdRebootHelper helper;
    helper.StartReboot();
    EXPECT_TRUE(hub.WaitForLine("reboot"));
    EXPECT_FALSE(helper.Poll()) << "the hub has only just gone";
    ASSERT_TRUE(WaitFor([&] { return helper.Poll(); }));
    // Poll is also true when there is no known board to wait for, as the next test shows, so the
    // node itself is checked.
    EXPECT_TRUE(std::filesystem::exists(m_folders.TempPath("root/sys/class/hidraw/hidraw2")))
        << "the wait ended because the hub came back";
}

// Finding no board that it knows counts as finished: the very first Poll is true, so a caller goes
// on instead of waiting for a hub that was not rebooted.
TEST_F(HeadsetReboot, WithoutAKnownBoardNothingIsRebooted) {
    CChildProcess hub = StartProgram({BuildPath("testbin/headsetradio"), "--hub", "12345678",
                                      "--serial", "HUB-2", "--node", "hidraw3"});
    ASSERT_TRUE(hub.WaitForLine("listening"));
    CQOnyxaHmdRebootHelper helper;
    helper.StartReboot();
    EXPECT_TRUE(helper.Poll());
}

/// A runtime that pauses when asked, and counts the restarts.
class CPausingHost final : public IStatusPanelHost {
public:
    // A plain object that emits no state change, so the pause can be learned only by asking for
    // the state.
    QObject* GetSignalSource() override { return &m_source; }
    LumetraSystemState_t GetSystemState() const override { return m_eState; }
    // False for Paused_FirmwareUpdate. The last test sets that state and expects no pause request,
    // which therefore depends on GetSystemState.
    bool IsSystemPaused() const override { return m_eState == LumetraSystemState_Paused; }
    void SetSystemState(LumetraSystemState_t eNewState) override { m_eState = eNewState; }
    // Paused before the call returns, with no PauseRequested in between.
    void RequestPause() override {
        ++m_nPauseRequests;
        m_eState = LumetraSystemState_Paused;
    }
    // Only counts; the state stays as it was.
    void RestartSystem() override { ++m_nRestarts; }
    void RebootHeadsetUserCanCancel() override {}
    void SetPerfGraphVisible(bool, bool) override {}
    void SetHeadsetViewState(bool, int, int, bool) override {}
    bool IsHeadsetViewVisible() const override { return false; }
    int GetHeadsetViewDisplayMode() const override { return 0; }
    int GetHeadsetViewEyeMode() const override { return 0; }
    // What the firmware wizard asks of the host; the reboot asks none of it.
    bool RequestSystemShutdownUserCanCancel() { return false; }
    void TerminateZombieProcesses() {}
    bool AllowsForcedFirmwareUpdates() const { return false; }

    LumetraSystemState_t m_eState = LumetraSystemState_Ready;
    int m_nPauseRequests = 0;
    int m_nRestarts = 0;

private:
    QObject m_source;
};

/// A helper whose headset never comes back.
class CStuckHelper final : public CQRebootHelper::IHardwareRebootHelper {
public:
    // The count belongs to the test because the window takes ownership of the helper and may
    // destroy it before the count is read.
    explicit CStuckHelper(int* pnResets) : m_pnResets(pnResets) {}
    void StartReboot() override { ++m_nStarts; }
    void Reset() override { ++*m_pnResets; }
    bool Poll() override { return false; }
    int GetPollInterval() override { return 10; }
    QString GetErrorText() override { return {}; }
    QString GetStatusText() override { return {}; }
    int m_nStarts = 0;

private:
    int* m_pnResets;
};

// The host is registered before a test makes its window and withdrawn in the destructor's body,
// which runs before m_host is destroyed.
class RebootWindow : public KitApplication {
protected:
    RebootWindow() { IStatusPanelHost::Set(&m_host); }
    ~RebootWindow() override { IStatusPanelHost::Set(nullptr); }
    CPausingHost m_host;
};

TEST_F(RebootWindow, PausesRestartsTheHeadsetAndRestartsTheRuntime) {
    int nResets = 0;
    auto pHelper = std::make_unique<CStuckHelper>(&nResets);
    // Taken before the move empties pHelper; it is valid only while the window keeps the helper.
    CStuckHelper* pStuck = pHelper.get();
    // Turns null when the window deletes itself, which the end of the test waits for.
    QPointer<CQRebootHelper> pWindow = new CQRebootHelper(std::move(pHelper));
    pWindow->StartRebootSequence();
    EXPECT_EQ(m_host.m_nPauseRequests, 1);
    // Step 4 waits for the headset. The stuck helper's Poll is never true, so the sequence stays
    // there until Cancel.
    ASSERT_TRUE(ProcessEventsUntil([&] { return pWindow->GetStepState() == 4; }));
    EXPECT_EQ(pStuck->m_nStarts, 1);
    auto* pDetail = pWindow->findChildren<QLabel*>().back();
    EXPECT_FALSE(pDetail->text().contains("RebootHelper_")) << "no token is shown raw";

    // Cancel restarts the runtime without waiting for the headset.
    auto* pCancel = pWindow->findChild<QPushButton*>("RebootHelperCancel");
    ASSERT_TRUE(pCancel);
    pCancel->click();
    // click() runs its handlers before it returns, so the reset is already counted, while the
    // restart comes later with the events.
    EXPECT_EQ(nResets, 1);
    EXPECT_TRUE(pCancel->isHidden());
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_host.m_nRestarts == 1; }));
    EXPECT_EQ(pWindow->GetStepState(), 0);
    pWindow->close();
    EXPECT_TRUE(ProcessEventsUntil([&] { return pWindow.isNull(); })) << "it deletes itself";
}

TEST_F(RebootWindow, TheHeadsetToolRebootsTheHeadsetBeforeTheRuntimeRestarts) {
    CPrivateFolders folders;
    folders.SetVariable("LUMETRA_SYSTEM_ROOT", folders.TempPath("root"));
    const std::string sToolLog = folders.TempPath("headsettools.log");
    folders.SetVariable("LUMETRA_HEADSETTOOLS_LOG", sToolLog);
    folders.SetVariable("LUMETRA_HEADSETTOOLS_REBOOT_SECONDS", k_pchRebootSeconds);
    ASSERT_TRUE(simdevices::SaveDevice({.sSerial = "LHR-HEADSET", .usProductId = 0x2000}));

    QPointer<CQRebootHelper> pWindow =
        new CQRebootHelper(std::make_unique<CQHeadsetToolsRebootHelper>());
    pWindow->StartRebootSequence();
    ASSERT_TRUE(ProcessEventsUntil([&] { return pWindow->GetStepState() == 4; }));
    // The window as it waits for the headset.
    std::filesystem::create_directories(BuildPath("screenshots"));
    pWindow->grab().save(QString::fromStdString(BuildPath("screenshots/reboothelper_waiting.png")));
    // The window polls its helper itself, so the restart count stands in for isDone: a restart
    // before the headset is brought back fails the test.
    ASSERT_NO_FATAL_FAILURE(
        BringTheHeadsetBackAfterTwoStatuses(sToolLog, [&] { return m_host.m_nRestarts > 0; }));
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_host.m_nRestarts == 1; }));

    const std::vector<std::string> runs = ReadLines(sToolLog);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0], "version");
    EXPECT_EQ(runs[1], "reboot");
    EXPECT_EQ(runs.back(), "status");
    // Holds because the time was set to 0; with the 600 seconds still running it would lie in the
    // future.
    EXPECT_TRUE(simdevices::LoadDevice("LHR-HEADSET")->dOfflineUntil <= simdevices::NowSeconds())
        << "the runtime restarts once the headset is back";
    pWindow->close();
}

// With the state already paused and no helper to wait for, nothing holds the sequence up: it is at
// step 6 when StartRebootSequence returns, and the restart follows with the events.
TEST_F(RebootWindow, APausedRuntimeGoesStraightToTheRebootAndWithoutAHelperRestarts) {
    m_host.m_eState = LumetraSystemState_Paused_FirmwareUpdate;
    auto* pWindow = new CQRebootHelper(nullptr);
    pWindow->StartRebootSequence();
    EXPECT_EQ(m_host.m_nPauseRequests, 0);
    EXPECT_EQ(pWindow->GetStepState(), 6) << "states 1 to 5 in one pass";
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_host.m_nRestarts == 1; }));
    pWindow->close();
}

} // namespace
