#pragma once

#include "tandril/internal/camerastream.h"

#include <array>
#include <cstdint>
#include <optional>

/// How a raw frame of one stream format becomes the decoded RGBA image.
enum class ECameraDecode {
    NV12,     ///< On the GPU, from the frame's bytes in an RGBA8 texture.
    NV12Pair, ///< The same, once for each of the two images.
    YUYV,     ///< On the GPU, through the gamma table.
    Direct,   ///< The bytes are the decoded texture's own.
    JPEG,     ///< On the CPU.
};

/// A stream format's frames for one frame size. The native texture is RGBA8 and holds the raw
/// bytes of one image, four to a texel.
struct CameraFrameShape_t {
    ECameraDecode eDecode;
    uint32_t unNativeWidth;
    uint32_t unNativeHeight;
    uint32_t
        unDirectBytesPerPixel; ///< Of the decoded texture where the frame is uploaded as it is.
    /// A frame must have exactly this many bytes; a JPEG frame at most this many.
    uint64_t ulFrameSize;
};

/// Empty for a format that the compositor cannot decode, or for a size that is not a whole
/// number of the format's texels. bDirect is raw mode or the preserved YUYV: every format is then
/// uploaded as it comes, two bytes a pixel for YUYV.
std::optional<CameraFrameShape_t> DescribeCameraFrames(uint32_t unFormat, uint32_t unWidth,
                                                       uint32_t unHeight, int32_t nFrameLayout,
                                                       bool bDirect);

/// Whether a raw frame's claimed size may be read: it fits the block that carries it, and is the
/// size that its format needs.
bool IsCameraFrameSizeValid(const CameraFrameShape_t& shape, uint64_t ulFrameSize,
                            uint64_t ulBlockDataSize);

/// Linear light, in 16 bits, for each 8-bit value of a YUYV camera's picture.
std::array<uint16_t, 256> MakeYUYVGammaTable();
