#pragma once

// The debug window's built-in font, made at build time from the debug font's glyphs.

#include <array>
#include <cstdint>
#include <span>

/// For each character code, where its glyph's segments start; 0xFFFF for none.
extern const std::array<uint16_t, 256> k_strokeFontOffsets;
/// Two bytes per segment, one per end: x in bits 4-6 (0-7), y in bits 0-3 (0-15), y downwards.
/// Bit 7 of a segment's second byte ends the glyph. A unit is half a step of the text scale.
extern const std::span<const uint8_t> k_strokeFontSegments;
