/*
 * Tests how a stroke drawn on the floor is thinned out while points arrive, and how a new stroke
 * relates to the one before. Each stroke is started first and then fed points.
 */
#include "scenemixer/playarea/playareaeditstate.h"

#include "vrcommon/math/vector.h"

#include <gtest/gtest.h>

namespace {

using Point_t = PlayAreaEditState::Point_t;

/// From 0 to 0.96 m along x, in steps of 4 cm.
void DrawLine(PlayAreaEditState& state) {
    state.StartStroke({});
    for (int nStep = 0; nStep <= 24; ++nStep)
        state.AddPoint({{0.04f * static_cast<float>(nStep), 0}});
}

float GetLastSpacing(const PlayAreaEditState& state) {
    // The last point is left out, as it may lie closer than the spacing. Fewer than three points
    // make at() throw.
    const std::vector<Point_t> points = state.GetStrokePoints();
    return Vector_Distance(points.at(points.size() - 2), points.at(points.size() - 3));
}

TEST(PlayAreaStroke, KeepsMorePointsInABendThanAlongALine) {
    PlayAreaEditState state;
    DrawLine(state);
    EXPECT_NEAR(GetLastSpacing(state), 0.12f, 1e-4f);

    state.StartStroke({{0, 0.3f}});
    for (float flAngle = 0; flAngle < 3; flAngle += 0.01f)
        state.AddPoint({{0.3f * std::sin(flAngle), 0.3f * std::cos(flAngle)}});
    EXPECT_NEAR(GetLastSpacing(state), 0.062f, 0.003f);
}

TEST(PlayAreaStroke, GoesOnFromEitherEndOrIsReplaced) {
    const struct {
        Point_t vStart;
        size_t unPoints;
        // The line keeps nine points, 0.12 m apart, and the new one makes ten. Starting near x = 0
        // turns the stroke round, so 0.96 comes first; a start far from both ends drops the old
        // line.
        float flFirstX;
    } cases[] = {{{{0.96f, 0.15f}}, 10, 0}, {{{0, 0.15f}}, 10, 0.96f}, {{{0.5f, 0.15f}}, 0, 0}};

    for (const auto& [vStart, unPoints, flFirstX] : cases) {
        PlayAreaEditState state;
        DrawLine(state);
        state.StartStroke(vStart);
        state.AddPoint(vStart);
        const std::vector<Point_t> points = state.GetStrokePoints();
        ASSERT_EQ(points.size(), unPoints);
        if (unPoints > 0) {
            EXPECT_NEAR(points.front().v[0], flFirstX, 1e-4f);
            EXPECT_EQ(points.back(), vStart);
        }
    }
}

} // namespace
