/*
 * Makes 2D textures: an image for each plane of the format or, for staging usage, one mapped
 * buffer with the subresources packed one after another. Init fills in the mip count, refuses
 * descriptions that break a rule, and then takes one of the two ways. For an image, format, usage
 * and flags are chosen first; FitToDevice then asks the device about that combination and settles
 * the sample count, and only after that is the image made. Later calls tell the two kinds apart by
 * m_pStaging, which is set for staging textures only.
 */
#include "gpu/vulkan/texture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gpu {
namespace {

constexpr uint32_t k_unTextureBindFlags =
    Bind_ShaderResource | Bind_RenderTarget | Bind_DepthStencil | Bind_UnorderedAccess;

/// What each way of binding a texture asks of its image.
struct Binding_t {
    EBindFlags eFlag;
    VkImageUsageFlags usage;
    VkFormatFeatureFlags feature;
    EFormatSupport eSupport;
};
// ChooseUsage and QueryFormatSupport both go by this table, so what is reported and what is made
// follow the same features.
constexpr Binding_t k_bindings[] = {
    {Bind_ShaderResource, VK_IMAGE_USAGE_SAMPLED_BIT, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT,
     FormatSupport_ShaderSample},
    {Bind_RenderTarget, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT,
     FormatSupport_RenderTarget},
    {Bind_DepthStencil, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
     VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT, FormatSupport_DepthStencil},
    {Bind_UnorderedAccess, VK_IMAGE_USAGE_STORAGE_BIT, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT,
     FormatSupport_UnorderedAccess},
};

uint32_t CountMips(const TextureDesc_t& desc) {
    // The longer side counts: 256x64 has 9 levels, down to 1x1, and 5x3 has 3, of widths 5, 2 and
    // 1. Sides of zero give 0.
    return std::bit_width(std::max(desc.unWidth, desc.unHeight));
}

const char* FindShapeProblem(const TextureDesc_t& desc, const VkPhysicalDeviceLimits& limits) {
    if (desc.unWidth == 0 || desc.unHeight == 0 || desc.unArraySize == 0)
        return "it is empty";
    if (std::max(desc.unWidth, desc.unHeight) > limits.maxImageDimension2D ||
        desc.unArraySize > limits.maxImageArrayLayers)
        return "it is too large";
    if (desc.unMipLevels > CountMips(desc))
        return "it has too many mips";
    // A count of zero has no bit set, so it is refused here too.
    if (!std::has_single_bit(desc.unSampleCount) || desc.unSampleCount > VK_SAMPLE_COUNT_64_BIT)
        return "there is no such sample count";
    if (desc.unSampleCount > 1 && (desc.unMipLevels != 1 || desc.eUsage != EUsage::Default))
        return "a multisampled texture has one mip and default usage";
    if (desc.eUsage == EUsage::Dynamic && (desc.unMipLevels != 1 || desc.unArraySize != 1))
        return "a dynamic texture has one subresource";
    return nullptr;
}

const char* FindFormatProblem(const TextureDesc_t& desc, const FormatInfo_t* pFormat) {
    // Must come first, since the tests below read the format and Init calls this even when it
    // found none.
    if (!pFormat)
        return "its format is unknown";
    if (desc.unBindFlags & ~k_unTextureBindFlags)
        return "it is bound as a buffer";
    // Asks the family rather than the format, so that a typeless format passes if its family has a
    // depth format.
    if ((desc.unBindFlags & Bind_DepthStencil) &&
        FindInFamily(pFormat->eFamily, EFormatKind::Depth) == EFormat::Unknown)
        return "its format holds no depth";
    if (desc.eUsage != EUsage::Default && pFormat->eFamily == EFormat::R32G8X24_Typeless)
        return "its format cannot be mapped";
    if (pFormat->eKind != EFormatKind::Video)
        return nullptr;
    const bool bTwoPlanes = GetPlanes(*pFormat).unCount == 2;
    // The height matters only with two planes: 1920x1079 passes this test with one plane and fails
    // with two, while 1919x1080 fails with either.
    if (desc.unWidth % 2 != 0 || (bTwoPlanes && desc.unHeight % 2 != 0))
        return "a video format needs an even size";
    if (desc.unMipLevels != 1 || desc.unSampleCount != 1)
        return "a video format has one mip and one sample";
    if (bTwoPlanes && IsSharedByFlags(desc.unMiscFlags))
        return "two planes cannot be shared";
    return nullptr;
}

VkFormat ChooseImageFormat(const FormatInfo_t& plane, uint32_t unBindFlags) {
    // Whichever member of the family was asked for, the image gets the family's depth format.
    if (unBindFlags & Bind_DepthStencil)
        return ToVkFormat(FindInFamily(plane.eFamily, EFormatKind::Depth));
    // Shaders cannot store to sRGB images; the views still say sRGB.
    if ((unBindFlags & Bind_UnorderedAccess) && plane.eKind == EFormatKind::sRGB)
        return ToVkFormat(plane.eFamily);
    return ToVkFormat(plane.eFormat);
}

/// Besides what is asked for, an image is sampleable and a target where it can be, since resting
/// and being resolved into need that. Zero if the device cannot do what is asked.
VkImageUsageFlags ChooseUsage(VkFormatFeatureFlags features, uint32_t unBindFlags) {
    // Required even if sampling was not asked for.
    if (!(features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
        return 0;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    for (const Binding_t& binding : k_bindings) {
        const bool bAsked = unBindFlags & binding.eFlag;
        const bool bPossible = features & binding.feature;
        if (bAsked && !bPossible)
            return 0;
        // Storage is added only on request, the other uses whenever the format can. With no flags,
        // a format that can be sampled, rendered to and stored to gets the first two and the
        // transfers.
        if (bAsked || (bPossible && binding.eFlag != Bind_UnorderedAccess))
            usage |= binding.usage;
    }
    return usage;
}

EUse ChooseRest(uint32_t unBindFlags) {
    // Whole flag words are compared, so a target that is also bound in another way rests in
    // EUse::Rest.
    if (unBindFlags == Bind_DepthStencil)
        return EUse::DepthTarget;
    return unBindFlags == Bind_RenderTarget ? EUse::ColorTarget : EUse::Rest;
}

} // namespace

uint32_t QueryFormatSupport(const CLogicalDevice& vk, EFormat eFormat) {
    const FormatInfo_t* pFormat = GetFormatInfo(eFormat);
    if (!pFormat)
        return 0;
    // Judged by the first plane alone, and after Substitute, as InitImage does with its formats.
    const VkFormat format = vk.Substitute(ToVkFormat(GetPlanes(*pFormat).begin()->eFormat));
    const VkFormatFeatureFlags features = vk.GetImageFeatures(format);
    if (!ChooseUsage(features, 0))
        return 0;
    uint32_t unSupport = FormatSupport_Texture2D;
    for (const Binding_t& binding : k_bindings) {
        if (features & binding.feature)
            unSupport |= binding.eSupport;
    }
    return unSupport;
}

EResult CTexture::Refuse(EResult eResult, const char* pchProblem) const {
    return Fail(eResult, "Cannot make a %ux%u texture of format %u: %s", m_desc.unWidth,
                m_desc.unHeight, static_cast<uint32_t>(m_desc.eFormat), pchProblem);
}

EResult CTexture::Init() {
    m_pFormat = GetFormatInfo(m_desc.eFormat);
    // Must precede the checks and whatever divides by the count, such as GetExtent.
    if (m_desc.unMipLevels == 0)
        m_desc.unMipLevels = CountMips(m_desc);
    // All three functions run before the loop looks at the first result, so each must cope with
    // input that another refuses. The first problem in this order is the one reported.
    for (const char* pchProblem :
         {FindShapeProblem(m_desc, m_site.vk.GetLimits()), FindFormatProblem(m_desc, m_pFormat),
          FindUsageProblem(m_desc.eUsage, m_desc.unBindFlags, m_desc.unCpuAccessFlags,
                           m_desc.unMiscFlags)}) {
        if (pchProblem)
            return Refuse(EResult::InvalidArgument, pchProblem);
    }

    m_planes = gpu::GetPlanes(*m_pFormat);
    if (m_desc.eUsage == EUsage::Staging)
        return InitStaging();
    for (uint32_t unPlane = 0; unPlane < m_planes.unCount; ++unPlane)
        GPU_TRY(InitImage(unPlane));
    return EResult::Ok;
}

EResult CTexture::InitStaging() {
    uint64_t ulSize = 0;
    // Offsets are running sums of rounded sizes: if the alignment were 16, a first slice of 1000
    // bytes would put the second at 1008.
    for (uint32_t i = 0; i < GetSubresourceCount(); ++i) {
        m_stagingOffsets.push_back(ulSize);
        ulSize += RoundUp(GetPitch(i).ulSlice, k_unImageDataAlignment);
    }
    m_pStaging = CBufferStorage::Create(m_site.vk, EPlacement::Readback, ulSize);
    if (!m_pStaging)
        return EResult::OutOfMemory;
    // CStorage does not mark mapped memory as uninitialized, so the zeros are written here.
    std::memset(m_pStaging->GetMapped(), 0, ulSize);
    return EResult::Ok;
}

EResult CTexture::InitImage(uint32_t unPlane) {
    const CLogicalDevice& vk = m_site.vk;
    const Plane_t& plane = m_planes.planes[unPlane];
    const FormatInfo_t& format = *GetFormatInfo(plane.eFormat);
    // The extent is in the plane's own texels: one texel across for blocks of 2x2 turns 1920x1080
    // into 960x540, while 4 texels across for blocks of 4x4 leave it as it is. Multiplying before
    // dividing keeps the ratio from being cut to zero.
    ImageParameters_t parameters{
        .format = vk.Substitute(ChooseImageFormat(format, m_desc.unBindFlags)),
        .extent = {m_desc.unWidth * plane.unTexelsAcrossBlock / plane.unBlockWidth,
                   m_desc.unHeight * plane.unTexelsAcrossBlock / plane.unBlockHeight},
        .unMipLevels = m_desc.unMipLevels,
        .unArrayLayers = m_desc.unArraySize};
    // Zero if something that was asked for is impossible, which FitToDevice turns into a refusal.
    parameters.usage = ChooseUsage(vk.GetImageFeatures(parameters.format), m_desc.unBindFlags);

    std::vector<VkFormat> viewFormats = GetColorViewFormats(format.eFamily);
    // Views in another format of the family need the mutable flag. An image with depth, or with a
    // single view format, goes without the flag and the list.
    if (GetAspects(parameters.format) == VK_IMAGE_ASPECT_COLOR_BIT && viewFormats.size() > 1)
        parameters.flags = VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    else
        viewFormats.clear();
    // Comes after usage and flags, which the query includes, and before the image, which needs the
    // sample count.
    GPU_TRY(FitToDevice(parameters));

    const bool bShared = IsSharedByFlags(m_desc.unMiscFlags);
    m_images[unPlane] = new CImage(vk, bShared ? EPlacement::Shared : EPlacement::Device,
                                   parameters, ChooseRest(m_desc.unBindFlags));
    CImage& image = *m_images[unPlane];
    // The description passed on here holds the settled mip and sample counts, not those first
    // asked for.
    return InitStorage(
        image, {.eKind = ESharedKind::Texture, .texture = m_desc},
        [&](const ExternalMemory_t* pImport) { return image.Init(viewFormats, pImport); });
}

/// Checks that the device can make the image, and settles its sample count.
EResult CTexture::FitToDevice(ImageParameters_t& parameters) {
    const bool bShared = IsSharedByFlags(m_desc.unMiscFlags);
    const VkPhysicalDeviceExternalImageFormatInfo external{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_IMAGE_FORMAT_INFO, nullptr, k_sharedMemoryType};
    const VkPhysicalDeviceImageFormatInfo2 info{
        .sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2,
        .pNext = bShared ? &external : nullptr,
        .format = parameters.format,
        .type = VK_IMAGE_TYPE_2D,
        .usage = parameters.usage,
        .flags = parameters.flags};
    VkExternalImageFormatProperties sharing{VK_STRUCTURE_TYPE_EXTERNAL_IMAGE_FORMAT_PROPERTIES};
    VkImageFormatProperties2 properties{VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2, &sharing};
    // Vulkan does not allow a query without usage, so zero is caught first.
    if (!parameters.usage ||
        vkGetPhysicalDeviceImageFormatProperties2(m_site.vk.GetAdapter().physicalDevice, &info,
                                                  &properties) != VK_SUCCESS)
        return Refuse(EResult::Unsupported, "the device cannot use the format that way");

    constexpr VkExternalMemoryFeatureFlags k_bothWays =
        VK_EXTERNAL_MEMORY_FEATURE_EXPORTABLE_BIT | VK_EXTERNAL_MEMORY_FEATURE_IMPORTABLE_BIT;
    // Making a shared texture takes exporting and opening one takes importing, so one of the two
    // is not enough.
    if (bShared &&
        (sharing.externalMemoryProperties.externalMemoryFeatures & k_bothWays) != k_bothWays)
        return Refuse(EResult::Unsupported, "the device cannot share the format");

    // Gives the highest supported count that is not above the one asked for: 4 makes the mask 7,
    // and a device with 1, 2 and 8 samples leaves 0b0011, so 2. The final 1 keeps the result from
    // being zero. Storing it in m_desc makes the description tell the real count.
    const uint32_t unAtMostAsked = m_desc.unSampleCount * 2 - 1;
    m_desc.unSampleCount =
        std::bit_floor((properties.imageFormatProperties.sampleCounts & unAtMostAsked) | 1);
    parameters.samples = static_cast<VkSampleCountFlagBits>(m_desc.unSampleCount);
    return EResult::Ok;
}

void CTexture::SetDebugName(std::string_view sName) {
    if (m_pStaging)
        m_site.vk.SetName(VK_OBJECT_TYPE_BUFFER, m_pStaging->Get(), sName);
    else
        m_site.vk.SetName(VK_OBJECT_TYPE_IMAGE, GetImage()->Get(), sName);
}

VkExtent2D CTexture::GetExtent(uint32_t unSubresource) const {
    // Subresources run through the mips of one layer before the next. With 9 mips, number 11 is
    // mip 2 of layer 1, where 256x64 has become 64x16. Sides stop at 1.
    const uint32_t unMip = unSubresource % m_desc.unMipLevels;
    return {std::max(m_desc.unWidth >> unMip, 1u), std::max(m_desc.unHeight >> unMip, 1u)};
}

Pitch_t CTexture::GetPitch(uint32_t unSubresource) const {
    const VkExtent2D extent = GetExtent(unSubresource);
    return GetPackedPitch(m_desc.eFormat, extent.width, extent.height);
}

Surface_t CTexture::GetSurface(uint32_t unSubresource, uint32_t unPlane) const {
    if (!m_pStaging) {
        return {.image = GetImage(unPlane)->GetRange(unSubresource % m_desc.unMipLevels,
                                                     unSubresource / m_desc.unMipLevels)};
    }
    const uint32_t unRowPitch = GetPitch(unSubresource).unRow;
    // The second plane starts after the full height of the first: at a row pitch of 1920 and a
    // height of 1080, at byte 2073600. The texture's height serves because a video format has one
    // mip. Widening first keeps the product from overflowing 32 bits.
    const uint64_t ulPlaneOffset = uint64_t{unPlane} * unRowPitch * m_desc.unHeight;
    return {.rows = {m_pStaging.Get(), m_stagingOffsets[unSubresource] + ulPlaneOffset},
            .unRowPitch = unRowPitch};
}

} // namespace gpu
