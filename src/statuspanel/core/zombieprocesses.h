#pragma once

class CStartupSwitches;

/// Ends the processes of this user's running system that a system which has gone left behind, in
/// order: the dashboard, the web helper, the compositor and the server, and takes the names of the
/// blocks of servers that have ended from the run folder. A system whose server
/// answers is no stray, and a server that is starting is given the time to answer: then nothing
/// is ended, and the status app joins that system. Without `bForce`, does nothing when the
/// command line holds "-nokillprocess". Always true.
bool TerminateZombieProcesses(const CStartupSwitches& switches, bool bForce);
