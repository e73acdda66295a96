// Without the runtime, the worker lends the headset's radio to Bluetooth LE over the radio's own
// HID interface, and only while the system is paused.

#include "statuspanel/basestations/basestationcontrollerworker.h"
#include "statuspanel/basestations/basestationhost.h"
#include "support/childprocess.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

namespace {

using namespace support;

// Stands in for the status app's host; only the paused state varies, and the other answers stay
// fixed.
class CPausedHost final : public IBaseStationHost {
public:
    bool IsSystemShuttingDown() const override { return false; }
    bool IsSystemRestarting() const override { return false; }
    bool IsSystemStartingUp() const override { return false; }
    bool IsSystemPaused() const override { return bPaused; }
    QWidget* GetStatusWindow() const override { return nullptr; }

    bool bPaused = true;
};

// One radio and system state: radioSwitches go onto the simulated radio's command line, and bLent
// is the result expected from EnableBLERadioMode.
struct RadioModeCase_t {
    const char* pchName;
    std::vector<std::string> radioSwitches;
    bool bPaused;
    bool bLent;
};

class HeadsetRadioMode : public testing::TestWithParam<RadioModeCase_t> {
protected:
    // The system root points into the test's private folder and the host is registered before a
    // test body creates its worker.
    HeadsetRadioMode() {
        m_folders.SetVariable("LUMETRA_SYSTEM_ROOT", m_folders.TempPath("root"));
        SetBaseStationHost(&m_host);
    }
    // The registered pointer refers to m_host, so it is cleared here, before the members are
    // destroyed.
    ~HeadsetRadioMode() override { SetBaseStationHost(nullptr); }

    CPrivateFolders m_folders;
    CPausedHost m_host;
};

TEST_P(HeadsetRadioMode, IsLentOnlyWhenTheRadioTakesAndReportsIt) {
    const RadioModeCase_t& radioCase = GetParam();
    Arguments arguments = {BuildPath("testbin/headsetradio")};
    arguments.insert(arguments.end(), radioCase.radioSwitches.begin(),
                     radioCase.radioSwitches.end());
    CChildProcess radio = StartProgram(arguments);
    // The radio must be listening before the worker tries to reach it, or a paused case could fail
    // merely on timing.
    ASSERT_TRUE(radio.WaitForLine("listening"));
    m_host.bPaused = radioCase.bPaused;

    CQBaseStationControllerWorker worker(RadioFeature_Internal, false);
    EXPECT_EQ(worker.EnableBLERadioMode("test"), radioCase.bLent);
    // A radio that was not lent has no mode to give back, so the refused cases end here.
    if (!radioCase.bLent)
        return;
    // The radio program prints the mode it was given, which proves that the request reached it and
    // was not just reported as done.
    EXPECT_TRUE(radio.WaitForLine("mode 1"));
    worker.DisableBLERadioMode("test");
    EXPECT_TRUE(radio.WaitForLine("mode 0"));
}

// Only the first case lends: the others each change one thing, namely a running system, a radio
// that refuses, or a radio with another serial number.
INSTANTIATE_TEST_SUITE_P(
    Radios, HeadsetRadioMode,
    testing::Values(RadioModeCase_t{"Paused", {}, true, true},
                    RadioModeCase_t{"Running", {}, false, false},
                    RadioModeCase_t{"Refusing", {"--refuse"}, true, false},
                    RadioModeCase_t{"OtherRadio", {"--serial", "2F8C1E90-01A"}, true, false}),
    [](const auto& info) { return std::string(info.param.pchName); });

// No host is registered and no radio program runs here, so the external radio feature alone has to
// yield true.
TEST(HeadsetRadioModeElsewhere, OtherRadiosNeedNoLending) {
    CQBaseStationControllerWorker worker(RadioFeature_External, false);
    EXPECT_TRUE(worker.EnableBLERadioMode("test"));
}

} // namespace
