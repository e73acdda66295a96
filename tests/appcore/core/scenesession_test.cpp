#include "appcore/core/scenesession.h"

#include "os/thread.h"
#include "support/childprocess.h"
#include "support/rtpriolimit.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace vr;

int SessionNiceness() {
    const os::CResult<int> nNiceness = os::GetOwnSessionNiceness();
    return nNiceness ? *nNiceness : INT32_MAX;
}

/// Exits with 0 where the child's session is favoured just while the child is a scene
/// application, and just where it leads a session ("own") and may raise its niceness; with 2
/// where the kernel groups no sessions, and with 10 and more at the first step that went wrong.
CHILD_PROCESS(FollowTheApplicationType) {
    const std::optional<support::SessionNiceness_t> niceness =
        support::EnterSessionToFavour(arguments.at(0));
    if (!niceness)
        return 2;
    const auto [nBefore, nFavoured] = *niceness;
    const struct {
        EVRApplicationType eType;
        int nExpected;
    } steps[] = {
        {VRApplication_OpenXRInstance, nBefore}, {VRApplication_OpenXRScene, nFavoured},
        {VRApplication_Scene, nFavoured},        {VRApplication_Overlay, nBefore},
        {VRApplication_Scene, nFavoured},
    };
    {
        CSceneSessionFavour favour;
        for (int nStep = 0; const auto& [eType, nExpected] : steps) {
            favour.Follow(eType);
            if (SessionNiceness() != nExpected)
                return 10 + nStep;
            ++nStep;
        }
    }
    // Given back as the library lets go of the connection.
    return SessionNiceness() == nBefore ? 0 : 1;
}

// A scene application's session is favoured over the machine's others as long as it is one,
// where the application leads the session, and never the session of a shell that started it.
TEST(SceneSessionFavour, FollowsTheApplicationTypeInASessionOfItsOwnOnly) {
    for (const std::string sSession : {"own", "starter's"}) {
        SCOPED_TRACE(sSession);
        const std::optional<int> nCode =
            support::StartChild("FollowTheApplicationType", {sSession}).Wait();
        if (nCode == 2)
            GTEST_SKIP() << "The kernel does not group sessions for scheduling";
        EXPECT_EQ(nCode, 0);
    }
}

} // namespace
