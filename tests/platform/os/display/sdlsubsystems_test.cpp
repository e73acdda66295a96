#include "os/display/sdlsubsystems.h"
#include "os/library.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

namespace {

// Two drivers of one server start SDL on threads of their own, each with its own hidden copy of
// the display layer: their starts are ordered only if they take the program's lock.
TEST(SdlSubsystems, ALibraryInTheProgramStartsSdlUnderTheProgramsLock) {
    const std::optional<os::CLibrary> guest =
        os::CLibrary::Load(support::BuildPath("testbin/sdlstarts_guest.so"));
    ASSERT_TRUE(guest);
    const void* (*pfnGuestsLock)() = nullptr;
    ASSERT_TRUE(guest->Bind("SdlStartLockOfThisLibrary", pfnGuestsLock));

    const void* pProgramsLock = os::CSdlSubsystems::LockStarts().mutex();
    EXPECT_EQ(pfnGuestsLock(), pProgramsLock);
}

} // namespace
