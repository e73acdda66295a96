#include "motionmatch/blockmatcher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <emmintrin.h>

namespace {

/// Blocks as wide as a multiple of this are compared eight pixels at a time.
constexpr int32_t k_nLanes = 8;
/// Blocks of this side are compared two rows at a time, four pixels of each.
constexpr int32_t k_nHalfLanes = 4;

uint32_t SumOfLanes(__m128i sums) {
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
    sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}

__m128i LoadEight(const uint8_t* pPixels) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pPixels));
}

/// Four pixels of one row and the four below them in the next, as eight bytes.
__m128i LoadFourOfTwoRows(const uint8_t* pPixels, size_t unRowLength) {
    int32_t nUpper = 0, nLower = 0;
    std::memcpy(&nUpper, pPixels, sizeof(nUpper));
    std::memcpy(&nLower, pPixels + unRowLength, sizeof(nLower));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(nUpper), _mm_cvtsi32_si128(nLower));
}

/// Sum of absolute differences of two squares of `nSide` pixels, a multiple of eight, whose rows
/// are the given lengths apart.
uint32_t SquareDifference(const uint8_t* pInput, size_t unInputRow, const uint8_t* pReference,
                          size_t unReferenceRow, int32_t nSide) {
    __m128i sums = _mm_setzero_si128();
    for (int32_t y = 0; y < nSide; ++y, pInput += unInputRow, pReference += unReferenceRow)
        for (int32_t x = 0; x < nSide; x += k_nLanes)
            sums =
                _mm_add_epi64(sums, _mm_sad_epu8(LoadEight(pInput + x), LoadEight(pReference + x)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(sums));
}

/// The same for squares of four pixels, two rows at a time.
uint32_t FourSquareDifference(const uint8_t* pInput, size_t unInputRow, const uint8_t* pReference,
                              size_t unReferenceRow) {
    const __m128i upper = _mm_sad_epu8(LoadFourOfTwoRows(pInput, unInputRow),
                                       LoadFourOfTwoRows(pReference, unReferenceRow));
    const __m128i lower =
        _mm_sad_epu8(LoadFourOfTwoRows(pInput + 2 * unInputRow, unInputRow),
                     LoadFourOfTwoRows(pReference + 2 * unReferenceRow, unReferenceRow));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_add_epi64(upper, lower)));
}

/// Interpolation of eight pixels at once between a reference's pixels, `nPartX` and `nPartY` of
/// 4 of the way right and down, in sixteenths of a level, against eight pixels of the input.
class CQuarterLanes {
public:
    CQuarterLanes(int32_t nPartX, int32_t nPartY)
        : m_left(_mm_set1_epi16(static_cast<int16_t>(4 - nPartX))),
          m_right(_mm_set1_epi16(static_cast<int16_t>(nPartX))),
          m_upper(_mm_set1_epi16(static_cast<int16_t>(4 - nPartY))),
          m_lower(_mm_set1_epi16(static_cast<int16_t>(nPartY))) {}

    static __m128i Widen(__m128i pixels) { return _mm_unpacklo_epi8(pixels, _mm_setzero_si128()); }
    /// Eight pixels, and the eight one pixel right of them, interpolated across.
    __m128i Across(__m128i pixels, __m128i rightOfThem) const {
        return _mm_add_epi16(_mm_mullo_epi16(Widen(pixels), m_left),
                             _mm_mullo_epi16(Widen(rightOfThem), m_right));
    }
    /// |16 · input − reference| in pairs of lanes, between two rows interpolated across.
    __m128i Difference(__m128i above, __m128i below, __m128i input) const {
        // At most 16 · 255, which 16 bits hold with their sign.
        const __m128i sixteenths =
            _mm_add_epi16(_mm_mullo_epi16(above, m_upper), _mm_mullo_epi16(below, m_lower));
        const __m128i scaled = _mm_slli_epi16(Widen(input), 4);
        const __m128i difference =
            _mm_max_epi16(_mm_sub_epi16(scaled, sixteenths), _mm_sub_epi16(sixteenths, scaled));
        return _mm_madd_epi16(difference, _mm_set1_epi16(1));
    }

private:
    __m128i m_left, m_right, m_upper, m_lower;
};

/// The same with the reference interpolated between its pixels by quarters, `nPartX` and `nPartY`
/// of 4, in sixteenths of a level: |16 · input − reference| summed. The reference's rows reach a
/// pixel right of and below the square.
uint32_t InterpolatedSquareDifference(const uint8_t* pInput, size_t unInputRow,
                                      const uint8_t* pReference, size_t unReferenceRow,
                                      int32_t nSide, int32_t nPartX, int32_t nPartY) {
    const CQuarterLanes lanes(nPartX, nPartY);
    const auto across = [&](const uint8_t* pRow) {
        return lanes.Across(LoadEight(pRow), LoadEight(pRow + 1));
    };
    __m128i sums = _mm_setzero_si128();
    for (int32_t x = 0; x < nSide; x += k_nLanes) {
        // Each row of the reference, interpolated across, serves the output rows above and below.
        __m128i above = across(pReference + x);
        const uint8_t* pBelow = pReference + unReferenceRow + x;
        const uint8_t* pInputRow = pInput + x;
        for (int32_t y = 0; y < nSide; ++y, pBelow += unReferenceRow, pInputRow += unInputRow) {
            const __m128i below = across(pBelow);
            sums = _mm_add_epi32(sums, lanes.Difference(above, below, LoadEight(pInputRow)));
            above = below;
        }
    }
    return SumOfLanes(sums);
}

/// InterpolatedSquareDifference for squares of four pixels: two rows of four in the eight lanes.
uint32_t InterpolatedFourSquareDifference(const uint8_t* pInput, size_t unInputRow,
                                          const uint8_t* pReference, size_t unReferenceRow,
                                          int32_t nPartX, int32_t nPartY) {
    const CQuarterLanes lanes(nPartX, nPartY);
    // Rows y and y + 1 of the reference, each interpolated across.
    const auto across = [&](const uint8_t* pRow) {
        return lanes.Across(LoadFourOfTwoRows(pRow, unReferenceRow),
                            LoadFourOfTwoRows(pRow + 1, unReferenceRow));
    };
    __m128i sums = _mm_setzero_si128();
    for (int32_t y = 0; y < k_nHalfLanes; y += 2) {
        const uint8_t* pAbove = pReference + y * unReferenceRow;
        sums = _mm_add_epi32(
            sums, lanes.Difference(across(pAbove), across(pAbove + unReferenceRow),
                                   LoadFourOfTwoRows(pInput + y * unInputRow, unInputRow)));
    }
    return SumOfLanes(sums);
}

/// Rows of blocks that are worth a thread of their own, and the most threads that one picture
/// takes.
constexpr int32_t k_nRowsPerBand = 16;
constexpr int32_t k_nMaxBands = 4;

/// `work(first, end)` over the rows in bands, each but the first on a thread of its own: every
/// block is matched on its own, so the bands never share what they write.
template <typename Work>
void InBands(int32_t nRows, const Work& work) {
    const int32_t nBands = std::clamp(nRows / k_nRowsPerBand, 1, k_nMaxBands);
    std::vector<std::jthread> others;
    others.reserve(static_cast<size_t>(nBands - 1));
    for (int32_t nBand = 1; nBand < nBands; ++nBand)
        others.emplace_back([&work, nRows, nBand, nBands] {
            work(nRows * nBand / nBands, nRows * (nBand + 1) / nBands);
        });
    work(0, nRows / nBands);
}

/// The element of a grid stored row by row, with positions outside it taken from its edge.
template <class Element>
Element ClampedAt(const std::vector<Element>& grid, int32_t nWidth, int32_t nHeight, int32_t x,
                  int32_t y) {
    x = std::clamp(x, 0, nWidth - 1);
    y = std::clamp(y, 0, nHeight - 1);
    return grid[static_cast<size_t>(y) * nWidth + x];
}

struct Offset_t {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Offset_t&) const = default;
};

/// One level of a picture's pyramid, with a margin around it that repeats its edge, so that a
/// block displaced beyond the picture reads as it would with each position clamped to the edge.
struct Level_t {
    std::vector<uint8_t> pixels; ///< Margin included.
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nMargin = 0;

    Level_t(int32_t nLevelWidth, int32_t nLevelHeight, int32_t nLevelMargin)
        : pixels(static_cast<size_t>(nLevelWidth + 2 * nLevelMargin) *
                 (nLevelHeight + 2 * nLevelMargin)),
          nWidth(nLevelWidth), nHeight(nLevelHeight), nMargin(nLevelMargin) {}

    size_t RowLength() const { return static_cast<size_t>(nWidth + 2 * nMargin); }
    /// Row y's pixel 0; from -nMargin to nWidth + nMargin - 1 either way.
    uint8_t* Row(int32_t y) {
        return &pixels[static_cast<size_t>(y + nMargin) * RowLength() + nMargin];
    }
    const uint8_t* Row(int32_t y) const { return const_cast<Level_t*>(this)->Row(y); }
    const uint8_t* At(Offset_t position) const { return Row(position.y) + position.x; }

    /// Fills the margin from the picture's edge, once the picture is in place.
    void RepeatEdges() {
        for (int32_t y = 0; y < nHeight; ++y) {
            uint8_t* pRow = Row(y);
            std::fill(pRow - nMargin, pRow, pRow[0]);
            std::fill(pRow + nWidth, pRow + nWidth + nMargin, pRow[nWidth - 1]);
        }
        for (int32_t y = 1; y <= nMargin; ++y) {
            std::copy_n(Row(0) - nMargin, RowLength(), Row(-y) - nMargin);
            std::copy_n(Row(nHeight - 1) - nMargin, RowLength(), Row(nHeight - 1 + y) - nMargin);
        }
    }
};

Level_t Pack(const LumaImage_t& image, int32_t nMargin) {
    Level_t level(static_cast<int32_t>(image.unWidth), static_cast<int32_t>(image.unHeight),
                  nMargin);
    for (int32_t y = 0; y < level.nHeight; ++y)
        std::copy_n(image.pixels.data() + static_cast<size_t>(y) * image.unRowPitch, level.nWidth,
                    level.Row(y));
    level.RepeatEdges();
    return level;
}

/// Each pixel the mean of a 2×2 square of the finer level.
Level_t Halve(const Level_t& finer) {
    Level_t level(std::max(1, finer.nWidth / 2), std::max(1, finer.nHeight / 2), finer.nMargin);
    for (int32_t y = 0; y < level.nHeight; ++y) {
        const uint8_t* pUpper = finer.Row(2 * y);
        const uint8_t* pLower = finer.Row(2 * y + 1);
        uint8_t* pOut = level.Row(y);
        for (int32_t x = 0; x < level.nWidth; ++x) {
            const uint32_t unSum =
                pUpper[2 * x] + pUpper[2 * x + 1] + pLower[2 * x] + pLower[2 * x + 1];
            pOut[x] = static_cast<uint8_t>((unSum + 2) / 4);
        }
    }
    level.RepeatEdges();
    return level;
}

/// Sum of absolute differences between the input's block at `origin` and the reference's block
/// displaced by `offset`.
uint32_t Difference(const Level_t& reference, const Level_t& input, Offset_t origin,
                    Offset_t offset, int32_t nBlockSize) {
    const uint8_t* pInput = input.At(origin);
    const uint8_t* pReference = reference.At({origin.x + offset.x, origin.y + offset.y});
    if (nBlockSize % k_nLanes == 0)
        return SquareDifference(pInput, input.RowLength(), pReference, reference.RowLength(),
                                nBlockSize);
    if (nBlockSize == k_nHalfLanes)
        return FourSquareDifference(pInput, input.RowLength(), pReference, reference.RowLength());
    uint32_t unSum = 0;
    for (int32_t y = 0; y < nBlockSize;
         ++y, pInput += input.RowLength(), pReference += reference.RowLength())
        for (int32_t x = 0; x < nBlockSize; ++x)
            unSum += static_cast<uint32_t>(std::abs(pInput[x] - pReference[x]));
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
            std::array<Offset_t, k_neighbours.size()> guesses;
            for (size_t i = 0; i < k_neighbours.size(); ++i) {
                const Offset_t guess = guesses[i] =
                    coarser.At(nColumn + k_neighbours[i].x, nRow + k_neighbours[i].y);
                // Neighbours moving alike would only try the same places again, which never win.
                if (std::find(guesses.begin(), guesses.begin() + i, guess) != guesses.begin() + i)
                    continue;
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
        InBands(field.nRows, [&](int32_t nFirstRow, int32_t nEndRow) {
            for (int32_t nRow = nFirstRow; nRow < nEndRow; ++nRow)
                for (int32_t nColumn = 0; nColumn < field.nColumns; ++nColumn) {
                    Offset_t best;
                    uint32_t unBest = UINT32_MAX;
                    search(Offset_t{nColumn * m_nBlockSize, nRow * m_nBlockSize}, best, unBest);
                    const size_t unIndex = static_cast<size_t>(nRow) * field.nColumns + nColumn;
                    field.vectors[unIndex] = best;
                    field.costs[unIndex] = unBest;
                }
        });
    }

    /// Like Difference, with the offset in quarter pixels and the reference interpolated.
    uint32_t QuarterDifference(Offset_t origin, Offset_t quarter) const {
        const Offset_t whole{quarter.x >> 2, quarter.y >> 2};
        const int32_t nPartX = quarter.x & 3, nPartY = quarter.y & 3;
        if (nPartX == 0 && nPartY == 0)
            return Difference(m_reference, m_input, origin, whole, m_nBlockSize);
        const uint8_t* pInput = m_input.At(origin);
        const uint8_t* pReference = m_reference.At({origin.x + whole.x, origin.y + whole.y});
        const size_t unInputRow = m_input.RowLength(), unReferenceRow = m_reference.RowLength();
        if (m_nBlockSize % k_nLanes == 0)
            return (InterpolatedSquareDifference(pInput, unInputRow, pReference, unReferenceRow,
                                                 m_nBlockSize, nPartX, nPartY) +
                    8) /
                   16;
        if (m_nBlockSize == k_nHalfLanes)
            return (InterpolatedFourSquareDifference(pInput, unInputRow, pReference, unReferenceRow,
                                                     nPartX, nPartY) +
                    8) /
                   16;
        uint32_t unSum = 0;
        for (int32_t y = 0; y < m_nBlockSize;
             ++y, pInput += unInputRow, pReference += unReferenceRow) {
            const uint8_t* pBelow = pReference + unReferenceRow;
            for (int32_t x = 0; x < m_nBlockSize; ++x) {
                const int32_t nTop = pReference[x] * (4 - nPartX) + pReference[x + 1] * nPartX;
                const int32_t nBottom = pBelow[x] * (4 - nPartX) + pBelow[x + 1] * nPartX;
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
    // Far enough for every place that a search reaches: the range, a block past the last whole
    // one, and a pixel either way for the places between pixels.
    const auto nMargin = static_cast<int32_t>(match.unSearchRange + match.unBlockSize + 2);
    std::vector<Level_t> references{Pack(reference, nMargin)};
    std::vector<Level_t> inputs{Pack(input, nMargin)};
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
    std::vector<BlockVector_t> vectors(field.vectors.size());
    InBands(field.nRows, [&](int32_t nFirstRow, int32_t nEndRow) {
        for (int32_t nRow = nFirstRow; nRow < nEndRow; ++nRow)
            for (int32_t nColumn = 0; nColumn < field.nColumns; ++nColumn)
                vectors[static_cast<size_t>(nRow) * field.nColumns + nColumn] =
                    finest.ToQuarterPixels(field, nColumn, nRow);
    });
    return vectors;
}
