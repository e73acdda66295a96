#pragma once

namespace support {

/// Makes a test that crashes take the processes that it started with it. Left running, a desktop's
/// X server or a started system holds the output that ctest reads, and ctest then waits for them
/// until the test's time-out instead of reporting the crash at once. On a fatal signal the handler
/// stops every descendant of this process, so that none can start another, kills them all, and
/// lets the signal take its course: the handler that was there before, or the default action.
void KillDescendantsOnCrash();

} // namespace support
