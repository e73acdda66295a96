#pragma once

#include "appcore/compositor/textures/sharedtextureparams.h"
#include "gpu/device.h"
#include "vrcommon/vrrenderer/texturesize.h"

#include <memory>

namespace vr {
class IVRDriverDirectInternal;
}

/// What stands for shared textures in an application's Vulkan device or OpenGL context.
class ITextureImport {
public:
    virtual ~ITextureImport() = default;
};

/// One texture of a set, with its depth texture.
struct SharedTextureData_t {
    vr::SharedTextureHandle_t ulColor = 0;
    vr::SharedTextureHandle_t ulDepth = 0;
    gpu::CRef<gpu::ITexture> pColor;
    gpu::CRef<gpu::ITexture> pDepth;
    TextureSize_t size; ///< That was asked for.
    std::unique_ptr<ITextureImport> pImport;

    /// A driver may give both eyes one array.
    uint32_t GetSlice(int32_t nEye) const {
        return nEye == 1 && pColor->GetDesc().unArraySize > 1 ? 1 : 0;
    }
    void DropDepth() {
        ulDepth = 0;
        pDepth = nullptr;
    }
};

struct SharedTextureCreateDesc {
    std::string sName; ///< For the log.
    gpu::IDevice& device;
    gpu::EFormat eFormat;
    TextureSize_t size;
    gpu::TextureDesc_t depth; ///< Its size, format and samples; Unknown for no depth.
    /// Completes each new element. It may drop the depth texture.
    std::function<bool(SharedTextureData_t&)> import;
};

/// The shared textures that stand for one texture of an application: one, or three that an eye uses
/// in turn, so that one is filled while the compositor reads another.
class CSharedTextureSet {
public:
    /// With pDriverDirect the driver makes the textures.
    CSharedTextureSet(uint32_t unCount, vr::IVRDriverDirectInternal* pDriverDirect)
        : m_elements(unCount), m_pDriverDirect(pDriverDirect) {}
    CSharedTextureSet(const CSharedTextureSet&) = delete;
    ~CSharedTextureSet() { ReleaseTextures(); }

    /// After a failure of either the set is of no use.
    bool CreateTextures(const SharedTextureCreateDesc& desc);
    /// Replaces that texture alone, but a driver's set as a whole.
    bool ResizeTexture(const SharedTextureCreateDesc& desc, uint32_t unIndex);

    /// The index is taken modulo the count.
    SharedTextureData_t& GetTextureData(uint32_t unIndex, SharedHandleRecord* pRecord = nullptr);

    uint32_t GetLastUsed() const { return m_unLastUsed; }
    void SetLastUsed(uint32_t unSubmission) { m_unLastUsed = unSubmission; }
    bool IsDriverDirect() const { return m_pDriverDirect; }

private:
    bool CreateDriverTextures(const SharedTextureCreateDesc& desc);
    void ReleaseTextures();

    std::vector<SharedTextureData_t> m_elements;
    vr::IVRDriverDirectInternal* const m_pDriverDirect;
    std::vector<vr::SharedTextureHandle_t> m_driverSets; ///< Each by its first texture.
    uint32_t m_unLastUsed = 0;
};

/// The format that an application's texture is shared in; Unknown if it cannot be.
gpu::EFormat GetSharedTextureFormat(gpu::EFormat eFormat, vr::EColorSpace eColorSpace);

inline TextureSize_t GetSize(const gpu::TextureDesc_t& desc) {
    return {desc.unWidth, desc.unHeight};
}
