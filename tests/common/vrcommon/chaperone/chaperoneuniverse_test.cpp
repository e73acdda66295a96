/*
 * Tests how a universe is read from its JSON text: the id, the zero poses, the walls and the play
 * area. Parse insists that the text itself is valid JSON, so an empty result means that the
 * universe was refused for its content.
 */
#include "vrcommon/chaperone/chaperoneuniverse.h"

#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"

#include <gtest/gtest.h>

namespace {

std::optional<CChaperoneUniverse> Parse(std::string_view svText) {
    Json::Value json;
    EXPECT_EQ(Json_ParseString(svText, json), JsonResult_Ok);
    return CChaperoneUniverse::FromJson(json);
}

TEST(ChaperoneUniverse, AStoredZeroPoseTurnsAfterItShifts) {
    const auto universe = Parse(R"({"universeID": 18446744073709551615,
        "standing": {"translation": [-1, 0.5, -2], "yaw": 1.5707964}})");
    ASSERT_TRUE(universe);
    // The id is a plain JSON number here and must arrive whole, although it is too large for a
    // signed integer and not exact as a double.
    EXPECT_EQ(universe->GetId(), UINT64_MAX);
    // The origin lies at (1, -0.5, 2) and faces -x; this point is one metre in front of it.
    const auto point =
        Matrix34_TransformPoint(universe->GetSetupStandingZeroPose().value(), {{0, -0.5f, 2}});
    // The shift takes (0, -0.5, 2) to (-1, 0, 0), and the quarter turn takes that to (0, 0, -1).
    // Turning first would end at (-3, 0, -2).
    EXPECT_LT(Vector_Distance(point, {{0, 0, -1}}), 1e-5f);
    EXPECT_FALSE(universe->GetSeatedZeroPose());
}

TEST(ChaperoneUniverse, MalformedUniversesAreRefused) {
    // From the third text on the id is good, so the refusal must come from the other field, such
    // as a pose without yaw or a wall with three corners instead of four.
    for (const char* pchText : {
             R"([])",
             R"({"play_area": [1, 1]})",
             R"({"universeID": "7", "seated": 3})",
             R"({"universeID": "7", "standing": {"translation": [0, 0], "yaw": 0}})",
             R"({"universeID": "7", "standing": {"translation": [0, 0, 0]}})",
             R"({"universeID": "7", "setup_standing2": {"translation": [1e9, 0, 0], "yaw": 0}})",
             R"({"universeID": "7", "play_area": [1, null]})",
             R"({"universeID": "7", "collision_bounds": {"a": 1}})",
             R"({"universeID": "7", "collision_bounds": [[[0, 0, 0], [0, 1, 0], [1, 1, 0]]]})",
         }) {
        EXPECT_FALSE(Parse(pchText)) << pchText;
    }
}

TEST(ChaperoneUniverse, ARoundPlayAreaIsClosedAndHasMoreWallsTheLargerItIs) {
    // The number of walls does not simply follow the radius: 0.5 gets as many as 1, and 10 gets
    // 40, not five times the 16 of radius 2.
    for (const auto& [flRadius, unWalls] : {std::pair(0.5f, 8u), {1, 8}, {2, 16}, {10, 40}}) {
        const auto universe =
            Parse(R"({"universeID": 1, "collision_radius": )" + std::to_string(flRadius) + "}");
        const ChaperoneBounds_t& walls = universe.value().GetBounds();
        ASSERT_EQ(walls.size(), unWalls);
        EXPECT_TRUE(walls.back().vCorners[3] == walls.front().vCorners[0]);
        EXPECT_NEAR(Vector_Length(walls[1].vCorners[0]), flRadius, 1e-5);
        // The play area's diagonal equals the circle's diameter: 4 for a radius of 2.
        EXPECT_NEAR(Vector_Length(universe->GetPlayAreaSize().value()), 2 * flRadius, 1e-4);
    }
    // A negative radius does not refuse the universe but gives it the default walls.
    EXPECT_TRUE(Chaperone_IsDefaultBounds(
        Parse(R"({"universeID": 1, "collision_radius": -1})").value().GetBounds()));
}

} // namespace
