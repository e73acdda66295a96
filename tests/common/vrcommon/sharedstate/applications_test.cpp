/*
 * Fills an application table in local memory by hand and checks how it is searched by process id
 * and by key, which scene state follows from its fields, and which keys are accepted.
 */
#include "vrcommon/sharedstate/applicationsstate.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplicationsState, LookupsStayWithinTheEntriesInUse) {
    const auto pState = std::make_unique<ApplicationsState_t>();
    pState->entries[0].key.fill('x');
    pState->entries[1] = {{"Some.App"}, 42};
    pState->unCount = 1;
    EXPECT_EQ(FindSharedAppIndexByPid(*pState, 42), std::nullopt);

    // A count beyond the array must not lead the search out of it. Entry 0 has no terminating zero
    // in its key, so comparing keys has to stop at the array's end too. Process id 0 matches
    // nothing, though entry 0 was never given an id.
    pState->unCount = UINT32_MAX;
    EXPECT_EQ(FindSharedAppIndexByPid(*pState, 42), 1u);
    EXPECT_EQ(FindSharedAppIndexByPid(*pState, 0), std::nullopt);
    EXPECT_EQ(FindSharedAppIndexByKey(*pState, "some.APP"), 1u);
    EXPECT_EQ(FindSharedAppIndexByKey(*pState, "some"), std::nullopt);
}

TEST(ApplicationsState, TheSceneStateFollowsAnApplicationsLife) {
    const auto pState = std::make_unique<ApplicationsState_t>();
    ApplicationsState_t& state = *pState;
    // The steps build on one another, as no step undoes what it doesn't name: frames are still
    // stalled when the skybox brings Running back, and process 10 is still starting when Quitting
    // wins.
    const std::pair<std::function<void()>, vr::EVRSceneApplicationState> life[] = {
        {[] {}, vr::EVRSceneApplicationState_None},
        {[&] { state.startingKey = {"app"}; }, vr::EVRSceneApplicationState_Starting},
        {[&] { state.startingKey = {}, state.unSceneProcessId = 9; },
         vr::EVRSceneApplicationState_Waiting},
        {[&] { state.unSceneFlags = SceneFlag_Frames; }, vr::EVRSceneApplicationState_Running},
        {[&] { state.bSceneFramesStalled = true; }, vr::EVRSceneApplicationState_Waiting},
        {[&] { state.unSceneFlags = SceneFlag_Skybox; }, vr::EVRSceneApplicationState_Running},
        {[&] { state.unStartingProcessId = 10; }, vr::EVRSceneApplicationState_Starting},
        {[&] { state.unQuittingProcessId = 9; }, vr::EVRSceneApplicationState_Quitting},
    };
    for (const auto& [Change, eExpected] : life) {
        Change();
        EXPECT_EQ(GetSceneApplicationState(state), eExpected);
    }
}

TEST(ApplicationsState, KeysAreShortAndPlain) {
    // 6 + 121 = 127 characters, the longest key accepted; 128 is refused.
    EXPECT_TRUE(IsValidAppKey("aZ0-._" + std::string(121, 'k')));
    for (const std::string& sKey : {std::string(128, 'k'), {}, {"a b"}, {"a/b"}, {"\xC3\xA4"}})
        EXPECT_FALSE(IsValidAppKey(sKey)) << sKey;
}

} // namespace
