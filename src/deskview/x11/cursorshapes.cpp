#include "deskview/x11/cursorshapes.h"

namespace {

struct Rgba_t {
    uint8_t r, g, b, a;
};

class CPixelWriter {
public:
    CPixelWriter(uint32_t unWidth, uint32_t unHeight)
        : m_pixels{unWidth, unHeight, std::vector<uint8_t>(size_t{unWidth} * unHeight * 4)} {}

    void Write(uint32_t x, uint32_t y, Rgba_t pixel) {
        uint8_t* pTarget = &m_pixels.rgba[(size_t{y} * m_pixels.unWidth + x) * 4];
        pTarget[0] = pixel.r;
        pTarget[1] = pixel.g;
        pTarget[2] = pixel.b;
        pTarget[3] = pixel.a;
    }

    CursorPixels_t Take() { return std::move(m_pixels); }

private:
    CursorPixels_t m_pixels;
};

bool IsBitSet(const uint8_t* pRow, uint32_t x) {
    return (pRow[x / 8] >> (7 - x % 8)) & 1;
}

CursorPixels_t ConvertMonochrome(const PointerShape_t& shape) {
    const uint32_t unHeight = shape.unHeight / 2;
    CPixelWriter writer(shape.unWidth, unHeight);
    for (uint32_t y = 0; y < unHeight; ++y) {
        const uint8_t* pAnd = &shape.buffer[size_t{y} * shape.unPitch];
        const uint8_t* pXor = &shape.buffer[size_t{y + unHeight} * shape.unPitch];
        for (uint32_t x = 0; x < shape.unWidth; ++x) {
            const uint8_t unColor = IsBitSet(pXor, x) ? 255 : 0;
            const uint8_t unAlpha = IsBitSet(pAnd, x) ? 0 : 255;
            writer.Write(x, y, {unColor, unColor, unColor, unAlpha});
        }
    }
    return writer.Take();
}

template <typename Convert>
CursorPixels_t ConvertEachPixel(const PointerShape_t& shape, Convert&& convert) {
    CPixelWriter writer(shape.unWidth, shape.unHeight);
    for (uint32_t y = 0; y < shape.unHeight; ++y) {
        const uint8_t* pRow = &shape.buffer[size_t{y} * shape.unPitch];
        for (uint32_t x = 0; x < shape.unWidth; ++x) {
            const uint8_t* pBgra = pRow + size_t{x} * 4;
            writer.Write(x, y, convert(Rgba_t{pBgra[2], pBgra[1], pBgra[0], pBgra[3]}));
        }
    }
    return writer.Take();
}

Rgba_t ConvertMasked(Rgba_t source) {
    const bool bBlack = source.r == 0 && source.g == 0 && source.b == 0;
    switch (source.a) {
    case 0:
        return {source.r, source.g, source.b, 255};
    case 255:
        return bBlack ? Rgba_t{0, 0, 0, 0}
                      : Rgba_t{static_cast<uint8_t>(255 - source.r),
                               static_cast<uint8_t>(255 - source.g),
                               static_cast<uint8_t>(255 - source.b), 255};
    default:
        return {source.r, source.g, source.b, 0};
    }
}

/// Bytes that one row of the shape needs.
size_t GetRowBytes(const PointerShape_t& shape) {
    return shape.eType == EPointerShapeType::Monochrome ? (size_t{shape.unWidth} + 7) / 8
                                                        : size_t{shape.unWidth} * 4;
}

bool FitsInBuffer(const PointerShape_t& shape) {
    if (shape.unHeight == 0)
        return true;
    return shape.unPitch >= GetRowBytes(shape) &&
           size_t{shape.unPitch} * (shape.unHeight - 1) + GetRowBytes(shape) <= shape.buffer.size();
}

} // namespace

std::optional<CursorPixels_t> ConvertPointerShape(const PointerShape_t& shape) {
    if (!FitsInBuffer(shape))
        return std::nullopt;
    switch (shape.eType) {
    case EPointerShapeType::Monochrome:
        return ConvertMonochrome(shape);
    case EPointerShapeType::Color:
        return ConvertEachPixel(shape, [](Rgba_t pixel) { return pixel; });
    case EPointerShapeType::MaskedColor:
        return ConvertEachPixel(shape, ConvertMasked);
    }
    return std::nullopt;
}
