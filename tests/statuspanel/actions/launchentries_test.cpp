// The menus' entries that start the system's own tools, on a running system: each shows
// only while its application is installed, so that none of them only says that it could not
// start it; room setup also hides while the headset's driver supplies the play area, as the
// simulated headset does unless the import of its bounds is off.

#include "controlleractions.h"

#include "support/privatefolders.h"
#include "tandril/applications.h"
#include "tandril/tandril_api.h"

#include <QAction>

namespace {

struct LaunchEntry_t {
    const char* pchAction;
    const char* pchAppKey;
    bool bNeedsPlayAreaOfOurOwn;
    /// What runs as the entry's menu opens.
    void (CQStatusPanelController::*pfnOpenMenu)();
};
constexpr LaunchEntry_t k_entries[] = {
    {"MenuAction_RunRoomSetup", "tandril.tool.lumetra_room_setup", true,
     &CQStatusPanelController::OnAboutToShowTrayMenu},
    {"MenuAction_RunTutorial", "tandril.tool.lumetra_tutorial", false,
     &CQStatusPanelController::OnAboutToShowTrayMenu},
    {"MenuAction_RunMediaPlayer", "tandril.tool.lumetra_media_player", false,
     &CQStatusPanelController::OnAboutToShowTrayMenu},
    {"MenuAction_Craftyard_RunTools", "tandril.tool.lumetra_environments_tools", false,
     &CQStatusPanelController::OnAboutToShowCraftyardMenu},
};

class LaunchEntries : public support::ControllerActions {
protected:
    void SetUp() override {
        ControllerActions::SetUp();
        ASSERT_TRUE(Controller().Init());
        Controller().InitTrayAndStatusWindow();
    }

    /// Whether the entry shows as its menu opens.
    static bool IsShown(const LaunchEntry_t& entry) {
        (Controller().*entry.pfnOpenMenu)();
        const QAction* pAction = Controller().GetMenuAction(entry.pchAction);
        return pAction && pAction->isVisible();
    }

    static vr::IVRApplications& Applications() {
        return *static_cast<vr::IVRApplications*>(
            vr::VR_GetGenericInterface(vr::IVRApplications_Version, nullptr));
    }
};

TEST_F(LaunchEntries, ShowOnlyWhileTheirApplicationIsInstalled) {
    for (const LaunchEntry_t& entry : k_entries)
        EXPECT_FALSE(IsShown(entry)) << entry.pchAction << " shows without its application";

    std::string sApplications;
    for (const LaunchEntry_t& entry : k_entries) {
        sApplications += std::string(sApplications.empty() ? "" : ",") + R"({"app_key": ")" +
                         entry.pchAppKey + R"(", "launch_type": "url", "url": "tool://"})";
    }
    const std::string sManifest = TempPath("tools.vrmanifest");
    support::WriteFile(sManifest, R"({"applications": [)" + sApplications + "]}");
    ASSERT_EQ(Applications().AddApplicationManifest(sManifest.c_str(), false),
              vr::VRApplicationError_None);
    for (const LaunchEntry_t& entry : k_entries) {
        EXPECT_EQ(IsShown(entry), !entry.bNeedsPlayAreaOfOurOwn)
            << entry.pchAction << " with the driver's play area";
    }
    // The settings' change reaches this process as an event.
    SetSetting("collisionBounds", "enableDriverBoundsImport", false);
    for (const LaunchEntry_t& entry : k_entries) {
        EXPECT_TRUE(WaitWithEvents([&] { return IsShown(entry); }))
            << entry.pchAction << " hides its installed application";
    }

    ASSERT_EQ(Applications().RemoveApplicationManifest(sManifest.c_str()),
              vr::VRApplicationError_None);
    for (const LaunchEntry_t& entry : k_entries)
        EXPECT_FALSE(IsShown(entry)) << entry.pchAction << " outlives its application";
}

} // namespace
