/*
 * Translates each use of a resource into the pipeline stages, access bits and image layout that a
 * Vulkan barrier needs. Buffers start from the image answer and differ only at rest, where more
 * kinds of reader are allowed for. Both functions are constexpr, so an answer can be worked out at
 * compile time.
 */
#pragma once

#include <vulkan/vulkan_core.h>

namespace gpu {

/// What a resource is being used as. At rest, which is where every batch finds and leaves it,
/// draws and dispatches can read it without a barrier.
enum class EUse { Rest, ColorTarget, DepthTarget, UnorderedAccess, CopySource, CopyDestination };

// Reads and writes are kept apart because the source side of a barrier has only writes to make
// available, while its destination side names whatever comes next.
struct Access_t {
    VkPipelineStageFlags stages;
    VkAccessFlags reads;
    VkAccessFlags writes;
    VkImageLayout layout;
};

constexpr Access_t GetImageAccess(EUse eUse) {
    switch (eUse) {
    case EUse::ColorTarget:
        return {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT,
                VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    case EUse::DepthTarget:
        // Depth may be tested and written before or after the fragment shader runs, so a barrier
        // has to cover both stages.
        return {VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                    VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT,
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    case EUse::UnorderedAccess:
        return {VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT,
                VK_ACCESS_SHADER_WRITE_BIT, VK_IMAGE_LAYOUT_GENERAL};
    case EUse::CopySource:
        return {VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT, 0,
                VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
    case EUse::CopyDestination:
        return {VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
    case EUse::Rest:
        break;
    }
    // Outside the switch, which has no default, so that a compiler can warn when a new use is not
    // handled.
    return {VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            VK_ACCESS_SHADER_READ_BIT, 0, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

/// A buffer at rest can also be read by copies and by the CPU.
constexpr Access_t GetBufferAccess(EUse eUse) {
    Access_t access = GetImageAccess(eUse);
    if (eUse == EUse::Rest) {
        access.stages |= VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT |
                         VK_PIPELINE_STAGE_HOST_BIT;
        // Assigned, not added: the shader read bit of images is dropped, and shaders read a buffer
        // at rest as uniforms only. The stages above are added to those of images.
        access.reads = VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT |
                       VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT |
                       VK_ACCESS_HOST_READ_BIT;
    }
    return access;
}

} // namespace gpu
