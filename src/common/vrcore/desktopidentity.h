#pragma once

// How the desktop knows the system's windows. The status app and the windows that the web helper
// opens for it (settings, pairing, bindings) are one program to a person: a task bar groups them
// under one button, and finds their name and icon in the status app's desktop entry.

/// The status app's desktop entry without ".desktop"; on Wayland, the windows' application id.
inline constexpr char k_pchStatusPanelDesktopId[] = "lumetra-statuspanel";

/// The class half of the windows' WM_CLASS on X11, by which task bars group them.
inline constexpr char k_pchStatusPanelWindowClass[] = "statuspanel";
