#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// How a pointer shape's buffer is laid out. The numbers are those that a desktop duplication
/// reports for a shape.
enum class EPointerShapeType : uint32_t {
    /// An AND mask, then an XOR mask of as many rows, one bit per pixel, most significant first.
    Monochrome = 1,
    /// 32-bit pixels, bytes B, G, R, A.
    Color = 2,
    /// 32-bit pixels, bytes B, G, R, and a mask byte: 0 draws the colour, 255 inverts the screen.
    MaskedColor = 4,
};

/// A cursor as a desktop reports it. The height of a monochrome shape counts both masks.
struct PointerShape_t {
    EPointerShapeType eType = EPointerShapeType::Color;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unPitch = 0; ///< Bytes from one row to the next.
    int32_t nHotspotX = 0;
    int32_t nHotspotY = 0;
    std::span<const uint8_t> buffer;
};

/// A cursor ready for a texture of format R8G8B8A8: bytes R, G, B, A from the top-left pixel,
/// rows without gaps.
struct CursorPixels_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    std::vector<uint8_t> rgba;
};

/// The shape as straight-alpha RGBA pixels. Screen inversion, which a texture cannot do, shows as
/// the inverted colour over a dark screen, and as transparent where it would invert black.
/// Empty for an unknown type, or a buffer too short for its size and pitch.
std::optional<CursorPixels_t> ConvertPointerShape(const PointerShape_t& shape);
