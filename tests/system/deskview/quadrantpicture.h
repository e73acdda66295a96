#pragma once

#include <cstdint>

/// What the test's X client draws, for the client and for the tests that look for it.
namespace quadrant_picture {

struct Colour_t {
    uint8_t r, g, b;
};

inline constexpr Colour_t k_topLeft{255, 0, 0};
inline constexpr Colour_t k_topRight{0, 255, 0};
inline constexpr Colour_t k_bottomLeft{0, 0, 255};
inline constexpr Colour_t k_bottomRight{255, 255, 0};
inline constexpr Colour_t k_one{255, 255, 255};
inline constexpr Colour_t k_zero{0, 0, 0};

/// The frame number's bits, in a row of square blocks across the middle of the window.
inline constexpr uint32_t k_unFrameBits = 10;

struct BlockPlace_t {
    int nX, nY, nSide; ///< Pixels from the window's top left.
};

inline BlockPlace_t GetFrameBlock(uint32_t unBit, int nWidth, int nHeight) {
    const int nSide = nWidth / 14;
    const int nLeft = nWidth / 2 - nSide * static_cast<int>(k_unFrameBits) / 2;
    return {nLeft + nSide * static_cast<int>(unBit), nHeight / 2 - nSide / 2, nSide};
}

} // namespace quadrant_picture
