#pragma once

#include <cstdint>

/// Converts an NV12 image (BT.601) to opaque RGBA. The input is nHeight rows of nWidth luma bytes,
/// then half as many rows of (Cb, Cr) pairs, one pair per 2 x 2 pixels; odd sizes round the chroma
/// plane up. bLimitedRange says that luma spans 16 to 235 and chroma 16 to 240.
/// False, with nothing written, for a null buffer or an empty image.
bool ConvertVideoYUVToRGBA(const uint8_t* pNV12, uint8_t* pRGBA, int32_t nWidth, int32_t nHeight,
                           bool bLimitedRange);
