#pragma once

#include "appcore/compositor/textures/sharedtextureset.h"

#include <atomic>

/// What tells one set from another. The size is left out, so that a new one resizes the set.
struct CTextureCacheKey {
    int32_t nEye = 0;
    uint32_t unArrayIndex = 0;
    vr::ETextureType eType = vr::TextureType_Invalid;
    gpu::EFormat eFormat = gpu::EFormat::Unknown; ///< The application's.
    vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
    const void* pOwner = nullptr; ///< The device, queue or OpenGL context.
    gpu::TextureDesc_t depth;

    bool operator==(const CTextureCacheKey&) const = default;
};

/// Owns the texture sets, and lets go of those that the application has stopped using.
class CTextureSetCache {
public:
    CSharedTextureSet* FindCachedSet(const CTextureCacheKey& key) const;
    /// The colour texture with this handle; null if no set has it.
    gpu::ITexture* FindTexture(vr::SharedTextureHandle_t ulTexture) const;
    CSharedTextureSet& Insert(const CTextureCacheKey& key, std::unique_ptr<CSharedTextureSet> pSet);
    void Erase(const CTextureCacheKey& key);
    void EraseOfOwner(const void* pOwner, const std::function<bool(CSharedTextureSet&)>& condition);
    void Clear() { m_entries.clear(); }

    /// For each preparation, with its number.
    void PurgeIdleSets(uint32_t unSubmission);
    /// Has the next of those drop every set. This alone may be called without the owner's lock.
    void RequestPurge() { m_bPurgeAll = true; }
    void CheckDriverDirectGeneration(uint32_t unGeneration);

private:
    struct Entry_t {
        CTextureCacheKey key;
        std::unique_ptr<CSharedTextureSet> pSet;
    };

    std::vector<Entry_t> m_entries;
    std::atomic<bool> m_bPurgeAll = false;
    uint32_t m_unDriverDirectGeneration = 0;
};
