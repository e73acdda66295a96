#pragma once

#include "deskview/desktopgeometry.h"
#include "deskview/windowrecord.h"

#include <optional>
#include <vector>

class CXDisplay;

/// What the window views ask of the window manager for the window that they show, through EWMH
/// requests on the caller's connection. None of them waits for the window manager's answer.
namespace windowcontrol {

/// Brings the window forward and gives it the focus, as a pager does (`_NET_ACTIVE_WINDOW`).
/// A minimised window is restored on the way.
void Activate(const CXDisplay& display, WindowId_t window);

/// Gives the window the keyboard's focus at once, unless it or a window inside it has it, and
/// asks the window manager to bring it forward: keys typed after this call reach it.
void GiveKeyboardFocus(const CXDisplay& display, WindowId_t window);

/// Keeps the window above the others (`_NET_WM_STATE_ABOVE`), or no longer.
void SetAbove(const CXDisplay& display, WindowId_t window, bool bAbove);
bool IsAbove(const CXDisplay& display, WindowId_t window);

/// What the window asked of the window manager's frame (`_MOTIF_WM_HINTS`); empty for nothing.
using FrameHints_t = std::vector<unsigned long>;
FrameHints_t GetFrameHints(const CXDisplay& display, WindowId_t window);
/// Keeps the window's own hints but takes away resizing by its frame.
void SetNotResizable(const CXDisplay& display, WindowId_t window, const FrameHints_t& own);
/// Gives the window its own hints back; none when it had none.
void RestoreFrameHints(const CXDisplay& display, WindowId_t window, const FrameHints_t& own);

/// Whether the window is minimised (ICCCM `WM_STATE` iconic, or `_NET_WM_STATE_HIDDEN`).
bool IsMinimised(const CXDisplay& display, WindowId_t window);

/// The window's rectangle on the virtual desktop; empty when it has gone.
std::optional<DesktopRect_t> GetRect(const CXDisplay& display, WindowId_t window);

/// Shows the bare desktop, or the windows again (`_NET_SHOWING_DESKTOP`).
void ToggleShowingDesktop(const CXDisplay& display);

} // namespace windowcontrol
