/*
 * Builds foveation patterns for a fixed grid and compares the density of single cells with
 * expected values, with environment variables set to override the level. One test runs in this
 * process and unsets its variable after each case, while the square pattern is read in a child
 * process that reports through its output.
 */
#include "appcore/compositor/foveationpattern.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

using namespace support;
using enum EFoveationLevel;

namespace {

using FoveationPattern = PrivateSystem;

/// Of a picture of 121 by 101 cells, whose centre is (60, 50).
int GetDensity(EFoveationLevel eLevel, size_t x, size_t y) {
    // The three bytes already present must be replaced, not added to, or the size check fails.
    std::vector<uint8_t> pattern{1, 2, 3};
    BuildFoveationPattern(eLevel, 121, 101, pattern);
    EXPECT_EQ(pattern.size(), 2u * 121 * 101);
    // Cells lie row by row with two equal bytes each, so the centre begins at 2 * (50 * 121 + 60)
    // = 12220.
    const size_t unCell = 2 * (y * 121 + x);
    EXPECT_EQ(pattern.at(unCell), pattern.at(unCell + 1));
    return pattern.at(unCell);
}

TEST_F(FoveationPattern, TheDensityFallsWithTheDistanceFromTheCentre) {
    const struct {
        EFoveationLevel eLevel;
        const char *pchVariable, *pchValue;
        size_t x, y;
        int nDensity;
    } cases[] = {{High, "FOVE_LEVEL", "", 60, 50, 255},
                 {High, "FOVE_LEVEL", "", 90, 50, 127},
                 {High, "FOVE_LEVEL", "", 60, 20, 127},
                 {High, "FOVE_LEVEL", "", 0, 0, 32},
                 {Low, "FOVE_LEVEL", "", 120, 50, 85},
                 {EFoveationLevel(4), "FOVE_LEVEL", "", 0, 0, 255},
                 {None, "FOVE_LEVEL", "med", 0, 0, 56},
                 {High, "FOVE_LEVEL", "Low", 0, 0, 32},
                 {High, "FOVE_MIN", "100", 0, 0, 100},
                 {High, "FOVE_MIN", "9999", 0, 0, 255},
                 {High, "FOVE_INNER", "0.4", 0, 0, 32},
                 {High, "FOVE_OUTER", "far", 90, 50, 127},
                 {High, "FOVE_OUTER", "1e300", 90, 50, 127}};
    for (const auto& [eLevel, pchVariable, pchValue, x, y, nDensity] : cases) {
        SetVariable(pchVariable, pchValue);
        EXPECT_NEAR(GetDensity(eLevel, x, y), nDensity, 1) << pchVariable << "=" << pchValue;
        SetVariable(pchVariable, std::nullopt);
    }
}

CHILD_PROCESS(ReadRectangles) {
    // These rows lie 0, 11, 14, 16 and 40 cells from the centre.
    for (const size_t y : {50, 39, 36, 34, 10})
        TellParent(std::to_string(GetDensity(High, 60, y)));
    return 0;
}

TEST_F(FoveationPattern, RectanglesLieOneInsideTheOther) {
    SetVariable("FOVE_SQUARE", "1");
    EXPECT_EQ(StartChild("ReadRectangles").ReadAll(), "255\n168\n118\n80\n56\n");
}

} // namespace
