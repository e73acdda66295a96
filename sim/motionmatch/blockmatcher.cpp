#include "motionmatch/blockmatcher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>

namespace {

/// The element of a grid stored row by row, with positions outside it taken from its edge.
template <class Element>
Element ClampedAt(const std::vector<Element>& grid, int32_t nWidth, int32_t nHeight, int32_t x,
                  int32_t y) {
    x = std::clamp(x, 0, nWidth - 1);
    y = std::clamp(y, 0, nHeight - 1);
    return grid[static_cast<size_t>(y) * nWidth + x];
}

/// One level of a picture's pyramid, rows packed.
struct Level_t {
    std::vector<uint8_t> pixels;
    int32_t nWidth = 0;
    int32_t nHeight = 0;

    uint8_t At(int32_t x, int32_t y) const { return ClampedAt(pixels, nWidth, nHeight, x, y); }
};

struct Offset_t {
    int32_t x = 0;
    int32_t y = 0;
};

Level_t Pack(const LumaImage_t& image) {
    Level_t level{.nWidth = static_cast<int32_t>(image.unWidth),
                  .nHeight = static_cast<int32_t>(image.unHeight)};
    level.pixels.resize(static_cast<size_t>(level.nWidth) * level.nHeight);
    for (int32_t y = 0; y < level.nHeight; ++y)
        std::copy_n(image.pixels.data() + static_cast<size_t>(y) * image.unRowPitch, level.nWidth,
                    level.pixels.data() + static_cast<size_t>(y) * level.nWidth);
    return level;
}

/// Each pixel the mean of a 2×2 square of the finer level.
Level_t Halve(const Level_t& finer) {
    Level_t level{.nWidth = std::max(1, finer.nWidth / 2),
                  .nHeight = std::max(1, finer.nHeight / 2)};
    level.pixels.resize(static_cast<size_t>(level.nWidth) * level.nHeight);
    for (int32_t y = 0; y < level.nHeight; ++y)
        for (int32_t x = 0; x < level.nWidth; ++x) {
            const uint32_t unSum = finer.At(2 * x, 2 * y) + finer.At(2 * x + 1, 2 * y) +
                                   finer.At(2 * x, 2 * y + 1) + finer.At(2 * x + 1, 2 * y + 1);
            level.pixels[static_cast<size_t>(y) * level.nWidth + x] =
                static_cast<uint8_t>((unSum + 2) / 4);
        }
    return level;
}

/// Sum of absolute differences between the input's block at `origin` and the reference's block
/// displaced by `offset`.
uint32_t Difference(const Level_t& reference, const Level_t& input, Offset_t origin,
                    Offset_t offset, int32_t nBlockSize) {
    const bool bInside = origin.x + offset.x >= 0 && origin.y + offset.y >= 0 &&
                         origin.x + offset.x + nBlockSize <= reference.nWidth &&
                         origin.y + offset.y + nBlockSize <= reference.nHeight &&
                         origin.x + nBlockSize <= input.nWidth &&
                         origin.y + nBlockSize <= input.nHeight;
    uint32_t unSum = 0;
    if (bInside) {
        for (int32_t y = 0; y < nBlockSize; ++y) {
            const uint8_t* pInput =
                &input.pixels[static_cast<size_t>(origin.y + y) * input.nWidth + origin.x];
            const uint8_t* pReference =
                &reference.pixels[static_cast<size_t>(origin.y + offset.y + y) * reference.nWidth +
                                  origin.x + offset.x];
            for (int32_t x = 0; x < nBlockSize; ++x)
                unSum += static_cast<uint32_t>(std::abs(pInput[x] - pReference[x]));
        }
        return unSum;
    }
    for (int32_t y = 0; y < nBlockSize; ++y)
        for (int32_t x = 0; x < nBlockSize; ++x)
            unSum += static_cast<uint32_t>(
                std::abs(input.At(origin.x + x, origin.y + y) -
                         reference.At(origin.x + offset.x + x, origin.y + offset.y + y)));
    return unSum;
}

/// The vectors of one level, in whole pixels of that level.
struct Field_t {
    std::vector<Offset_t> vectors;
    std::vector<uint32_t> costs;
    int32_t nColumns = 0;
    int32_t nRows = 0;

    Offset_t At(int32_t nColumn, int32_t nRow) const {
        return ClampedAt(vectors, nColumns, nRows, nColumn, nRow);
    }
};

class CLevelSearch {
public:
    CLevelSearch(const Level_t& reference, const Level_t& input, int32_t nBlockSize, int32_t nRange)
        : m_reference(reference), m_input(input), m_nBlockSize(nBlockSize), m_nRange(nRange) {}

    /// Every offset within the range; on a tie the one nearer no motion wins.
    Field_t SearchAll() const {
        Field_t field = MakeField();
        ForEachBlock(field, [&](Offset_t origin, Offset_t& best, uint32_t& unBest) {
            for (int32_t nRadius = 0; nRadius <= m_nRange && unBest != 0; ++nRadius)
                for (int32_t y = -nRadius; y <= nRadius; ++y)
                    for (int32_t x = -nRadius; x <= nRadius; ++x)
                        if (std::max(std::abs(x), std::abs(y)) == nRadius)
                            Try(origin, {x, y}, best, unBest);
        });
        return field;
    }

    /// The coarser level's vectors of the block and its neighbours, doubled, each refined by a
    /// pixel either way.
    Field_t Refine(const Field_t& coarser) const {
        Field_t field = MakeField();
        ForEachBlock(field, [&](Offset_t origin, Offset_t& best, uint32_t& unBest) {
            const int32_t nColumn = origin.x / m_nBlockSize / 2;
            const int32_t nRow = origin.y / m_nBlockSize / 2;
            constexpr std::array<Offset_t, 5> k_neighbours = {
                {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
            for (const Offset_t neighbour : k_neighbours) {
                const Offset_t guess = coarser.At(nColumn + neighbour.x, nRow + neighbour.y);
                for (int32_t y = -1; y <= 1 && unBest != 0; ++y)
                    for (int32_t x = -1; x <= 1 && unBest != 0; ++x)
                        Try(origin, {2 * guess.x + x, 2 * guess.y + y}, best, unBest);
            }
        });
        return field;
    }

    /// The vector of one block in quarter pixels: the best of the places within half a pixel of
    /// its whole-pixel one, the reference interpolated between pixels.
    BlockVector_t ToQuarterPixels(const Field_t& field, int32_t nColumn, int32_t nRow) const {
        const size_t unIndex = static_cast<size_t>(nRow) * field.nColumns + nColumn;
        const Offset_t best = field.vectors[unIndex];
        const Offset_t origin{nColumn * m_nBlockSize, nRow * m_nBlockSize};
        Offset_t bestQuarter{4 * best.x, 4 * best.y};
        // Nothing between pixels beats a perfect match, and a tie keeps the whole pixel.
        if (field.costs[unIndex] == 0)
            return {.x = static_cast<int16_t>(bestQuarter.x),
                    .y = static_cast<int16_t>(bestQuarter.y),
                    .unCost = 0};
        uint32_t unBest = UINT32_MAX;
        for (int32_t y = -2; y <= 2; ++y)
            for (int32_t x = -2; x <= 2; ++x) {
                const Offset_t quarter{4 * best.x + x, 4 * best.y + y};
                const uint32_t unCost = QuarterDifference(origin, quarter);
                // Ties keep the place nearest the whole pixel, which is looked at first.
                if (unCost < unBest || (unCost == unBest && x == 0 && y == 0)) {
                    unBest = unCost;
                    bestQuarter = quarter;
                }
            }
        const uint32_t unPixels = static_cast<uint32_t>(m_nBlockSize * m_nBlockSize);
        return {.x = static_cast<int16_t>(bestQuarter.x),
                .y = static_cast<int16_t>(bestQuarter.y),
                .unCost = static_cast<uint16_t>(std::min(255u, unBest / unPixels))};
    }

private:
    Field_t MakeField() const {
        Field_t field{.nColumns = (m_input.nWidth + m_nBlockSize - 1) / m_nBlockSize,
                      .nRows = (m_input.nHeight + m_nBlockSize - 1) / m_nBlockSize};
        field.vectors.resize(static_cast<size_t>(field.nColumns) * field.nRows);
        field.costs.resize(field.vectors.size());
        return field;
    }

    template <typename Search>
    void ForEachBlock(Field_t& field, Search search) const {
        for (int32_t nRow = 0; nRow < field.nRows; ++nRow)
            for (int32_t nColumn = 0; nColumn < field.nColumns; ++nColumn) {
                Offset_t best;
                uint32_t unBest = UINT32_MAX;
                search(Offset_t{nColumn * m_nBlockSize, nRow * m_nBlockSize}, best, unBest);
                const size_t unIndex = static_cast<size_t>(nRow) * field.nColumns + nColumn;
                field.vectors[unIndex] = best;
                field.costs[unIndex] = unBest;
            }
    }

    /// Like Difference, with the offset in quarter pixels and the reference interpolated.
    uint32_t QuarterDifference(Offset_t origin, Offset_t quarter) const {
        const int32_t nWholeX = quarter.x >> 2, nWholeY = quarter.y >> 2;
        const int32_t nPartX = quarter.x & 3, nPartY = quarter.y & 3;
        if (nPartX == 0 && nPartY == 0)
            return Difference(m_reference, m_input, origin, {nWholeX, nWholeY}, m_nBlockSize);
        const int32_t nLeft = origin.x + nWholeX, nTop = origin.y + nWholeY;
        if (nLeft >= 0 && nTop >= 0 && nLeft + m_nBlockSize + 1 <= m_reference.nWidth &&
            nTop + m_nBlockSize + 1 <= m_reference.nHeight &&
            origin.x + m_nBlockSize <= m_input.nWidth && origin.y + m_nBlockSize <= m_input.nHeight)
            return InsideQuarterDifference(origin, {nLeft, nTop}, nPartX, nPartY);
        uint32_t unSum = 0;
        for (int32_t y = 0; y < m_nBlockSize; ++y)
            for (int32_t x = 0; x < m_nBlockSize; ++x) {
                const int32_t nX = origin.x + x + nWholeX, nY = origin.y + y + nWholeY;
                const int32_t nTop =
                    m_reference.At(nX, nY) * (4 - nPartX) + m_reference.At(nX + 1, nY) * nPartX;
                const int32_t nBottom = m_reference.At(nX, nY + 1) * (4 - nPartX) +
                                        m_reference.At(nX + 1, nY + 1) * nPartX;
                const int32_t nSixteenths = nTop * (4 - nPartY) + nBottom * nPartY;
                unSum += static_cast<uint32_t>(
                    std::abs(16 * m_input.At(origin.x + x, origin.y + y) - nSixteenths));
            }
        return (unSum + 8) / 16;
    }

    /// QuarterDifference where the reference's pixels right of and below the block's displaced
    /// place are all inside it, read straight from the rows.
    uint32_t InsideQuarterDifference(Offset_t origin, Offset_t whole, int32_t nPartX,
                                     int32_t nPartY) const {
        const auto nRowLength = static_cast<size_t>(m_reference.nWidth);
        uint32_t unSum = 0;
        for (int32_t y = 0; y < m_nBlockSize; ++y) {
            const uint8_t* pTop = &m_reference.pixels[(whole.y + y) * nRowLength + whole.x];
            const uint8_t* pBottom = pTop + nRowLength;
            const uint8_t* pInput =
                &m_input.pixels[static_cast<size_t>(origin.y + y) * m_input.nWidth + origin.x];
            for (int32_t x = 0; x < m_nBlockSize; ++x) {
                const int32_t nTop = pTop[x] * (4 - nPartX) + pTop[x + 1] * nPartX;
                const int32_t nBottom = pBottom[x] * (4 - nPartX) + pBottom[x + 1] * nPartX;
                const int32_t nSixteenths = nTop * (4 - nPartY) + nBottom * nPartY;
                unSum += static_cast<uint32_t>(std::abs(16 * pInput[x] - nSixteenths));
            }
        }
        return (unSum + 8) / 16;
    }

    void Try(Offset_t origin, Offset_t offset, Offset_t& best, uint32_t& unBest) const {
        if (std::abs(offset.x) > m_nRange || std::abs(offset.y) > m_nRange)
            return;
        const uint32_t unCost = Difference(m_reference, m_input, origin, offset, m_nBlockSize);
        if (unCost < unBest) {
            unBest = unCost;
            best = offset;
        }
    }

    const Level_t& m_reference;
    const Level_t& m_input;
    const int32_t m_nBlockSize;
    const int32_t m_nRange;
};

/// Levels below the picture, until the coarsest search covers at most four pixels either way
/// or the picture would be smaller than a few blocks.
int32_t CoarserLevels(const LumaImage_t& image, const BlockMatch_t& match) {
    int32_t nLevels = 0;
    uint32_t unRange = match.unSearchRange;
    uint32_t unSide = std::min(image.unWidth, image.unHeight);
    while (unRange > 4 && unSide / 2 >= 4 * match.unBlockSize) {
        unRange = (unRange + 1) / 2;
        unSide /= 2;
        ++nLevels;
    }
    return nLevels;
}

} // namespace

std::vector<BlockVector_t> MatchBlocks(const LumaImage_t& reference, const LumaImage_t& input,
                                       const BlockMatch_t& match) {
    if (input.unWidth == 0 || input.unHeight == 0 || match.unBlockSize == 0 ||
        reference.unWidth != input.unWidth || reference.unHeight != input.unHeight)
        return {};

    const int32_t nCoarserLevels = CoarserLevels(input, match);
    std::vector<Level_t> references{Pack(reference)};
    std::vector<Level_t> inputs{Pack(input)};
    for (int32_t nLevel = 0; nLevel < nCoarserLevels; ++nLevel) {
        references.push_back(Halve(references.back()));
        inputs.push_back(Halve(inputs.back()));
    }

    const auto nBlockSize = static_cast<int32_t>(match.unBlockSize);
    const auto rangeAt = [&](int32_t nLevel) {
        return (static_cast<int32_t>(match.unSearchRange) + (1 << nLevel) - 1) >> nLevel;
    };
    Field_t field = CLevelSearch(references[nCoarserLevels], inputs[nCoarserLevels], nBlockSize,
                                 rangeAt(nCoarserLevels))
                        .SearchAll();
    for (int32_t nLevel = nCoarserLevels - 1; nLevel >= 0; --nLevel)
        field = CLevelSearch(references[nLevel], inputs[nLevel], nBlockSize, rangeAt(nLevel))
                    .Refine(field);

    const CLevelSearch finest(references[0], inputs[0], nBlockSize, rangeAt(0));
    std::vector<BlockVector_t> vectors;
    vectors.reserve(field.vectors.size());
    for (int32_t nRow = 0; nRow < field.nRows; ++nRow)
        for (int32_t nColumn = 0; nColumn < field.nColumns; ++nColumn)
            vectors.push_back(finest.ToQuarterPixels(field, nColumn, nRow));
    return vectors;
}
