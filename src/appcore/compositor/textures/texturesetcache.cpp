/*
 * Keeps the texture sets in a plain list that is searched by key or by handle. Erasing an entry
 * destroys its set and with it the textures, so pointers from the lookups last only until the next
 * erase or purge.
 */
#include "appcore/compositor/textures/texturesetcache.h"

#include "tandril/internal/overlayinternal.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>

namespace {

/// Both how often sets are looked at and how long one may go unused, in preparations.
constexpr uint32_t k_unIdleSubmissions = 100;

// An overlay may go on showing a texture that is no longer submitted, so its set must outlive the
// idle limit.
bool IsShownByOverlay(CSharedTextureSet& set) {
    vr::IVROverlayInternal* pOverlays = vr_internal::VROverlayInternal();
    return pOverlays && pOverlays->IsTextureInUse(set.GetTextureData(0).ulColor);
}

} // namespace

CSharedTextureSet* CTextureSetCache::FindCachedSet(const CTextureCacheKey& key) const {
    const auto found = std::ranges::find(m_entries, key, &Entry_t::key);
    return found != m_entries.end() ? found->pSet.get() : nullptr;
}

gpu::ITexture* CTextureSetCache::FindTexture(vr::SharedTextureHandle_t ulTexture) const {
    for (const Entry_t& entry : m_entries) {
        // Indices wrap in GetTextureData, so a set of one just has its texture compared again.
        for (uint32_t i = 0; i < vr::SharedTextureSet_t::k_unTextureCount; ++i) {
            if (const SharedTextureData_t& data = entry.pSet->GetTextureData(i);
                data.ulColor == ulTexture)
                return data.pColor.Get();
        }
    }
    return nullptr;
}

CSharedTextureSet& CTextureSetCache::Insert(const CTextureCacheKey& key,
                                            std::unique_ptr<CSharedTextureSet> pSet) {
    return *m_entries.emplace_back(Entry_t{key, std::move(pSet)}).pSet;
}

void CTextureSetCache::Erase(const CTextureCacheKey& key) {
    std::erase_if(m_entries, [&](const Entry_t& entry) { return entry.key == key; });
}

void CTextureSetCache::EraseOfOwner(const void* pOwner,
                                    const std::function<bool(CSharedTextureSet&)>& condition) {
    std::erase_if(m_entries, [&](const Entry_t& entry) {
        return entry.key.pOwner == pOwner && condition(*entry.pSet);
    });
}

void CTextureSetCache::PurgeIdleSets(uint32_t unSubmission) {
    // The exchange takes the request and clears it in one step, so one made meanwhile from another
    // thread is kept for the next call.
    if (m_bPurgeAll.exchange(false))
        return Clear();
    if (unSubmission % k_unIdleSubmissions != 0)
        return;
    // A set last used at 200 survives the check at 300, as 100 is not more than 100, and goes at
    // 400.
    std::erase_if(m_entries, [&](const Entry_t& entry) {
        return unSubmission - entry.pSet->GetLastUsed() > k_unIdleSubmissions &&
               !IsShownByOverlay(*entry.pSet);
    });
}

void CTextureSetCache::CheckDriverDirectGeneration(uint32_t unGeneration) {
    // The new generation is stored in any case, so a change drops the driver's sets once.
    if (std::exchange(m_unDriverDirectGeneration, unGeneration) != unGeneration)
        std::erase_if(m_entries, [](const Entry_t& entry) { return entry.pSet->IsDriverDirect(); });
}
