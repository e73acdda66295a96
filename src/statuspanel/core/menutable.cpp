/*
 * Holds the status window's menus and a list of controller slots as constant data, and hands both
 * out as read-only spans. Menus, entries and slots are tied together by enum values and strings
 * rather than by calls. The compiler therefore does not notice when a name here no longer matches
 * the one used elsewhere, and renaming a slot or an entry means changing its text here as well.
 */
#include "statuspanel/core/menutable.h"

namespace {

using enum EStatusMenu;
using enum EMenuEntry;

// A row gives the menu it belongs to, its kind, its name, its slot, then optional flags and, for a
// submenu, the menu that it opens. For example, the "MenuAction_Devices" row sits in Main and
// opens Devices, and the rows starting with Devices are its content. Each submenu's row comes
// before the rows of its content, and rows of one menu stand in the order of its entries. On a
// submenu the slot is the one for its opening, or null if nothing has to be refreshed then. Names
// are also lookup keys: the Craftyard menu finds "MenuAction_Craftyard_RunTools" by this text to
// show or hide it.
constexpr StatusMenuEntry_t k_menuTable[] = {
    {Main, Action, "MenuAction_RunRoomSetup", "OnRunRoomSetupAction()"},
    {Main, Action, "MenuAction_RunTutorial", "OnRunTutorialAction()"},
    {Main, Action, "MenuAction_RunMediaPlayer", "OnRunMediaPlayerAction()"},
    {Main, Action, "MenuAction_ToggleDashboard", "OnToggleDashboardAction()"},
    {Main, Action, "MenuAction_Recenter", "OnRecenterAction()"},
    {Main, Separator, nullptr, nullptr},
    // Each opening of the menu connects these two to their show or hide slot.
    {Main, Action, "MenuAction_DisplayMirror", "OnShowHeadsetView()", MenuAction_Checkable},
    {Main, Action, "MenuAction_PerformanceGraph", "OnShowPerfGraph()", MenuAction_Checkable},
    {Main, Separator, nullptr, nullptr},
    {Main, Submenu, "MenuAction_MainPlaylistMenu", nullptr, 0, Playlist},
    {Playlist, Action, "MenuAction_PlaylistEditor", "OnPlaylistEditorAction()"},
    {Playlist, Action, "MenuAction_PlaylistPlayer", "OnRunPlaylistPlayerAction()"},
    {Playlist, Submenu, "MenuAction_RecentPlaylists", "OnAboutToShowRecentPlaylistMenu()", 0,
     RecentPlaylists},
    {RecentPlaylists, Action, "MenuAction_RunPlaylist", "OnOpenPlaylistPlayerAction()"},
    {RecentPlaylists, Separator, nullptr, nullptr},
    {RecentPlaylists, Action, "MenuAction_ClearRecentPlaylist",
     "OnClearRecentPlaylistPlayerAction()"},
    {Main, Submenu, "MenuAction_Devices", "OnAboutToShowDevicesMenu()", 0, Devices},
    {Devices, Action, "MenuAction_FirmwareUpdate", "OnFirmwareWizardAction()"},
    {Devices, Action, "MenuAction_PairingWizard", "OnPairingWizardAction()"},
    {Devices, Action, "MenuAction_ShowControllerBinding", "OnShowControllerBindingAction()"},
    {Devices, Action, "MenuAction_BluetoothSettings", "OnBluetoothSettingsAction()"},
    {Devices, Action, "MenuAction_BaseStationSettings", "OnBaseStationSettingsAction()"},
    {Devices, Action, "MenuAction_ShowManageTrackers", "OnShowManageTrackersAction()"},
    // The web helper's windows are listed before this separator each time the menu opens.
    {Devices, Separator, nullptr, nullptr, MenuAction_StartsHidden},
    {Devices, Action, "MenuAction_RebootVive", "OnRebootHMDUserCanCancel()",
     MenuAction_StartsHidden},
    {Main, Submenu, "MenuAction_Craftyard", "OnAboutToShowCraftyardMenu()", 0, Craftyard},
    {Craftyard, Action, "MenuAction_Craftyard_Browse", "OnBrowseCraftyardItemAction()"},
    {Craftyard, Action, "MenuAction_Craftyard_UploadItem",
     "OnShowUploadCraftyardItemDialogAction()"},
    {Craftyard, Action, "MenuAction_Craftyard_EditItem", "OnShowEditCraftyardItemDialogAction()"},
    {Craftyard, Separator, nullptr, nullptr},
    {Craftyard, Action, "MenuAction_Craftyard_RunTools", "OnRunCraftyardToolsAction()"},
    {Craftyard, Action, "MenuAction_Craftyard_ViewWiki", "OnViewCraftyardWikiAction()"},
    {Main, Separator, nullptr, nullptr},
    {Main, Action, "MenuAction_CreateSystemReport", "OnCreateSystemReportAction()"},
    {Main, Action, "MenuAction_ReportABug", "OnReportABugAction()", MenuAction_StartsHidden},
    {Main, Separator, nullptr, nullptr},
    {Main, Action, "MenuAction_Settings", "OnSettingsAction()"},
    {Main, Submenu, "MenuAction_Developer", "OnAboutToShowDeveloperMenu()", 0, Developer},
    {Developer, Action, "MenuAction_WebConsole", "OnOpenWebConsole()"},
    {Developer, Action, "MenuAction_DisplayFrameTiming", "OnOpenFrameTiming()"},
    {Developer, Action, "MenuAction_Layerscope", "OnOpenOverlayViewer()"},
    {Developer, Action, "MenuAction_SystemReportViewer", "OnOpenSystemReportViewer()"},
    {Developer, Action, "MenuAction_DebugCommands", "OnOpenDebugCommands()"},
    {Developer, Submenu, "MenuAction_WebDevTools", "OnAboutToShowWebDevToolsMenu()", 0,
     WebDevTools},
    {WebDevTools, Action, "MenuAction_WebDevToolsPlaceholder", nullptr, MenuAction_StartsDisabled},
    {Main, Submenu, "MenuAction_Help", nullptr, 0, Help},
    {Help, Action, "MenuAction_LumetraWebsite", "OnWebsiteAction()", MenuAction_Link},
    {Help, Action, "MenuAction_LumetraCommunity", "OnWebsiteAction()", MenuAction_Link},
    {Help, Action, "MenuAction_LumetraHardwareDiscussions", "OnWebsiteAction()", MenuAction_Link},
    {Help, Separator, nullptr, nullptr},
    {Help, Action, "MenuAction_LumetraDeveloperSupport", "OnWebsiteAction()", MenuAction_Link},
    {Help, Action, "MenuAction_QuarnWorksDeveloperSupport", "OnWebsiteAction()", MenuAction_Link},
    {Help, Separator, nullptr, nullptr},
    {Help, Action, "MenuAction_AboutQt", "aboutQt()", MenuAction_ApplicationSlot},
    {Help, Action, "MenuAction_About_statuspanel", "OnAboutAction()"},
    {Main, Separator, nullptr, nullptr},
    {Main, Action, "MenuAction_Quit", "OnQuitAction()"},
    {None, Action, "MenuAction_StatusBar", "OnStatusAction()", MenuAction_Checkable},
};

// Bare slot names, without the "()" that the menu table's slots carry, so a name can't be moved
// from one table to the other unchanged. They cover start-up, connection, shutdown and pause
// steps, then the firmware reminder, the mandatory update and the recovery of each kind of device.
constexpr const char* k_rpchQueuedSlots[] = {
    "InitStartup",
    "StartRuntimeConnection",
    "OnStartConnectingState",
    "OnSystemStatusChanged",
    "InitiateSystemShutdown",
    "InitiateSystemPause",
    "InitiateSystemUnpause",
    "OnWaitForFinalInteractions",
    "CheckFirmwareUpdateReminder",
    "OnHMDFirmwareMandatoryUpdate",
    "OnHMDFirmwareRecovery",
    "OnSentrelFirmwareRecovery",
    "OnDongleFirmwareRecovery",
    "OnDongleV2FirmwareRecovery",
    "OnControllerFirmwareRecovery",
    "OnGenericTrackerFirmwareRecovery",
    "OnSentrelV3FirmwareRecovery",
    "OnOnyxaCameraFirmwareRecovery",
};

} // namespace

// The span views a constant array with static storage, so it stays valid for the whole run and
// callers need no copy. Its length follows the array, so a row added above reaches callers without
// a count to update.
std::span<const StatusMenuEntry_t> GetStatusMenuTable() {
    return k_menuTable;
}

// Like the menu table, a view of static data that callers can keep. The elements are constant
// pointers to string literals, each ending in a null, so they can go straight to functions that
// take C strings.
std::span<const char* const> GetQueuedControllerSlots() {
    return k_rpchQueuedSlots;
}
