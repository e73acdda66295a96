#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The motion estimator that the stand-ins of the GPU makers' engines share. It finds, for each
// square block of an input picture, where its content lay in a reference picture, searching a
// pyramid of both from coarse to fine and refining the best place to a quarter of a pixel.

/// Brightness, one byte per pixel, rows `unRowPitch` bytes apart.
struct LumaImage_t {
    std::span<const uint8_t> pixels;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unRowPitch = 0;
};

/// Where a block's content was in the reference, relative to the block, in quarter pixels:
/// input(p) matches reference(p + (x, y) / 4). Content that moved right by d has x = -4d.
/// `unCost` is the mean absolute difference of the match, 0..255.
struct BlockVector_t {
    int16_t x = 0;
    int16_t y = 0;
    uint16_t unCost = 0;
};

struct BlockMatch_t {
    uint32_t unBlockSize = 8; ///< Pixels on each side of a block.
    /// Largest motion looked for, in pixels along each axis. The engines are given the newest frame
    /// and the one before it that reached them: a frame that never did doubles the motion.
    uint32_t unSearchRange = 64;
};

/// Vectors for the blocks of `input` in raster order, ⌈width/size⌉ per row. Both pictures have the
/// same size; parts of a block beyond the edge repeat the edge.
std::vector<BlockVector_t> MatchBlocks(const LumaImage_t& reference, const LumaImage_t& input,
                                       const BlockMatch_t& match);
