/*
 * Checks where the URL handler holds back: firmware updates and resets asked for from outside,
 * settings programs that are not on its list, and a restart after an elevated program that did not
 * succeed. Open and OpenFromOutside enter the handler by different methods, so the same link can
 * be compared both ways. Effects show in the recorder's calls, in the log, in the wizard's state
 * and in a file that the volume control's script appends to.
 */
#include "../actions/elevatedprogram.h"
#include "statuspanel/core/controlpanelprograms.h"
#include "statuspanel/firmware/firmwarewizard.h"
#include "urlhandlerfixture.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using support::KitApplication;
using URLHandlerRefusals = support::URLHandlerTest;

TEST_F(URLHandlerRefusals, OutsideLinksUpdateNoFirmwareAndAskBeforeAReset) {
    support::CLogCapture log;
    OpenFromOutside("statuspanel://FirmwareUpdate?index=2");
    // The refusal is silent: neither a log line nor a visible wizard. The same link through Open
    // then shows that the source made the difference.
    EXPECT_EQ(log.Text(), "");
    EXPECT_FALSE(CQVRFirmwareWizard::Instance()->isVisible());
    Open("statuspanel://firmwareupdate?index=2");
    // Without a running system there is no device 2: the wizard opens on the overview.
    CQVRFirmwareWizard* pWizard = CQVRFirmwareWizard::Instance();
    EXPECT_TRUE(pWizard->isVisible());
    EXPECT_EQ(pWizard->GetState(), FirmwareWizard_State_DeviceOverview);
    pWizard->OnDeviceOverviewDoneClicked();

    struct Case_t {
        bool bFromOutside;
        const char* pchUrl;
        bool bResetDone;
        QStringList expected;
    };
    // The argument of ResetCompleteSetup is true for the path /ui and for outside links whatever
    // their path, so outside links cannot choose the variant with false. RestartSystem follows
    // only when the reset reports success.
    const Case_t k_cases[] = {
        {true, "statuspanel://resetsetup", false, {"ResetCompleteSetup(true)"}},
        {true,
         "statuspanel://resetsetup/anything",
         true,
         {"ResetCompleteSetup(true)", "RestartSystem(,,)"}},
        {false,
         "statuspanel://resetsetup",
         true,
         {"ResetCompleteSetup(false)", "RestartSystem(,,)"}},
        {false, "statuspanel://resetsetup/UI", false, {"ResetCompleteSetup(true)"}},
    };
    for (const Case_t& testCase : k_cases) {
        // The recorder returns this value from ResetCompleteSetup, so it has to be set before the
        // link is opened.
        m_controller.m_bResetCompleteSetupResult = testCase.bResetDone;
        if (testCase.bFromOutside)
            OpenFromOutside(testCase.pchUrl);
        else
            Open(testCase.pchUrl);
        EXPECT_EQ(m_controller.TakeCalls(), testCase.expected) << testCase.pchUrl;
    }
}

TEST_F(URLHandlerRefusals, ControlPanelStartsOnlyProgramsOfItsList) {
    // Names match whatever their capitals, and page "2" becomes --tab=1. An argument that is not
    // accepted, such as "9" or "0 --tab=5", is dropped rather than passed on, and the program
    // starts without a tab.
    EXPECT_EQ(GetControlPanelCommand("Microsoft.Sound", "2"),
              (std::vector<std::string>{"pavucontrol", "--tab=1"}));
    EXPECT_EQ(GetControlPanelCommand("microsoft.sound", "9"),
              (std::vector<std::string>{"pavucontrol"}));
    EXPECT_EQ(GetControlPanelCommand("microsoft.sound", "0 --tab=5"),
              (std::vector<std::string>{"pavucontrol"}));
    // The list is keyed by the settings name, so the name of the program itself finds nothing.
    EXPECT_TRUE(GetControlPanelCommand("pavucontrol", "").empty());

    support::CLogCapture log;
    // Encoded slashes count as separators once decoded, so the name looked up here is "..", as the
    // log shows.
    Open("statuspanel://controlpanel/..%2F..%2Fbin%2Ftouch%20x");
    Open("statuspanel://controlpanel/pavucontrol");
    Open("statuspanel://controlpanel/%22microsoft.sound%22%20--tab=5");
    EXPECT_TRUE(log.Contains("No settings program for the name \"..\""));
    Open("statuspanel://controlpanel/Microsoft.Sound/2");
    Open("statuspanel://soundcontrolpanel");
    // The programs run on their own after Open returns, so the test waits for their output. Each
    // line has 8 characters with its newline, 16 together; sizeof gives the same 16 because it
    // counts the literal's closing zero byte in place of the last newline.
    ASSERT_TRUE(support::WaitFor([&] {
        return support::ReadFile(TempPath("volumecontrol")).size() >= sizeof("--tab=1\n--tab=3");
    }));
    std::string sStarted = support::ReadFile(TempPath("volumecontrol"));
    // The two programs may write in either order, so both texts are sorted by character before
    // they are compared.
    std::ranges::sort(sStarted);
    std::string sExpected = "--tab=1\n--tab=3\n";
    std::ranges::sort(sExpected);
    EXPECT_EQ(sStarted, sExpected);
}

TEST_F(URLHandlerRefusals, TheServiceRestartsTheSystemOnlyWhenItsProgramSucceeded) {
    support::CElevatedProgram program(*this, "sysagent");

    struct Case_t {
        const char* pchWhat;
        bool bDeclined;
        const char* pchExitCode;
        QStringList expected;
    };
    // The declined row carries exit code 0 to show that the refusal itself prevents the restart,
    // not a failing code.
    const Case_t k_cases[] = {
        {"declined", true, "0", {}},
        {"failed", false, "3", {}},
        {"succeeded", false, "0", {"RestartSystem(,,)"}},
    };
    for (const Case_t& testCase : k_cases) {
        program.Answer(testCase.bDeclined, testCase.pchExitCode);
        Open("statuspanel://sysagent/uninstall");
        // The calls are read straight after Open, so the handler must have learned the program's
        // outcome before it returns.
        EXPECT_EQ(m_controller.TakeCalls(), testCase.expected) << testCase.pchWhat;
    }
    // Each time the person was asked for the same program; only the declined one did not run.
    const std::string sRequest = program.Path() + "\n/Uninstall\n--\n";
    EXPECT_EQ(program.Requests(), sRequest + sRequest + sRequest);
}

} // namespace
