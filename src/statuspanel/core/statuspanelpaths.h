#pragma once

#include <string>

/// The folders that the status app finds once at start.
struct StatusPanelPaths_t {
    std::string sRuntime;
    std::string sConfig;
    std::string sLog;
    std::string
        sTools;        ///< The nearest ancestor of the program with a "tools" folder; may be empty.
    std::string sDemo; ///< "demo" beside the tools folder.
};

/// Repairs the path registry and opens the process log on the way. False when either fails.
bool GetStatusPanelPaths(StatusPanelPaths_t& paths);

/// The first ancestor of the path, up to "/", that holds a folder of that name; empty when none.
std::string FindAncestorSubfolder(const std::string& sPath, const std::string& sName);

/// The "icons", "translations", "data" and "stylesheets" prefixes of the content folder, then
/// "tools", "demo", "runtime", "config" and "log", for file names such as "icons:app_icon.png".
void RegisterSearchPaths(const StatusPanelPaths_t& paths);
