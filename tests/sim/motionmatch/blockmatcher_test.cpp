/*
 * Runs MatchBlocks on pairs of pictures whose true motion is known, because the second is the same
 * texture shifted by a given pan. Each pan is a test parameter; the vectors of the blocks far
 * enough from the edge are compared with it, and those that disagree are collected and held
 * against the share the case allows. A last test gives two pictures of different heights and
 * expects no vectors.
 */
#include "motionmatch/blockmatcher.h"

#include "support/motion/pannedpicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

namespace {

// Both sides divide evenly by 8 and by 4, so the blocks cover the picture: 40 by 30 of eight
// pixels, 80 by 60 of four.
constexpr uint32_t k_unWidth = 320;
constexpr uint32_t k_unHeight = 240;

std::vector<uint8_t> Picture(double flDx, double flDy, uint32_t unRowPitch) {
    return support::PannedPicture(k_unWidth, k_unHeight, flDx, flDy, unRowPitch);
}

// The pan is in pixels and may be fractional. A row pitch above the width puts padding after each
// row, which the matcher has to step over.
struct Pan_t {
    double flDx;
    double flDy;
    uint32_t unRowPitch;
    uint32_t unBlockSize = 8; ///< 4 is the optical-flow engine's, compared by its own code.
    /// Of the blocks away from the edge, those that may match elsewhere: a block of four pixels
    /// is small enough to find its like in the texture.
    double flStrayShare = 0;
};

class PannedTexture : public testing::TestWithParam<Pan_t> {};

TEST_P(PannedTexture, VectorsPointBackAlongTheTrueMotion) {
    const Pan_t pan = GetParam();
    const std::vector<uint8_t> reference = Picture(0, 0, pan.unRowPitch);
    const std::vector<uint8_t> input = Picture(pan.flDx, pan.flDy, pan.unRowPitch);
    const BlockMatch_t match{.unBlockSize = pan.unBlockSize};
    const auto image = [&](const std::vector<uint8_t>& pixels) {
        return LumaImage_t{pixels, k_unWidth, k_unHeight, pan.unRowPitch};
    };

    const std::vector<BlockVector_t> vectors = MatchBlocks(image(reference), image(input), match);

    const uint32_t unColumns = k_unWidth / pan.unBlockSize, unRows = k_unHeight / pan.unBlockSize;
    ASSERT_EQ(vectors.size(), unColumns * unRows);
    // Blocks whose content came in from beyond the edge have no true match.
    const auto margin = [&](double flPan) {
        // A pan of 29 with blocks of 8 reaches into ceil(3.625) = 4 columns; one more is left out
        // as reserve.
        return static_cast<uint32_t>(std::ceil(std::abs(flPan) / pan.unBlockSize)) + 1;
    };
    const uint32_t unMarginX = margin(pan.flDx), unMarginY = margin(pan.flDy);
    uint32_t unChecked = 0;
    std::vector<std::string> strays;
    // The margin is added on the left rather than taken from unRows, which is unsigned and would
    // wrap if the margin were larger.
    for (uint32_t nRow = unMarginY; nRow + unMarginY < unRows; ++nRow)
        for (uint32_t nColumn = unMarginX; nColumn + unMarginX < unColumns; ++nColumn) {
            const BlockVector_t& vector = vectors[nRow * unColumns + nColumn];
            // Vectors are in quarter pixels and point the other way: a pan of 2.5 should give x
            // near -10. One quarter pixel of error is allowed.
            if (std::abs(vector.x + 4 * pan.flDx) > 1.0 ||
                std::abs(vector.y + 4 * pan.flDy) > 1.0 || vector.unCost >= 8)
                strays.push_back(testing::PrintToString(
                    std::tuple(nColumn, nRow, vector.x, vector.y, vector.unCost)));
            ++unChecked;
        }
    // Keeps the margins from leaving too little to test. The pan of -40, 18 comes closest: 28 * 22
    // = 616 blocks of 1200, so a much larger pan needs a larger picture.
    EXPECT_GT(unChecked, unColumns * unRows / 2);
    // A share of 0 allows no stray at all; 0.05 of the 4256 blocks checked for the pan of 3.5,
    // -1.5 allows 212.
    EXPECT_LE(strays.size(), unChecked * pan.flStrayShare)
        << "blocks (column, row, x, y, cost): " << testing::PrintToString(strays);
}

INSTANTIATE_TEST_SUITE_P(Pans, PannedTexture,
                         testing::Values(Pan_t{0, 0, k_unWidth}, Pan_t{5, 0, k_unWidth},
                                         Pan_t{-3, 7, k_unWidth}, Pan_t{29, -22, k_unWidth},
                                         Pan_t{-40, 18, k_unWidth}, Pan_t{2.5, -1.25, k_unWidth},
                                         Pan_t{-12, 4, k_unWidth + 64},
                                         Pan_t{3.5, -1.5, k_unWidth, 4, 0.05},
                                         Pan_t{-12.25, 7, k_unWidth + 64, 4, 0.05}));

// The buffer is large enough for both sizes, so only the differing heights are under test.
TEST(BlockMatcher, PicturesOfDifferentSizesHaveNoVectors) {
    const std::vector<uint8_t> pixels(k_unWidth * k_unHeight);
    EXPECT_TRUE(MatchBlocks({pixels, k_unWidth, k_unHeight, k_unWidth},
                            {pixels, k_unWidth, k_unHeight / 2, k_unWidth}, {})
                    .empty());
}

} // namespace
