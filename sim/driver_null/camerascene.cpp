/*
 * Renders the four-colour scene as the bytes of one video frame, in NV12, YUYV or JPEG. The
 * picture is walked in horizontal pairs, and the left pixel's colour stands for both; that loses
 * nothing, as the quarters meet at column 320, which is even. The bytes are appended in walking
 * order, so the order of the passes is the frame's layout.
 */
#include "driver_null/camerascene.h"

#include <stb_image_write.h>

using namespace vr;

namespace {

constexpr uint32_t k_unWidth = CameraScene_t::k_unWidth;
constexpr uint32_t k_unHeight = CameraScene_t::k_unHeight;
constexpr int k_nJpegQuality = 92;

struct Yuv_t {
    uint8_t y, u, v;
};

Yuv_t ToYuv(const CameraScene_t::Color_t& color) {
    const auto [r, g, b] = color;
    // White has luma 255 and becomes 235, 128, 128; pure red has 76.2 and becomes 81, 90, 240. The
    // extra half in each offset rounds, since the cast cuts off.
    const double flLuma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {static_cast<uint8_t>(16.5 + flLuma * 219 / 255),
            static_cast<uint8_t>(128.5 + (b - flLuma) / 1.772 * 224 / 255),
            static_cast<uint8_t>(128.5 + (r - flLuma) / 1.402 * 224 / 255)};
}

/// Calls back for the left pixel of each pair, in every row or in every second one.
template <typename Visit>
void ForEachPair(const CameraScene_t& scene, uint32_t unRowStep, Visit visit) {
    for (uint32_t y = 0; y < k_unHeight; y += unRowStep) {
        for (uint32_t x = 0; x < k_unWidth; x += 2)
            visit(scene.GetColor(x, y));
    }
}

// The JPEG writer hands over its output in pieces, so each call must append. pFrame is the vector
// that Encode passed as context.
void AppendBytes(void* pFrame, void* pData, int nSize) {
    auto& frame = *static_cast<std::vector<uint8_t>*>(pFrame);
    const auto* pBytes = static_cast<const uint8_t*>(pData);
    frame.insert(frame.end(), pBytes, pBytes + nSize);
}

} // namespace

bool CameraScene_t::CanEncode(uint32_t unFormat) {
    return unFormat == CameraStreamFormat_NV12 || unFormat == CameraStreamFormat_YUYV ||
           unFormat == CameraStreamFormat_JPEG;
}

std::vector<uint8_t> CameraScene_t::Encode(ECameraStreamFormat eFormat) const {
    std::vector<uint8_t> frame;
    if (eFormat == CameraStreamFormat_NV12) {
        ForEachPair(*this, 1,
                    [&](const Color_t& color) { frame.insert(frame.end(), 2, ToYuv(color).y); });
        // The interleaved chroma plane must follow the whole luma plane. One U and V per two by
        // two pixels makes 153600 bytes after 307200 of luma.
        ForEachPair(*this, 2, [&](const Color_t& color) {
            const Yuv_t yuv = ToYuv(color);
            frame.insert(frame.end(), {yuv.u, yuv.v});
        });
    } else if (eFormat == CameraStreamFormat_YUYV) {
        // Four bytes per pair fill k_unMaxFrameSize exactly: 614400.
        ForEachPair(*this, 1, [&](const Color_t& color) {
            const Yuv_t yuv = ToYuv(color);
            frame.insert(frame.end(), {yuv.y, yuv.u, yuv.y, yuv.v});
        });
    } else {
        // Every format but the two above ends here.
        std::vector<Color_t> pixels;
        ForEachPair(*this, 1, [&](const Color_t& color) { pixels.insert(pixels.end(), 2, color); });
        stbi_write_jpg_to_func(AppendBytes, &frame, k_unWidth, k_unHeight, sizeof(Color_t),
                               pixels.data(), k_nJpegQuality);
    }
    return frame;
}
