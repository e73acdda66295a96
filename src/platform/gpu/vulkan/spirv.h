#pragma once

#include "gpu/shader.h"

#include <span>
#include <vector>

namespace gpu {

enum class ESlotKind : uint8_t { ConstantBuffer, Texture, Sampler, UnorderedAccess };

/// A slot that a shader's code uses.
struct ShaderSlot_t {
    EShaderStage eStage;
    ESlotKind eKind;
    uint32_t unSlot;
    uint32_t unBinding; ///< After relocation.
    bool bArray = false;
    bool bMultisampled = false;
    bool bInteger = false;
};

struct ShaderInterface_t {
    std::vector<ShaderSlot_t> slots;
    uint32_t unInputs = 0; ///< A bit for each location.
    uint32_t unOutputs = 0;
};

/// Reads what the shader uses, and moves its bindings to a range that is its stage's own, so that
/// all stages fit into one descriptor set. Returns what is wrong with the code, or null.
const char* ReflectAndRelocate(EShaderStage eStage, std::span<uint32_t> code,
                               ShaderInterface_t& interface);

} // namespace gpu
