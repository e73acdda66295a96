/*
 * Runs UpdateCollisionBoundsFade with three sets of parameters through FindAllocatingReads and
 * expects no allocation from any of them once warm.
 */
#include "system/appframes/steadystate.h"
#include "system/client/connectedapplication.h"
#include "tandril/chaperonesetup.h"

using namespace vr;
using namespace testing;

namespace {

/// The compositor's process fades the play area's walls in every frame through its client library,
/// as this process does here.
using BoundsFade = ConnectedApplication;

TEST_F(BoundsFade, FadingTheWallsInAFrameAllocatesNothing) {
    IVRChaperoneInternal& chaperone = Get<IVRChaperoneInternal>(IVRChaperoneInternal_Version);
    uint32_t unWalls = 0;
    Get<IVRChaperoneSetup>(IVRChaperoneSetup_Version).GetLiveCollisionBoundsInfo(nullptr, &unWalls);
    // With no walls the fade would have nothing to work on, and the test would pass without
    // showing anything.
    ASSERT_GE(unWalls, 4u);

    const auto fade = [&chaperone](const CollisionBoundsFadeParams_t& params) {
        // The parameters are captured by value, because the temporaries in the table below are
        // gone before the reads run.
        return [&chaperone, params] { chaperone.UpdateCollisionBoundsFade(params); };
    };
    const Read_t reads[] = {
        {"the distance rule",
         fade({.flFadeDistance = 0.7f, .bTestOutside = true, .bPredictHeadset = true})},
        {"the distance rule, without the outside test", fade({.flFadeDistance = 0.7f})},
        {"every wall hidden", fade({.flFadeDistance = 0.7f, .bSuppress = true})},
    };
    EXPECT_THAT(FindAllocatingReads(reads), IsEmpty());
}

} // namespace
