#pragma once

// Both run inside this process, in a namespace of its own, and need no running system.

/// Times round trips of five payload sizes to a thread that echoes them. False when a run could
/// not connect or lost messages.
bool RunPipeSpeedTest();

/// Times writes and reads of random properties, and checks what is read. False when one failed.
bool RunPropertySpeedTest();
