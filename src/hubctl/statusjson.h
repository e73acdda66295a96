#pragma once

// The system's state and the scene application's frame statistics, as a JSON array. Both connect
// by themselves, and report a failure inside the JSON.

void PrintStatus();

/// One line a second.
void PrintStatusUntilQuit();
