/*
 * Converts NV12 to RGBA in integer arithmetic, row by row. The entry point finds the chroma plane
 * behind the luma and picks the ConvertRow instance for the range once, so the pixel loop never
 * tests it.
 */
#include "vrcommon/vrrenderer/videoconversion.h"

#include <algorithm>
#include <cstddef>

namespace {

uint8_t Saturate(int nValue) {
    return static_cast<uint8_t>(std::clamp(nValue, 0, 255));
}

template <bool bLimitedRange>
void ConvertRow(const uint8_t* pLuma, const uint8_t* pChroma, uint8_t* pRGBA, size_t unWidth) {
    // Luma 16 becomes 0 and 235 becomes 255. Values outside that range overshoot and are left to
    // Saturate.
    const auto expandLuma = [](int n) { return bLimitedRange ? 255 * (n - 16) / 219 : n; };
    const auto expandChroma = [](int n) { return bLimitedRange ? 128 * (n - 128) / 112 + 128 : n; };

    for (size_t unPair = 0; unPair < unWidth; unPair += 2) {
        // 113/64 and 178/128 stand for 1.772 and 1.402.
        const int nBlue = 113 * expandChroma(pChroma[unPair]) / 64 - 226;
        // Neutral chroma, 128, gives 178 * 128 / 128 - 178 = 0, so grey stays grey.
        const int nRed = 178 * expandChroma(pChroma[unPair + 1]) / 128 - 178;
        const int nGreenTimes128 = 66 * nRed + 25 * nBlue;

        // With an odd width the last chroma pair covers a single pixel.
        for (size_t x = unPair; x < std::min(unPair + 2, unWidth); ++x) {
            const int nLuma = expandLuma(pLuma[x]);
            uint8_t* pPixel = pRGBA + 4 * x;
            pPixel[0] = Saturate(nLuma + nRed);
            pPixel[1] = Saturate((128 * nLuma - nGreenTimes128) / 128);
            pPixel[2] = Saturate(nLuma + nBlue);
            pPixel[3] = 255;
        }
    }
}

} // namespace

bool ConvertVideoYUVToRGBA(const uint8_t* pNV12, uint8_t* pRGBA, int32_t nWidth, int32_t nHeight,
                           bool bLimitedRange) {
    if (!pNV12 || !pRGBA || nWidth <= 0 || nHeight <= 0)
        return false;

    const size_t unWidth = nWidth;
    const size_t unHeight = nHeight;
    // A width of 5 needs three pairs, 6 bytes.
    const size_t unChromaPitch = unWidth + unWidth % 2;
    const uint8_t* pChroma = pNV12 + unWidth * unHeight;
    const auto convertRow = bLimitedRange ? ConvertRow<true> : ConvertRow<false>;
    for (size_t y = 0; y < unHeight; ++y)
        convertRow(pNV12 + y * unWidth, pChroma + y / 2 * unChromaPitch, pRGBA + 4 * y * unWidth,
                   unWidth);
    return true;
}
