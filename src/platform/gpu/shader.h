#pragma once

#include "gpu/format.h"

#include <compare>

/// Shaders are SPIR-V with the entry point "main". docs/gpu.md gives the conventions in full.
///
/// Everything is in descriptor set 0, and each stage has slots of its own under the same numbers:
///
///     layout(binding =  0 + slot, std140) uniform Block { ... };     constant buffer
///     layout(binding = 16 + slot) uniform texture2D t;               shader-resource view
///     layout(binding = 32 + slot) uniform sampler s;                 sampler
///     layout(binding = 48 + slot) uniform writeonly image2D u;       unordered-access view
///
/// Clip space has y up and z from 0 to 1; texel (0, 0) and gl_FragCoord's origin are top left.
namespace gpu {

enum class EShaderStage : uint32_t { Vertex, Pixel, Compute };
inline constexpr uint32_t k_unShaderStages = 3;

inline constexpr uint32_t k_unConstantBufferSlots = 5;
inline constexpr uint32_t k_unTextureSlots = 16;
inline constexpr uint32_t k_unSamplerSlots = 4;
inline constexpr uint32_t k_unUnorderedAccessSlots = 4; ///< Of the compute stage only.
inline constexpr uint32_t k_unRenderTargetSlots = 4;

inline constexpr uint32_t k_unFirstConstantBufferBinding = 0;
inline constexpr uint32_t k_unFirstTextureBinding = 16;
inline constexpr uint32_t k_unFirstSamplerBinding = 32;
inline constexpr uint32_t k_unFirstUnorderedAccessBinding = 48;

class GPU_API IShader : public IDeviceChild {
public:
    virtual EShaderStage GetStage() const = 0;
};

/// One attribute of a vertex. It may reach beyond the stride that a draw uses.
struct InputElement_t {
    uint32_t unLocation = 0;
    EFormat eFormat = EFormat::Unknown;
    uint32_t unOffset = 0;

    auto operator<=>(const InputElement_t&) const = default;
};

/// It must hold every location that the vertex shader reads, and may hold more.
class GPU_API IInputLayout : public IDeviceChild {};

} // namespace gpu
