#pragma once

#include "support/gpu/picture.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <memory>
#include <span>

/// A rectangle of one colour, in pixels from the top left.
struct Patch_t {
    uint32_t x, y, unWidth, unHeight;
    support::Rgba_t color;
};

struct CanvasSize_t {
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    uint32_t unSamples = 1;

    bool operator==(const CanvasSize_t&) const = default;
};

/// A texture for each eye, in one graphics interface. Failures throw.
class IPainter {
public:
    virtual ~IPainter() = default;

    /// Makes the textures anew.
    virtual void Resize(const CanvasSize_t& size) = 0;
    virtual vr::Texture_t Paint(vr::EVREye eEye, std::span<const Patch_t> patches) = 0;
    virtual vr::EVRSubmitFlags GetSubmitFlags() const { return vr::Submit_Default; }
};

std::unique_ptr<IPainter> CreateVulkanPainter(bool bValidate, const std::string& sLayer);
std::unique_ptr<IPainter> CreateGpuPainter();
std::unique_ptr<IPainter> CreateEglPainter();
std::unique_ptr<IPainter> CreateGlxPainter();

inline void Require(bool bCondition, const char* pchWhat) {
    if (!bCondition)
        throw std::runtime_error(std::string("no ") + pchWhat);
}
