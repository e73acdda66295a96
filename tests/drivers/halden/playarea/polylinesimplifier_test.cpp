#include "drivers/halden/playarea/polylinesimplifier.h"

#include <gmock/gmock.h>

namespace {

struct SimplifyCase_t {
    const char* pchName;
    std::vector<PlanePoint_t> points;
    std::vector<PlanePoint_t> expected;
};

TEST(SimplifyPolyline, KeepsTheEndsAndOnlyThePointsFartherThanTheTolerance) {
    const SimplifyCase_t cases[] = {
        {"nothing", {}, {}},
        {"one point twice", {{1, 2}}, {{1, 2}, {1, 2}}},
        {"two points", {{0, 0}, {3, 4}}, {{0, 0}, {3, 4}}},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {{0, 0}, {4, 0}}},
        {"collinear, not in order", {{0, 0}, {3, 0}, {1, 0}, {4, 0}}, {{0, 0}, {4, 0}}},
        {"within the tolerance", {{0, 0}, {1, 0.07f}, {2, -0.07f}, {3, 0}}, {{0, 0}, {3, 0}}},
        {"beyond it", {{0, 0}, {1, 0.09f}, {2, 0}}, {{0, 0}, {1, 0.09f}, {2, 0}}},
        {"a corner among collinear points",
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}},
         {{0, 0}, {2, 0}, {2, 2}}},
        {"a closed loop measures from its start",
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}},
         {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}},
        {"a loop that comes back within the tolerance",
         {{0, 0}, {0.05f, 0}, {0.05f, 0.05f}, {0, 0}},
         {{0, 0}, {0, 0}}},
    };
    for (const SimplifyCase_t& simplify : cases) {
        EXPECT_EQ(SimplifyPolyline(simplify.points, 0.08f), simplify.expected) << simplify.pchName;
    }
}

} // namespace
