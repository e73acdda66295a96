/*
 * Expands the shader lists into constant tables, one per stage, that are indexed by shader id, and
 * works out vertex attribute offsets at compile time. The vertex list is expanded twice, for files
 * and for layouts, so both tables share one order. GetVertexAttributes goes from id to layout to a
 * packed attribute array. ReportPlaceholderShader reads a stage's file table and shares a
 * mutex-guarded set of the shaders already logged between threads.
 */
#include "vrcommon/vrrenderer/shadertable.h"

#include "vrcommon/vrrenderer/placeholdershaders.h"
#include "vrcore/log.h"

#include <array>
#include <mutex>
#include <set>
#include <string_view>

namespace {

// The attribute covers an empty placeholder list, which would leave the parameter unused.
constexpr bool IsPlaceholder([[maybe_unused]] std::string_view file) {
#define VR_PLACEHOLDER_MATCH(placeholder)                                                          \
    if (file == placeholder)                                                                       \
        return true;
    VR_PLACEHOLDER_SHADERS(VR_PLACEHOLDER_MATCH)
#undef VR_PLACEHOLDER_MATCH
    return false;
}

// With bD3D11 false the D3D11 name is null and the shader counts as a placeholder, whatever its
// file is called.
#define VR_SHADER_FILE(id, number, file, entryPoint, bD3D11, ...)                                  \
    {bD3D11 ? file : nullptr, file, entryPoint, !bD3D11 || IsPlaceholder(file)},
#define VR_COMPUTE_FILE(id, number, file, entryPoint, bD3D11, vulkanFile)                          \
    {bD3D11 ? file : nullptr, vulkanFile, entryPoint, !bD3D11 || IsPlaceholder(file)},
#define VR_VERTEX_LAYOUT(id, number, file, entryPoint, bD3D11, layout) EVertexLayout::layout,

constexpr ShaderFile_t k_vertexFiles[] = {VR_VERTEX_SHADERS(VR_SHADER_FILE)};
constexpr ShaderFile_t k_pixelFiles[] = {VR_PIXEL_SHADERS(VR_SHADER_FILE)};
constexpr ShaderFile_t k_computeFiles[] = {VR_COMPUTE_SHADERS(VR_COMPUTE_FILE)};
constexpr EVertexLayout k_vertexLayouts[] = {VR_VERTEX_SHADERS(VR_VERTEX_LAYOUT)};

// Ids index these tables directly, so each must have exactly as many entries as its stage has ids.
static_assert(std::size(k_vertexFiles) == VS_Count && std::size(k_pixelFiles) == PS_Count &&
              std::size(k_computeFiles) == CS_Count);

/// Attributes of these float counts, one after the other.
template <uint32_t... unFloats>
constexpr auto k_packed = [] {
    static_assert((unFloats + ...) * sizeof(float) <= k_unMaxVertexSize);
    std::array attributes{VertexAttribute_t{unFloats, 0}...};
    uint32_t unOffset = 0;
    // Each offset is the sum of the sizes before it: <3, 2, 3> gives 0, 12 and 20.
    for (VertexAttribute_t& attribute : attributes) {
        attribute.unOffset = unOffset;
        unOffset += attribute.unFloats * sizeof(float);
    }
    return attributes;
}();

} // namespace

// constinit keeps the tables usable from other files' static initialisers.
constinit const ShaderStage_t k_vertexShaders{"vertex", k_vertexFiles};
constinit const ShaderStage_t k_pixelShaders{"pixel", k_pixelFiles};
constinit const ShaderStage_t k_computeShaders{"compute", k_computeFiles};

void ReportPlaceholderShader(const ShaderStage_t& stage, size_t unId) {
    if (unId >= stage.files.size() || !stage.files[unId].bPlaceholder)
        return;

    static std::mutex s_mutex;
    // The stage's address is part of the key, so equal ids in different stages are reported
    // separately.
    static std::set<std::pair<const ShaderStage_t*, size_t>> s_reported;
    {
        std::scoped_lock lock(s_mutex);
        if (!s_reported.emplace(&stage, unId).second)
            return;
    }
    LogWithLevel(LogLevel_Error, "%s %s shader %s (id %zu)", k_pchPlaceholderShaderError,
                 stage.pchName, stage.files[unId].pchVulkanName, unId);
}

std::span<const VertexAttribute_t> GetVertexAttributes(EVertexShader eShader) {
    switch (k_vertexLayouts[eShader]) {
    case EVertexLayout::Pos2Uv:
        return k_packed<2, 2>;
    case EVertexLayout::Pos2UvValue:
        return k_packed<2, 2, 1>;
    case EVertexLayout::Pos3:
        return k_packed<3>;
    case EVertexLayout::Pos3Vec4:
        return k_packed<3, 4>;
    case EVertexLayout::Pos3Uv:
        return k_packed<3, 2>;
    case EVertexLayout::Pos3Uv3:
        return k_packed<3, 2, 2, 2>;
    case EVertexLayout::Pos3Uv4:
        return k_packed<3, 2, 2, 2, 2>;
    case EVertexLayout::Pos3UvNormal:
        return k_packed<3, 2, 3>;
    case EVertexLayout::Pos3UvNormalUv:
        return k_packed<3, 2, 3, 2>;
    case EVertexLayout::Pos3UvTangentFrame:
        return k_packed<3, 2, 3, 3, 3>;
    }
    // Only a value that is no enumerator gets here, since every layout has its case.
    return {};
}
