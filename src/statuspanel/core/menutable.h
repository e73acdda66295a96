#pragma once

#include <cstdint>
#include <span>

/// The menus of the tray, in which the entries of the menu table sit.
enum class EStatusMenu : uint8_t {
    None, ///< An action that no menu shows: the status-bar toggle.
    Main,
    Playlist,
    RecentPlaylists,
    Devices,
    Craftyard,
    Developer,
    WebDevTools,
    Help,
};

enum class EMenuEntry : uint8_t {
    Action,
    Separator,
    /// A submenu, titled by the key, that holds the entries of eOpens; its aboutToShow goes to
    /// the slot, when one is named.
    Submenu,
};

/// How an action starts out.
enum EMenuActionFlags : uint32_t {
    MenuAction_Checkable = 1,
    /// Carries the translation of the key with "_URL" appended as its property "url".
    MenuAction_Link = 2,
    MenuAction_StartsHidden = 4,
    MenuAction_StartsDisabled = 8,
    /// The slot is the application's, not the controller's.
    MenuAction_ApplicationSlot = 16,
};

/// One row of the tray's menus, in the order in which they show. The slot is a normalised
/// signature ("OnQuitAction()") that is looked up by name when the menus are built.
struct StatusMenuEntry_t {
    EStatusMenu eMenu;
    EMenuEntry eKind;
    const char* pchKey;
    const char* pchSlot;
    uint32_t unFlags = 0;
    EStatusMenu eOpens = EStatusMenu::None;
};

/// The whole menu, from the first entry of the main menu to Quit.
std::span<const StatusMenuEntry_t> GetStatusMenuTable();

/// The controller's slots that it queues by name on its own timers.
std::span<const char* const> GetQueuedControllerSlots();
