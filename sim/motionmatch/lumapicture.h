#pragma once

#include "gpu/context.h"
#include "gpu/resource.h"
#include "motionmatch/blockmatcher.h"

#include <mutex>
#include <optional>

/// A picture's brightness, rows packed, as the engines' stand-ins match it.
struct LumaPicture_t {
    std::vector<uint8_t> pixels;
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;

    LumaImage_t View() const { return {pixels, unWidth, unHeight, unWidth}; }
};

/// Keeps pStaging a texture like the given one that the CPU can read, made anew when the shape
/// changes; false when none can be made.
bool MatchStagingTexture(gpu::CRef<gpu::ITexture>& pStaging, gpu::ITexture& texture);

/// Copies the texture's first level into pStaging, matched to it first, and maps that for reading
/// through the device's immediate context, so on the thread that owns that context. The caller
/// unmaps level 0 of pStaging. False when a step fails.
bool MapThroughStaging(gpu::CRef<gpu::ITexture>& pStaging, gpu::ITexture& texture,
                       gpu::Mapped_t& mapped);

/// Reads textures back through their device's immediate context, so on the thread that owns that
/// context, and waits for the GPU. NV12 gives its luma plane, R8 itself, 8-bit RGBA and BGRA their
/// luma; other formats give nothing. The staging texture is kept for the next picture of the same
/// shape, since an engine reads the same texture each frame.
class CLumaReader {
public:
    /// Into the picture, whose storage serves again: a caller that keeps its pictures allocates
    /// nothing from one frame to the next. False, and the picture left as it was, when the
    /// texture cannot be read.
    bool Read(gpu::ITexture& texture, LumaPicture_t& picture);

private:
    gpu::CRef<gpu::ITexture> m_pStaging;
};

/// Pictures that estimations have finished with, for the next reads to fill, so that a steady
/// stream of them allocates nothing. Any thread.
class CSparePictures {
public:
    /// An empty picture when none is spare.
    LumaPicture_t Take();
    /// Kept while fewer than `unKeep` are.
    void Give(LumaPicture_t picture, size_t unKeep);

private:
    std::mutex m_mutex;
    std::vector<LumaPicture_t> m_pictures; ///< Under the mutex.
};

/// The luma of pixels in memory, of the formats that CLumaReader takes, into the picture as
/// CLumaReader::Read does; NV12 is its luma plane.
bool LumaFromRows(gpu::EFormat eFormat, const uint8_t* pRows, size_t unRowPitch, uint32_t unWidth,
                  uint32_t unHeight, LumaPicture_t& picture);
