#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "support/logcapture.h"
#include "tandril/tandril_api.h"

#include <QSettings>

#include <gtest/gtest.h>

namespace {

using namespace support;

constexpr EDismissableWarning k_permanent = DismissableWarning_OpenXRDefaultRuntimePrompt;
constexpr EDismissableWarning k_forThisRun = DismissableWarning_EnableAppContainers;
constexpr EDismissableWarning k_untilRaisedAgain = DismissableWarning_HDCPError;
constexpr EDismissableWarning k_notDismissable = 1ull << 6;

TEST(DismissableWarningStore, NamesCategoriesAndTheMaskFollowTheCatalogue) {
    EXPECT_EQ(CDismissableWarningStore::GetName(DismissableWarning_LumetraUpdated),
              "DismissableWarning_LumetraUpdated");
    EXPECT_EQ(CDismissableWarningStore::GetName(1ull << 45),
              "DismissableWarning_InstallHtcViveHubPrompt");
    EXPECT_EQ(CDismissableWarningStore::GetName(1ull << 46), "DismissableWarning_UnknownWarning_0");
    EXPECT_EQ(CDismissableWarningStore::GetName(0x3), "DismissableWarning_UnknownWarning_3");
    EXPECT_EQ(CDismissableWarningStore::GetCategory(k_permanent), DismissCategory_Permanent);
    EXPECT_EQ(CDismissableWarningStore::GetCategory(k_notDismissable), std::nullopt);
    EXPECT_TRUE(CDismissableWarningStore::IsShownWithStatusAlerts(k_untilRaisedAgain));
    EXPECT_FALSE(
        CDismissableWarningStore::IsShownWithStatusAlerts(DismissableWarning_LumetraUpdated));

    const CLogCapture log;
    CDismissableWarningStore store;
    EXPECT_TRUE(store.Add(DismissableWarning_LumetraUpdated, {"https://news", "1.2.3"}));
    EXPECT_FALSE(store.Add(DismissableWarning_LumetraUpdated, {"https://news", "1.2.4"}));
    EXPECT_TRUE(store.Add(k_untilRaisedAgain, {}));
    EXPECT_EQ(store.GetActiveMask(), DismissableWarning_LumetraUpdated | k_untilRaisedAgain);
    EXPECT_TRUE(store.HasActiveShownWithStatusAlerts());
    EXPECT_TRUE(store.GetTime(k_untilRaisedAgain).isValid());
    EXPECT_TRUE(store.Remove(DismissableWarning_LumetraUpdated));
    EXPECT_FALSE(store.Remove(DismissableWarning_LumetraUpdated));
    // The arguments of the last raise outlive it, for the row that still shows it.
    EXPECT_EQ(store.GetArguments(DismissableWarning_LumetraUpdated),
              QStringList({"https://news", "1.2.4"}));
    EXPECT_TRUE(log.Contains(
        "[Dismissable Warning Added] DismissableWarning_LumetraUpdated https://news 1.2.3"));
    EXPECT_TRUE(log.Contains("[Dismissable Warning Removed] DismissableWarning_LumetraUpdated"));
}

class StatusWarningSystem : public StatusPanelSystem {
protected:
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

    void ConnectStatusApp() {
        Application();
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
    }

    void RestartSystem() {
        CQVRController::Instance()->Shutdown(true);
        StopServer();
        StartSystem();
        ASSERT_TRUE(CQVRController::Instance()->ConnectToRuntime());
    }
};

TEST_F(StatusWarningSystem, PermanentDismissalsOutliveTheSystemAndTheAppOthersDoNot) {
    StartSystem();
    ConnectStatusApp();
    {
        CDismissableWarningStore store;
        for (const EDismissableWarning eWarning :
             {k_permanent, k_forThisRun, k_untilRaisedAgain, k_notDismissable}) {
            store.Add(eWarning, {});
            store.Dismiss(eWarning, false);
            EXPECT_FALSE(store.IsActive(eWarning));
        }
        // Kept for good although its category lasts for the run only.
        store.Add(DismissableWarning_DisplayInExtendedMode, {});
        store.Dismiss(DismissableWarning_DisplayInExtendedMode, true);

        EXPECT_TRUE(store.IsDismissed(k_permanent));
        EXPECT_TRUE(store.IsDismissed(k_forThisRun));
        EXPECT_FALSE(store.IsDismissed(k_untilRaisedAgain));
        EXPECT_FALSE(store.IsDismissed(k_notDismissable));
    }

    // A new status app on a restarted system.
    RestartSystem();
    CDismissableWarningStore restarted;
    EXPECT_TRUE(restarted.IsDismissed(k_permanent));
    EXPECT_TRUE(restarted.IsDismissed(DismissableWarning_DisplayInExtendedMode));
    EXPECT_FALSE(restarted.IsDismissed(k_forThisRun));
    EXPECT_FALSE(restarted.IsDismissed(k_untilRaisedAgain));

    restarted.ResetDismissed(k_permanent);
    EXPECT_FALSE(restarted.IsDismissed(k_permanent));
    RestartSystem();
    CDismissableWarningStore again;
    EXPECT_FALSE(again.IsDismissed(k_permanent));
    EXPECT_TRUE(again.IsDismissed(DismissableWarning_DisplayInExtendedMode));
    again.ResetAllDismissed();
    EXPECT_FALSE(again.IsDismissed(DismissableWarning_DisplayInExtendedMode));
}

TEST_F(StatusWarningSystem, DismissalsOfTheOlderStoreMoveIntoTheRuntimesSettingsOnce) {
    StartSystem();
    ConnectStatusApp();
    QCoreApplication::setOrganizationName("lumetra-test");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(TempPath("qsettings")));
    {
        QSettings older;
        older.setValue("dismissedWarnings/DismissableWarning_HDCPError", false);
        older.setValue("dismissedWarnings/DismissableWarning_UpgradeGraphicsDriver", true);
    }
    CQVRStatusController::Instance()->MigrateDismissedWarnings();

    vr::IVRSettings* pSettings = vr::VRSettings();
    // Whatever the old value; the two first-time hints go with it.
    for (const char* pchKey :
         {"DismissableWarning_HDCPError", "DismissableWarning_RunTutorialAgain",
          "DismissableWarning_WarningsForTheFirstTime"}) {
        EXPECT_TRUE(pSettings->GetBool("DismissedWarnings", pchKey)) << pchKey;
    }
    // An id that no longer means what it meant then stays behind.
    EXPECT_FALSE(
        pSettings->GetBool("DismissedWarnings", "DismissableWarning_UpgradeGraphicsDriver"));
    EXPECT_FALSE(QSettings().childGroups().contains("dismissedWarnings"));
}

} // namespace
