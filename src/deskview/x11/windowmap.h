#pragma once

#include "deskview/windowrecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct xcb_connection_t;
class CDesktopEntries;

using WindowMap_t = std::unordered_map<WindowId_t, WindowRecord_t>;

/// Whether the two maps list the same windows with the same titles. A reading after an event that
/// changed nothing a person could pick by (a window moved, or took a state that filters nothing)
/// is the same map, and sends no new list.
bool IsSameWindowMap(const WindowMap_t& current, const WindowMap_t& next);

/// The top-level windows that a person could pick, as the window manager lists them
/// (`_NET_CLIENT_LIST`), and what they can tell of the program that shows each.
///
/// It reads on an X connection of its own, which hears every change that could alter the list
/// (the list itself, the current desktop, and each listed window's state, type, input hints,
/// desktop and title), so a pass with nothing changed costs one look at the connection and no
/// round trip. Only the thread that made it uses it.
class CWindowMapReader {
public:
    /// Null when no X display opens.
    static std::unique_ptr<CWindowMapReader> Open();
    ~CWindowMapReader();
    CWindowMapReader(const CWindowMapReader&) = delete;
    CWindowMapReader& operator=(const CWindowMapReader&) = delete;

    /// The windows that pass the filters, keyed by window, with titles and without process
    /// information. Read again only when the server reported a change since the last reading.
    WindowMap_t Enumerate();

    /// Fills the record's process id, module path and product name from `_NET_WM_PID` and
    /// /proc. A process that is not this user's, or that has gone, is logged and left unopened.
    void ReadProcessInformation(WindowRecord_t& record);

    /// The window manager's `_NET_ACTIVE_WINDOW`; 0 when none.
    WindowId_t GetForegroundWindow();

private:
    struct Atoms_t;

    CWindowMapReader(xcb_connection_t* pConnection, uint32_t unRoot);

    void ReadPendingEvents();
    void WatchWindows(const std::vector<uint32_t>& windows);
    WindowMap_t ReadMap(const std::vector<uint32_t>& clients);

    xcb_connection_t* m_pConnection;
    uint32_t m_unRoot;
    std::unique_ptr<Atoms_t> m_pAtoms;
    std::unique_ptr<CDesktopEntries> m_pDesktopEntries;
    /// Windows whose changes this connection hears.
    std::unordered_set<uint32_t> m_watchedWindows;
    bool m_bChanged = true;
    WindowMap_t m_lastReading;
};
