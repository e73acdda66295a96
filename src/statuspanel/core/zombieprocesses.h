#pragma once

class CStartupSwitches;

/// Ends the system's processes that a crashed session left running in this running system, in
/// order: the dashboard, the web helper, the compositor and the server. Without `bForce`, does
/// nothing when the command line holds "-nokillprocess". Always true.
bool TerminateZombieProcesses(const CStartupSwitches& switches, bool bForce);
