#pragma once

#include "os/library.h"

#include <optional>

/// The desktop's window switcher, which lets a person pick a window that injected input cannot
/// reach. X has none of its own, so the desktop offers it as a library loaded by name.
class CWindowSwitcher {
public:
    /// The library's file name, found on the loader's search path.
    static constexpr const char* k_pchLibraryName = "windowswitcher.so";
    /// Its one entry point, which shows the switcher and returns at once: void (void).
    static constexpr const char* k_pchShowName = "ShowWindowSwitcher";

    /// False, with a log line, when the desktop offers no switcher.
    bool Show();

private:
    std::optional<os::CLibrary> m_library; ///< Loaded on first use.
    void (*m_pShow)() = nullptr;
};
