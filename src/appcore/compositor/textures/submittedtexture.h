#pragma once

#include "appcore/compositor/textures/sharedtextureset.h"
#include "vrcommon/math/texturebounds.h"

/// An application's texture during one preparation. There is a subclass for each graphics API.
class CSubmittedTexture {
public:
    struct Description_t {
        gpu::IDevice* pDevice = nullptr; ///< That makes the shared textures.
        const void* pOwner = nullptr;    ///< The application's device, queue or context.
        TextureSize_t size;
        gpu::EFormat eFormat = gpu::EFormat::Unknown;
        gpu::EFormat eSharedFormat = gpu::EFormat::Unknown; ///< Unknown if it cannot be shared.
        gpu::TextureDesc_t depth;                           ///< Of format Unknown if there is none.
        bool bCrops = false; ///< Only the part within the bounds is copied.
    };

    const SharedTextureParams& GetParams() const { return m_params; }
    const Description_t& GetDescription() const { return m_description; }

    /// The part that is copied, to the shared texture's top left corner.
    TextureRect_t GetRect() const;

    /// Such as "Vulkan, 0", for the log.
    virtual std::string GetName() const = 0;

    /// Before a set is made or resized: whether the texture's device can reach shared textures.
    virtual EPrepareResult PrepareDevice() { return EPrepareResult::Done; }
    virtual bool Import(SharedTextureData_t&) { return true; }
    /// False when the import has gone with the context that it was made in.
    virtual bool IsImportAlive(const SharedTextureData_t&) const { return true; }
    virtual EPrepareResult CopyTo(SharedTextureData_t& target) = 0;

protected:
    explicit CSubmittedTexture(const SharedTextureParams& params) : m_params(params) {}
    ~CSubmittedTexture() = default;

    /// Null without one.
    void* GetDepthHandle() const;
    /// The slice to read of an array of that size. One beyond it asserts.
    uint32_t GetSourceSlice(uint32_t unArraySize) const;
    /// Says where GetRect has gone, unless the application gave no bounds.
    void RewriteBounds(const SharedTextureData_t& target) const;

    const SharedTextureParams& m_params;
    Description_t m_description;
};
