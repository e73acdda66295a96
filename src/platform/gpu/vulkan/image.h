#pragma once

#include "gpu/vulkan/access.h"
#include "gpu/vulkan/storage.h"

namespace gpu {

class CImage;

/// Some mips and layers of an image, seen in one format.
struct ImageRange_t {
    CImage* pImage = nullptr;
    uint64_t ulImageId = 0; ///< Tells it from an earlier image at the same address.
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t unFirstMip = 0;
    uint32_t unMipCount = 0;
    uint32_t unFirstLayer = 0;
    uint32_t unLayerCount = 0;

    auto operator<=>(const ImageRange_t&) const = default;
    explicit operator bool() const { return pImage != nullptr; }

    bool Overlaps(const ImageRange_t& other) const {
        return pImage == other.pImage && unFirstMip < other.unFirstMip + other.unMipCount &&
               other.unFirstMip < unFirstMip + unMipCount &&
               unFirstLayer < other.unFirstLayer + other.unLayerCount &&
               other.unFirstLayer < unFirstLayer + unLayerCount;
    }
    bool Contains(const ImageRange_t& other) const {
        return pImage == other.pImage && unFirstMip <= other.unFirstMip &&
               other.unFirstMip + other.unMipCount <= unFirstMip + unMipCount &&
               unFirstLayer <= other.unFirstLayer &&
               other.unFirstLayer + other.unLayerCount <= unFirstLayer + unLayerCount;
    }
};

/// A VkImage with its memory and its views.
class CImage final : public CStorage {
public:
    struct ViewKey_t {
        ImageRange_t range;
        VkImageUsageFlags usage = 0;
        bool bArray = false;
        bool bOpaque = false; ///< Alpha reads as one.

        bool operator==(const ViewKey_t&) const = default;
    };

    /// `eRestsAs` names the use whose layout it keeps at rest: a target that is never sampled
    /// stays a target.
    CImage(const CLogicalDevice& vk, EPlacement ePlacement, const ImageParameters_t& parameters,
           EUse eRestsAs);
    EResult Init(std::span<const VkFormat> viewFormats, const ExternalMemory_t* pImport);

    VkImage Get() const { return m_image; }
    const ImageParameters_t& GetParameters() const { return m_parameters; }
    VkImageAspectFlags GetAspectMask() const { return m_aspects; }
    bool IsDepth() const { return m_aspects & VK_IMAGE_ASPECT_DEPTH_BIT; }
    VkExtent2D GetExtent(uint32_t unMip) const;
    ImageRange_t GetRange(uint32_t unMip, uint32_t unLayer);

    /// A shared image never changes its layout, since others may be reading it.
    VkImageLayout GetLayout(EUse eUse) const {
        return IsShared() ? VK_IMAGE_LAYOUT_GENERAL
                          : GetImageAccess(eUse == EUse::Rest ? m_eRestsAs : eUse).layout;
    }

    VkImageMemoryBarrier MakeBarrier(EUse eBefore, EUse eAfter, uint32_t unMip,
                                     uint32_t unLayer) const;

    /// Made at first use and kept. For the immediate context's thread only.
    VkImageView GetView(const ViewKey_t& key);

    void RecordInitialization(VkCommandBuffer commands) const override;
    void RecordOwnership(VkCommandBuffer commands, EOwnership eChange) const override;

private:
    void RecordZeros(VkCommandBuffer commands, const VkImageSubresourceRange& all) const;

    const uint64_t m_ulId;
    const ImageParameters_t m_parameters;
    const VkImageAspectFlags m_aspects;
    const EUse m_eRestsAs;
    CUniqueImage m_image;
    std::vector<std::pair<ViewKey_t, CUniqueImageView>> m_views;
};

/// Makes one of our images, on any device. Shared ones go without the list of view formats, which
/// an application's device may not support.
VkResult CreateVkImage(PFN_vkCreateImage pfnCreate, VkDevice device,
                       const ImageParameters_t& parameters, bool bShared,
                       std::span<const VkFormat> viewFormats, VkImage* pImage);

} // namespace gpu
