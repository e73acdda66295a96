#pragma once

#include <cstdint>
#include <vector>

enum class EFoveationLevel : int32_t { None = 0, Low = 1, Medium = 2, High = 3 };

/// Replaces `pattern` by a shading-density image, row by row and two equal bytes to a cell: 255 is
/// full density. An unknown level is none. For tuning, FOVE_LEVEL, FOVE_INNER, FOVE_OUTER and
/// FOVE_MIN in the environment override the level and its numbers, and FOVE_SQUARE, which is read
/// once, picks nested rectangles in place of the round pattern.
void BuildFoveationPattern(EFoveationLevel eLevel, uint32_t unWidth, uint32_t unHeight,
                           std::vector<uint8_t>& pattern);
