#pragma once

#include "gpu/vulkan/image.h"

#include <map>

namespace gpu {

inline constexpr uint32_t k_unDepthPlace = k_unRenderTargetSlots;
inline constexpr uint32_t k_unResolvePlace = k_unDepthPlace + 1;
inline constexpr uint32_t k_unAttachmentPlaces = k_unResolvePlace + 1;

/// The colour targets by slot, the depth target, and what the first target is resolved into.
using Attachments = std::array<ImageRange_t, k_unAttachmentPlaces>;

constexpr EUse GetAttachmentUse(uint32_t unPlace) {
    return unPlace == k_unDepthPlace ? EUse::DepthTarget : EUse::ColorTarget;
}

/// All that a pipeline needs to know of a render pass.
struct PassFormats_t {
    std::array<VkFormat, k_unAttachmentPlaces> formats{};
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;

    auto operator<=>(const PassFormats_t&) const = default;
};

struct Pass_t {
    PassFormats_t formats;
    CUniqueRenderPass renderPass;
};

struct Framebuffer_t {
    CUniqueFramebuffer framebuffer;
    const Pass_t* pCompatiblePass = nullptr; ///< The same for all framebuffers of these formats.
    VkExtent2D extent{};
    uint32_t unLayers = 0;
    uint64_t ulLastBatch = 0;
};

/// Render passes and framebuffers. The passes change no layouts: barriers do that.
class CPassCache {
public:
    explicit CPassCache(const CLogicalDevice& vk) : m_vk(vk) {}

    /// Null on failure, as when the sample counts differ.
    const Framebuffer_t* GetFramebuffer(const Attachments& attachments, uint64_t ulBatch);

    /// The mask has a bit for each place that is cleared when the pass begins.
    const Pass_t* GetPass(const Framebuffer_t& framebuffer, const Attachments& attachments,
                          uint32_t unClearMask);

private:
    struct PassKey_t {
        PassFormats_t formats;
        uint32_t unClearMask = 0;
        uint32_t unSharedMask = 0;

        auto operator<=>(const PassKey_t&) const = default;
    };

    const Pass_t* GetPass(const PassKey_t& key);
    EResult CreateFramebuffer(const Attachments& attachments, Framebuffer_t& framebuffer);

    const CLogicalDevice& m_vk;
    std::map<PassKey_t, Pass_t> m_passes;
    std::map<Attachments, Framebuffer_t> m_framebuffers; ///< The images may be gone.
};

} // namespace gpu
