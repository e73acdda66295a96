/*
 * Checks the arithmetic between desktop pixels and normalised input positions, and the pointer
 * radii that depend on a monitor's DPI. Positions are tested by a round trip, radii and DPI
 * against literal numbers. No display is opened.
 */
#include "deskview/inputinjector.h"
#include "deskview/randrmonitors.h"
#include "deskview/viewbase.h"

#include <gtest/gtest.h>

namespace {

TEST(InputMapping, EveryPixelComesBackFromItsNormalisedPosition) {
    // The rectangles are given by their edges, so the third is 3840 pixels wide and starts left of
    // zero. The single pixel would expose a division by the width minus one.
    const DesktopRect_t k_desktops[] = {
        {0, 0, 1280, 720},     {0, 0, 1920, 1080}, {-1920, 0, 1920, 1080},
        {0, -600, 3840, 2160}, {0, 0, 1, 1},
    };
    for (const DesktopRect_t& desktop : k_desktops) {
        SCOPED_TRACE(::testing::Message() << desktop.left << "," << desktop.top << " "
                                          << desktop.Width() << "x" << desktop.Height());
        int nFailures = 0;
        for (int32_t x = desktop.left; x < desktop.right && nFailures < 5; ++x) {
            // The row advances with the column and wraps at the height, so a single pass visits
            // each column and row without testing every pair.
            const int32_t y = desktop.top + (x - desktop.left) % desktop.Height();
            int32_t nDx = 0;
            int32_t nDy = 0;
            NormalisePosition({x, y}, desktop, &nDx, &nDy);
            EXPECT_GE(nDx, 0);
            EXPECT_LE(nDx, 65535);
            const DesktopPoint_t back = DenormalisePosition(nDx, nDy, desktop);
            if (back != DesktopPoint_t{x, y}) {
                ADD_FAILURE() << x << "," << y << " came back as " << back.x << "," << back.y;
                ++nFailures;
            }
        }
    }
}

TEST(InputMapping, RadiiGrowWithTheMonitorsResolution) {
    struct RadiusCase_t {
        uint32_t unDpi;
        int32_t nLock;
        int32_t nPhysical;
    };
    // Radii scale from 96 DPI and round down: 45 x 144 / 96 = 67.5 gives 67.
    for (const RadiusCase_t& radius : {RadiusCase_t{96, 45, 30}, {192, 90, 60}, {144, 67, 45}}) {
        SCOPED_TRACE(radius.unDpi);
        EXPECT_EQ(GetLockRadius(radius.unDpi), radius.nLock);
        EXPECT_EQ(GetPhysicalOverrideRadius(radius.unDpi), radius.nPhysical);
    }
    // 30 pixels at 96 DPI: 29 and 30 stay within it, 31 is beyond.
    EXPECT_FALSE(IsBeyondRadius({0, 0}, {29, 0}, 30));
    EXPECT_FALSE(IsBeyondRadius({0, 0}, {30, 0}, 30));
    EXPECT_TRUE(IsBeyondRadius({0, 0}, {31, 0}, 30));
    // The distance is measured diagonally: 32² + 32² = 2048 exceeds 45² = 2025, while 31² + 31² =
    // 1922 does not.
    EXPECT_TRUE(IsBeyondLockRadius({0, 0}, {32, 32}, 45));
    EXPECT_FALSE(IsBeyondLockRadius({0, 0}, {31, 31}, 45));
}

TEST(InputMapping, DpiComesFromTheMonitorsMillimetresElseTheDefault) {
    // 508 millimetres are 20 inches, and 1920 / 20 = 96. A zero in either argument gives the
    // default of 96.
    EXPECT_EQ(ComputeDpi(1920, 508), 96u);
    EXPECT_EQ(ComputeDpi(3840, 508), 192u);
    EXPECT_EQ(ComputeDpi(1280, 0), 96u);
    EXPECT_EQ(ComputeDpi(0, 300), 96u);
}

} // namespace
