#pragma once

#include <cstdint>
#include <string>

/// An X window id, as the window list and the window views name a top-level window.
using WindowId_t = uint64_t;

/// A top-level window that the dashboard may show, as the window map keeps it.
struct WindowRecord_t {
    WindowId_t window = 0;
    uint32_t unProcessId = 0;  ///< 0 until the process is known.
    bool bProcessOpen = false; ///< The process is one of this user's, so input can reach it.
    std::string sTitle;        ///< UTF-8.
    std::string sModulePath;   ///< The process's executable.
    std::string sProductName;  ///< The executable's desktop entry's name, else its file name.

    /// Whether injected input can reach the window.
    bool IsInteractable() const { return unProcessId != 0 && bProcessOpen; }
};
