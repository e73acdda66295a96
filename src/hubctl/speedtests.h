#pragma once

// Both run inside this process, in a namespace of its own, and need no running system.

/// Times round trips of five payload sizes to a thread that echoes them.
void RunPipeSpeedTest();

/// Times writes and reads of random properties, and checks what is read.
void RunPropertySpeedTest();
