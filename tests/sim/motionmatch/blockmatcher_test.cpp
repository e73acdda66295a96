#include "motionmatch/blockmatcher.h"

#include "support/motion/pannedpicture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t k_unWidth = 320;
constexpr uint32_t k_unHeight = 240;

std::vector<uint8_t> Picture(double flDx, double flDy, uint32_t unRowPitch) {
    return support::PannedPicture(k_unWidth, k_unHeight, flDx, flDy, unRowPitch);
}

struct Pan_t {
    double flDx;
    double flDy;
    uint32_t unRowPitch;
};

class PannedTexture : public testing::TestWithParam<Pan_t> {};

TEST_P(PannedTexture, VectorsPointBackAlongTheTrueMotion) {
    const Pan_t pan = GetParam();
    const std::vector<uint8_t> reference = Picture(0, 0, pan.unRowPitch);
    const std::vector<uint8_t> input = Picture(pan.flDx, pan.flDy, pan.unRowPitch);
    const BlockMatch_t match{.unBlockSize = 8, .unSearchRange = 32};
    const auto image = [&](const std::vector<uint8_t>& pixels) {
        return LumaImage_t{pixels, k_unWidth, k_unHeight, pan.unRowPitch};
    };

    const std::vector<BlockVector_t> vectors = MatchBlocks(image(reference), image(input), match);

    constexpr uint32_t k_unColumns = k_unWidth / 8, k_unRows = k_unHeight / 8;
    ASSERT_EQ(vectors.size(), k_unColumns * k_unRows);
    // Blocks whose content came in from beyond the edge have no true match.
    const uint32_t unMarginX = static_cast<uint32_t>(std::ceil(std::abs(pan.flDx) / 8)) + 1;
    const uint32_t unMarginY = static_cast<uint32_t>(std::ceil(std::abs(pan.flDy) / 8)) + 1;
    uint32_t unChecked = 0;
    for (uint32_t nRow = unMarginY; nRow + unMarginY < k_unRows; ++nRow)
        for (uint32_t nColumn = unMarginX; nColumn + unMarginX < k_unColumns; ++nColumn) {
            const BlockVector_t& vector = vectors[nRow * k_unColumns + nColumn];
            EXPECT_NEAR(vector.x, -4 * pan.flDx, 1.0) << "block " << nColumn << "," << nRow;
            EXPECT_NEAR(vector.y, -4 * pan.flDy, 1.0) << "block " << nColumn << "," << nRow;
            EXPECT_LT(vector.unCost, 8) << "block " << nColumn << "," << nRow;
            ++unChecked;
        }
    EXPECT_GT(unChecked, k_unColumns * k_unRows / 2);
}

INSTANTIATE_TEST_SUITE_P(Pans, PannedTexture,
                         testing::Values(Pan_t{0, 0, k_unWidth}, Pan_t{5, 0, k_unWidth},
                                         Pan_t{-3, 7, k_unWidth}, Pan_t{29, -22, k_unWidth},
                                         Pan_t{2.5, -1.25, k_unWidth},
                                         Pan_t{-12, 4, k_unWidth + 64}));

TEST(BlockMatcher, PicturesOfDifferentSizesHaveNoVectors) {
    const std::vector<uint8_t> pixels(k_unWidth * k_unHeight);
    EXPECT_TRUE(MatchBlocks({pixels, k_unWidth, k_unHeight, k_unWidth},
                            {pixels, k_unWidth, k_unHeight / 2, k_unWidth}, {})
                    .empty());
}

} // namespace
