#pragma once

class CStartupSwitches;

/// Where the status app's controller takes over: it owns the tray icon, the windows, the runtime
/// connection, the URL handler and the receiving end of second starts, and enters the Off and
/// then the Startup (or, with "-QuarnViveSetup", the Installing) state. Runs the event loop until
/// the application quits.
void RunStatusPanelController(const CStartupSwitches& switches);
