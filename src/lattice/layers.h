#pragma once

#include "tandril/textures.h"

#include <array>

namespace lattice {

/// Column by column.
using Matrix4x4_t = std::array<std::array<float, 4>, 4>;
inline constexpr Matrix4x4_t k_identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

enum class ELayerType : uint32_t { Projection, Quad };
enum class EAlphaMode : int32_t { Opaque = 0, Premultiplied = 1, Unpremultiplied = 2 };

struct ImageSource_t {
    uint32_t unSwapchainSerial = 0; ///< Zero for no image.
    uint32_t unImageIndex = 0;
    uint32_t unArrayIndex = 0;
};

/// What one eye sees of a layer. Without a colour image, nothing.
struct LayerView_t {
    ImageSource_t color;
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
    Matrix4x4_t pose = k_identity; ///< The eye's or the quad's, in raw tracking space.

    // Of a projection layer.
    ImageSource_t depth;
    Matrix4x4_t projection = k_identity;

    // Of a quad, in metres.
    float flWidth = 0;
    float flHeight = 0;
};

struct LayerDesc_t {
    EAlphaMode eAlphaMode = EAlphaMode::Opaque;
    std::array<LayerView_t, 2> views;
};

} // namespace lattice
