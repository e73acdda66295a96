/*
 * Turns descriptions of samplers, blending, rasterizing, depth and topology into Vulkan's terms.
 * CSamplerState::Init makes a sampler on the device, while the Translate functions only return
 * values, which need no cleanup. Enumerations that have a table go through Pick, so an unknown
 * value falls back instead of reading past the array. Fields that the initializers do not name are
 * zero, and several settings rely on that.
 */
#include "gpu/vulkan/stateobjects.h"

#include <algorithm>

namespace gpu {
namespace {

/// A value outside the enumeration gives the first entry.
template <typename Value, size_t k_unCount, typename Enum>
Value Pick(const Value (&values)[k_unCount], Enum eIndex) {
    // The cast makes a negative value huge, so one comparison covers both ends: of the three
    // address modes, index 2 gives the border mode, and 3 falls back to clamp to edge.
    const auto unIndex = static_cast<size_t>(eIndex);
    return values[unIndex < k_unCount ? unIndex : 0];
}

// These tables are indexed by the enumeration's value, so a reordering there must be repeated
// here.
constexpr VkSamplerAddressMode k_addressModes[] = {VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                                   VK_SAMPLER_ADDRESS_MODE_REPEAT,
                                                   VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER};
constexpr VkBorderColor k_borderColors[] = {VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK,
                                            VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK};
constexpr VkBlendFactor k_blendFactors[] = {
    VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
    VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
    VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA};
constexpr VkCullModeFlags k_cullModes[] = {VK_CULL_MODE_NONE, VK_CULL_MODE_BACK_BIT,
                                           VK_CULL_MODE_FRONT_BIT};
constexpr VkCompareOp k_comparisons[] = {VK_COMPARE_OP_LESS, VK_COMPARE_OP_LESS_OR_EQUAL};
constexpr VkPrimitiveTopology k_topologies[] = {
    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_LINE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,
    VK_PRIMITIVE_TOPOLOGY_POINT_LIST};

} // namespace

EResult CSamplerState::Init(const CLogicalDevice& vk) {
    const SamplerDesc_t& desc = GetDesc();
    const VkPhysicalDeviceLimits& limits = vk.GetLimits();
    // Anything but Point filters linearly, so a sampler that is denied anisotropy still does.
    const VkFilter filter = desc.eFilter == EFilter::Point ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
    // Anisotropy costs a software GPU four times as much as trilinear filtering.
    const bool bAnisotropic = desc.eFilter == EFilter::Anisotropic &&
                              vk.GetAdapter().features.samplerAnisotropy &&
                              !vk.GetAdapter().desc.bSoftware;
    // The mip mode relies on the order of EFilter: Trilinear and what follows it blend mips. The
    // clamps keep values in the range that Vulkan allows: an anisotropy of 0 becomes 1, and a
    // negative maxLod becomes 0, as it may not be below minLod, which is left at zero.
    const VkSamplerCreateInfo info{
        .sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO,
        .magFilter = filter,
        .minFilter = filter,
        .mipmapMode = desc.eFilter >= EFilter::Trilinear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                         : VK_SAMPLER_MIPMAP_MODE_NEAREST,
        .addressModeU = Pick(k_addressModes, desc.eAddressU),
        .addressModeV = Pick(k_addressModes, desc.eAddressV),
        .addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
        .mipLodBias =
            std::clamp(desc.flLODBias, -limits.maxSamplerLodBias, limits.maxSamplerLodBias),
        .anisotropyEnable = bAnisotropic,
        .maxAnisotropy =
            std::clamp(static_cast<float>(desc.unMaxAnisotropy), 1.0f, limits.maxSamplerAnisotropy),
        .maxLod = std::max(desc.flMaxLOD, 0.0f),
        .borderColor = Pick(k_borderColors, desc.eBorderColor)};
    return GPU_CREATE(vk, vkCreateSampler, info, m_sampler);
}

VkPipelineColorBlendAttachmentState Translate(const BlendDesc_t& desc, bool bCanBlend) {
    const auto writeMask = static_cast<VkColorComponentFlags>(desc.unWriteMask & ColorWrite_All);
    // The factors of a disabled state are dropped, so descriptions that differ only in them
    // translate alike.
    if (!desc.bEnable || !bCanBlend)
        return {.colorWriteMask = writeMask};
    // The blend operations are left at zero, which is VK_BLEND_OP_ADD.
    return {.blendEnable = VK_TRUE,
            .srcColorBlendFactor = Pick(k_blendFactors, desc.eSrcColor),
            .dstColorBlendFactor = Pick(k_blendFactors, desc.eDstColor),
            .srcAlphaBlendFactor = Pick(k_blendFactors, desc.eSrcAlpha),
            .dstAlphaBlendFactor = Pick(k_blendFactors, desc.eDstAlpha),
            .colorWriteMask = writeMask};
}

// Where lines are impossible, wireframe falls back to filled polygons rather than failing. A line
// width other than 1 would need the wideLines feature.
VkPipelineRasterizationStateCreateInfo Translate(const RasterizerDesc_t& desc, bool bCanWireframe) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO,
            .polygonMode =
                desc.bWireframe && bCanWireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL,
            .cullMode = Pick(k_cullModes, desc.eCullMode),
            .frontFace = desc.bFrontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE
                                                     : VK_FRONT_FACE_CLOCKWISE,
            .lineWidth = 1.0f};
}

// Writes are on only together with the test, as Vulkan writes no depth while the test is off. The
// stencil test is left at zero, which is off.
VkPipelineDepthStencilStateCreateInfo Translate(const DepthStencilDesc_t& desc) {
    return {.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO,
            .depthTestEnable = desc.bDepthEnable,
            .depthWriteEnable = desc.bDepthEnable && desc.bDepthWrite,
            .depthCompareOp = Pick(k_comparisons, desc.eDepthTest)};
}

VkPrimitiveTopology Translate(ETopology eTopology) {
    return Pick(k_topologies, eTopology);
}

} // namespace gpu
