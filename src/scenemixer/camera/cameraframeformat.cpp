/*
 * Works out how a raw camera frame of a given format and size becomes an RGBA picture, and how
 * many bytes such a frame has. The size check then measures a frame's claimed size against that
 * description. Raw bytes are packed four to a texel, which is why the native widths are fractions
 * of the picture's. The gamma table is drawn as straight lines between fixed knots.
 */
#include "scenemixer/camera/cameraframeformat.h"

using namespace vr;

namespace {

/// The camera's response, as (8-bit value, 16-bit linear value) knots.
constexpr std::array<std::array<uint32_t, 2>, 19> k_gammaKnots{{
    {0, 128},     {18, 1152},   {37, 2176},   {77, 4224},   {109, 6272},
    {127, 8320},  {149, 12416}, {162, 16512}, {172, 20608}, {180, 24704},
    {190, 28800}, {201, 32896}, {211, 36992}, {219, 41088}, {233, 49280},
    {239, 53376}, {244, 57472}, {250, 61568}, {255, 65408},
}};

// The direct pixel size is 0 because these frames go into the native texture, not straight into
// the decoded one.
CameraFrameShape_t Packed(ECameraDecode eDecode, uint32_t unWidth, uint32_t unHeight,
                          uint32_t unFrameBytes) {
    return {eDecode, unWidth, unHeight, 0, unFrameBytes};
}

} // namespace

std::optional<CameraFrameShape_t> DescribeCameraFrames(uint32_t unFormat, uint32_t unWidth,
                                                       uint32_t unHeight, int32_t nFrameLayout,
                                                       bool bDirect) {
    // Multiples of four keep the quarter widths and the three-quarter heights below whole.
    if (unWidth == 0 || unHeight == 0 || unWidth % 4 != 0 || unHeight % 4 != 0)
        return std::nullopt;
    // Widened before multiplying, so the product of two 32-bit sizes cannot overflow.
    const uint64_t ulPixels = uint64_t{unWidth} * unHeight;
    const bool bStacked = nFrameLayout & CameraFrameLayout_Stacked;
    // RGBA and RGBX need no decoding, so they come this way whether bDirect is set or not.
    if (bDirect || unFormat == CameraStreamFormat_RGBA || unFormat == CameraStreamFormat_RGBX) {
        const uint32_t unBytes = unFormat == CameraStreamFormat_YUYV ? 2 : 4;
        switch (unFormat) {
        case CameraStreamFormat_NV12:
        case CameraStreamFormat_NV12Pair:
        case CameraStreamFormat_YUYV:
        case CameraStreamFormat_RGBA:
        case CameraStreamFormat_JPEG:
        case CameraStreamFormat_RGBX:
            return CameraFrameShape_t{ECameraDecode::Direct, 0, 0, unBytes, ulPixels * unBytes};
        default:
            return std::nullopt;
        }
    }
    switch (unFormat) {
    case CameraStreamFormat_NV12: {
        // A full image has half as many chroma rows as luma rows. 640x480 gives 160 texels by 720
        // rows, 460800 bytes; stacked, it is 360 rows and 230400 bytes.
        const uint32_t unRows = bStacked ? unHeight * 3 / 4 : unHeight * 3 / 2;
        return Packed(ECameraDecode::NV12, unWidth / 4, unRows, unWidth * unRows);
    }
    case CameraStreamFormat_NV12Pair:
        // The texture holds one image of the two, the byte count both: for 640x480, 360 rows and
        // 460800 bytes.
        return Packed(ECameraDecode::NV12Pair, unWidth / 4, unHeight * 3 / 4,
                      2 * unWidth * (unHeight * 3 / 4));
    // Two pixels share a texel: 640x480 becomes 320x480 texels, 614400 bytes.
    case CameraStreamFormat_YUYV:
        return Packed(ECameraDecode::YUYV, unWidth / 2, unHeight, unWidth * unHeight * 2);
    case CameraStreamFormat_JPEG:
        return CameraFrameShape_t{ECameraDecode::JPEG, 0, 0, 4, ulPixels * 4};
    default:
        return std::nullopt;
    }
}

bool IsCameraFrameSizeValid(const CameraFrameShape_t& shape, uint64_t ulFrameSize,
                            uint64_t ulBlockDataSize) {
    // A size of 0 is refused here, since it would pass the JPEG limit below.
    if (ulFrameSize == 0 || ulFrameSize > ulBlockDataSize)
        return false;
    return shape.eDecode == ECameraDecode::JPEG ? ulFrameSize <= shape.ulFrameSize
                                                : ulFrameSize == shape.ulFrameSize;
}

std::array<uint16_t, 256> MakeYUYVGammaTable() {
    std::array<uint16_t, 256> table{};
    for (size_t k = 0; k + 1 < k_gammaKnots.size(); ++k) {
        const auto [unFrom, unFromValue] = k_gammaKnots[k];
        const auto [unTo, unToValue] = k_gammaKnots[k + 1];
        // Multiplying before dividing keeps the fraction: 9 lies between knots 0 and 18 and gives
        // 128 + 1024 * 9 / 18 = 640. Neighbouring segments both write their shared knot, with the
        // same value.
        for (uint32_t i = unFrom; i <= unTo; ++i)
            table[i] = static_cast<uint16_t>(unFromValue + (unToValue - unFromValue) *
                                                               (i - unFrom) / (unTo - unFrom));
    }
    return table;
}
