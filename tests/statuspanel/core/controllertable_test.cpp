// The controller's slots are found by name, from the menu table and its queued calls, so a
// misspelt name would fail only when the user chose that entry; and its state machine's rules.

#include "statuspanel/core/floattext.h"
#include "statuspanel/core/menutable.h"
#include "statuspanel/core/numberedbackup.h"
#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/core/systemstate.h"

#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMetaMethod>

#include <filesystem>

namespace {

// Looks up each slot in the meta-object of the class that is to receive it, the application or the
// controller, depending on the entry's flag. A wrong flag therefore fails just like a misspelt
// name.
TEST(ControllerSlots, EveryEntryOfTheMenuTableNamesASlotThatExists) {
    size_t unActions = 0;
    for (const StatusMenuEntry_t& entry : GetStatusMenuTable()) {
        if (!entry.pchSlot)
            continue;
        const QMetaObject& meta = entry.unFlags & MenuAction_ApplicationSlot
                                      ? QApplication::staticMetaObject
                                      : CQStatusPanelController::staticMetaObject;
        // indexOfMethod() compares whole signatures, so the table has to hold the name with its
        // parentheses, as in "name()". It returns -1 when there is no match.
        const int nMethod = meta.indexOfMethod(entry.pchSlot);
        ASSERT_GE(nMethod, 0) << entry.pchSlot << " of " << entry.pchKey;
        // The menus connect triggered() and aboutToShow() to it, which pass no arguments.
        EXPECT_EQ(meta.method(nMethod).parameterCount(), 0) << entry.pchSlot;
        EXPECT_EQ(meta.method(nMethod).methodType(), QMetaMethod::Slot) << entry.pchSlot;
        // Adds 1 for an action and 0 for other kinds that have a slot.
        unActions += entry.eKind == EMenuEntry::Action;
    }
    // Without a lower bound, an empty or shortened table would pass the loop unnoticed.
    EXPECT_GE(unActions, 40u) << "the table was not found whole";
}

TEST(ControllerSlots, EveryQueuedSlotExistsWithoutArguments) {
    for (const char* pchSlot : GetQueuedControllerSlots()) {
        // This list holds bare names, unlike the menu table, so the empty parameter list is added
        // before the lookup.
        const QByteArray signature = QByteArray(pchSlot) + "()";
        EXPECT_GE(CQStatusPanelController::staticMetaObject.indexOfSlot(signature.constData()), 0)
            << pchSlot;
    }
}

// Walks the table once and counts how often each menu is opened. This also fixes an order: the
// entry that opens a menu must stand before the entries inside it. Main and None need no opener.
TEST(ControllerSlots, ASubmenuOpensAMenuOfItsOwnAndEveryMenuIsOpenedOnce) {
    std::map<EStatusMenu, int> openers;
    for (const StatusMenuEntry_t& entry : GetStatusMenuTable()) {
        if (entry.eKind == EMenuEntry::Submenu) {
            EXPECT_NE(entry.eOpens, entry.eMenu) << entry.pchKey;
            ++openers[entry.eOpens];
        } else if (entry.eMenu != EStatusMenu::Main && entry.eMenu != EStatusMenu::None) {
            // For a menu that nothing has opened yet, the map's operator[] creates a count of 0,
            // so the comparison with 1 fails at the entry that comes too early.
            EXPECT_EQ(openers[entry.eMenu], 1) << "an entry before its menu: " << entry.pchKey;
        }
    }
    for (const auto& [eMenu, nOpeners] : openers)
        EXPECT_EQ(nOpeners, 1) << static_cast<int>(eMenu);
}

using enum ETransitionRule;

// One move between two states and the rule that must be reported for it.
struct TransitionCase_t {
    LumetraSystemState_t eOld;
    LumetraSystemState_t eNew;
    ETransitionRule eRule;
};

// The first rule that matches wins: a quit that is under way outlasts a system that comes up,
// and shutdown or off are reached from anywhere.
constexpr TransitionCase_t k_transitions[] = {
    {LumetraSystemState_Ready, LumetraSystemState_Off, ToOff},
    {LumetraSystemState_Off, LumetraSystemState_Startup, StartupFromOff},
    {LumetraSystemState_Installing, LumetraSystemState_Startup, StartupFromOff},
    {LumetraSystemState_Ready, LumetraSystemState_Startup, Unexpected},
    {LumetraSystemState_Startup, LumetraSystemState_Connecting, ConnectingFromStartup},
    {LumetraSystemState_Ready, LumetraSystemState_Connecting, Unexpected},
    {LumetraSystemState_Connecting, LumetraSystemState_NotReady, NotReadyFromConnecting},
    {LumetraSystemState_Connecting, LumetraSystemState_Ready, ReadyFromConnecting},
    {LumetraSystemState_NotReady, LumetraSystemState_Ready, ReadyFromConnecting},
    {LumetraSystemState_ShutdownRequested, LumetraSystemState_Shutdown, ToShutdown},
    {LumetraSystemState_Paused, LumetraSystemState_ShutdownRequested, ToShutdownRequested},
    {LumetraSystemState_Ready, LumetraSystemState_PauseRequested, ToPauseRequested},
    {LumetraSystemState_PauseRequested, LumetraSystemState_Paused, ToPaused},
    {LumetraSystemState_Paused, LumetraSystemState_Paused_FirmwareUpdate, ToPaused},
    {LumetraSystemState_Paused, LumetraSystemState_UnpauseRequested, ToUnpauseRequested},
    {LumetraSystemState_ShutdownRequested, LumetraSystemState_Restart, ToRestart},
    {LumetraSystemState_ShutdownRequested, LumetraSystemState_Ready, UpWhileQuitting},
    {LumetraSystemState_ShutdownRequested, LumetraSystemState_NotReady, UpWhileQuitting},
    {LumetraSystemState_ShutdownRequested, LumetraSystemState_Standby, FromShutdownRequested},
    {LumetraSystemState_Ready, LumetraSystemState_Standby, Unexpected},
    {LumetraSystemState_Off, LumetraSystemState_Installing, InstallingFromOff},
    {LumetraSystemState_Ready, LumetraSystemState_NotReady, NotReadyFromReady},
    {LumetraSystemState_UnpauseRequested, LumetraSystemState_Ready, UpFromUnpause},
    {LumetraSystemState_UnpauseRequested, LumetraSystemState_NotReady, UpFromUnpause},
    {LumetraSystemState_Paused, LumetraSystemState_Ready, Unexpected},
};

// The table sets allowed moves beside similar ones that are not. Connecting to Ready gives
// ReadyFromConnecting, while Paused to Ready gives Unexpected, since a paused system has to pass
// through UnpauseRequested, from where Ready gives UpFromUnpause.
TEST(SystemStateRules, TheFirstMatchingRuleDecides) {
    for (const TransitionCase_t& transition : k_transitions) {
        // Both names go into the message, because a failure in the loop would otherwise not tell
        // which row it came from.
        EXPECT_EQ(MatchTransitionRule(transition.eOld, transition.eNew), transition.eRule)
            << SystemStateEnumName(transition.eOld).toStdString() << " to "
            << SystemStateEnumName(transition.eNew).toStdString();
    }
}

TEST(SystemStateNames, EachStateHasItsLogNameAndKeyWord) {
    EXPECT_EQ(SystemStateEnumName(LumetraSystemState_Off), "LumetraSystemState_Off");
    EXPECT_EQ(SystemStateEnumName(LumetraSystemState_Installing), "LumetraSystemState_Installing");
    EXPECT_EQ(SystemStateKeyName(LumetraSystemState_Installing), "Installation");
    // The key words are not cut out of the enum names: UnpauseRequested becomes "Unpaused", and
    // Installing becomes "Installation". A new state therefore needs a word of its own.
    EXPECT_EQ(SystemStateKeyName(LumetraSystemState_UnpauseRequested), "Unpaused");
    // An unknown number stays readable in the log name, but has an empty key word.
    EXPECT_EQ(SystemStateEnumName(42), "LumetraSystemState_Unknown_42");
    EXPECT_EQ(SystemStateKeyName(42), "");
    EXPECT_EQ(VRStateName(vr::VRState_ReadyWithAlertLow), "ReadyAlertLow");
    // The value 9 has no name here, and like the unknown calibration state 2 below it gives an
    // empty string rather than a placeholder.
    EXPECT_EQ(VRStateName(static_cast<vr::EVRState>(9)), "");
    EXPECT_EQ(ChaperoneCalibrationStateName(203),
              "ChaperoneCalibrationState_Error_PlayAreaInvalid");
    EXPECT_EQ(ChaperoneCalibrationStateName(2), "");
}

} // namespace

namespace {

// With .1 and .2 taken, the file moves to .3. The older backups keep their numbers and contents,
// so the highest number is the newest in this case.
TEST(FileUtilities, ABackupTakesTheFirstFreeNumber) {
    support::CPrivateFolders folders;
    const std::string sFile = folders.TempPath("lumetra.vrsettings");
    support::WriteFile(sFile, "current");
    support::WriteFile(sFile + ".1", "first");
    support::WriteFile(sFile + ".2", "second");
    ASSERT_TRUE(RenameToNumberedBackup(QString::fromStdString(sFile)));
    EXPECT_EQ(support::ReadFile(sFile + ".3"), "current");
    EXPECT_EQ(support::ReadFile(sFile + ".1"), "first");
    EXPECT_FALSE(std::filesystem::exists(sFile));
    // The first call moved the file away, so the second finds nothing to rename and has to return
    // false.
    EXPECT_FALSE(RenameToNumberedBackup(QString::fromStdString(sFile)))
        << "a file that is not there is no backup";
}

// Both values are exact in a float, so the texts can be compared literally. The large one shows
// that the text does not switch to an exponent, such as 1e+07.
TEST(FileUtilities, AFloatHasSixDecimals) {
    EXPECT_EQ(FloatToString(0.5f), "0.500000");
    EXPECT_EQ(FloatToString(1e7f), "10000000.000000");
}

} // namespace
