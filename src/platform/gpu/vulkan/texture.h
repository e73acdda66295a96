#pragma once

#include "gpu/vulkan/bufferstorage.h"
#include "gpu/vulkan/formats.h"
#include "gpu/vulkan/image.h"
#include "gpu/vulkan/resourcebase.h"

namespace gpu {

/// One plane of one subresource: in an image, or as rows in a buffer.
struct Surface_t {
    ImageRange_t image;
    BufferSlice_t rows;
    uint32_t unRowPitch = 0;

    CStorage& GetStorage() const {
        return image ? static_cast<CStorage&>(*image.pImage) : *rows.pStorage;
    }
};

/// An image for each plane or, with staging usage, one mapped buffer of packed subresources.
class CTexture final : public CResource<ITexture> {
public:
    CTexture(const ResourceSite_t& site, const TextureDesc_t& desc,
             std::shared_ptr<CSharedObject> pOpened = nullptr)
        : CResource(site, std::move(pOpened)), m_desc(desc) {}
    EResult Init();

    const TextureDesc_t& GetDesc() const override { return m_desc; }
    void SetDebugName(std::string_view sName) override;

    const FormatInfo_t& GetFormat() const { return *m_pFormat; }
    const Planes_t& GetPlanes() const { return m_planes; }
    uint32_t GetSubresourceCount() const { return m_desc.unMipLevels * m_desc.unArraySize; }

    /// In pixels.
    VkExtent2D GetExtent(uint32_t unSubresource) const;
    Pitch_t GetPitch(uint32_t unSubresource) const;

    /// Null with staging usage.
    CImage* GetImage(uint32_t unPlane = 0) const { return m_images[unPlane].Get(); }
    Surface_t GetSurface(uint32_t unSubresource, uint32_t unPlane) const;

    /// The upload memory that a dynamic texture's map handed out, until it is unmapped.
    struct Mapping_t {
        CHold<CBufferStorage> pStorage;
        uint64_t ulOffset = 0;
    };
    Mapping_t& GetMapping() { return m_mapping; }

private:
    EResult Refuse(EResult eResult, const char* pchProblem) const;
    EResult InitStaging();
    EResult InitImage(uint32_t unPlane);
    EResult FitToDevice(ImageParameters_t& parameters);

    TextureDesc_t m_desc;
    const FormatInfo_t* m_pFormat = nullptr;
    Planes_t m_planes;
    std::array<CHold<CImage>, 2> m_images;
    CHold<CBufferStorage> m_pStaging;
    std::vector<uint64_t> m_stagingOffsets; ///< By subresource.
    Mapping_t m_mapping;
};

uint32_t QueryFormatSupport(const CLogicalDevice& vk, EFormat eFormat);

} // namespace gpu
