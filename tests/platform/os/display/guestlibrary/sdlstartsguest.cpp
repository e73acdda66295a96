#include "os/display/sdlsubsystems.h"

/// The lock that this library's copy of the display layer takes to start SDL's subsystems.
extern "C" [[gnu::visibility("default")]] const void* SdlStartLockOfThisLibrary() {
    return os::CSdlSubsystems::LockStarts().mutex();
}
