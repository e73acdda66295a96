/*
 * Makes shared textures in sets, records which owner each set belongs to and reports textures to
 * two callbacks as they come and go. Create fills a list record entry by entry through MakeEntry;
 * every removal path goes through Forget, which reports the handles, before the record is erased
 * and its references are dropped. The record's count ties the two sides together: an entry is
 * announced as removed only if it was counted, and so announced, as added.
 */
#include "tethra/driver_tethra/video/trlswaptexturesets.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "vrcommon/vrrenderer/textureformats.h"

#include <algorithm>

namespace {

/// The sample word packs an array size above a sample count.
uint32_t ArraySize(uint32_t unSampleWord) {
    // Values up to 15 are a plain sample count and mean a single slice.
    return unSampleWord > 15 ? unSampleWord >> vr::SwapTextureSetDesc_t::k_unSampleBits : 1;
}
uint32_t SampleCount(uint32_t unSampleWord) {
    // Counts of 0 and 1 both become 1, the plain texture without multisampling.
    const uint32_t unSamples = unSampleWord & vr::SwapTextureSetDesc_t::k_unSampleMask;
    return unSamples > 1 ? unSamples : 1;
}

} // namespace

void TRLSwapTextureSets::Create(gpu::IDevice& device, uint32_t unOwner,
                                const vr::SwapTextureSetDesc_t& desc, vr::SwapTextureSet_t& set) {
    Set_t& record = m_sets.emplace_back();
    record.unOwner = unOwner;
    for (uint32_t unIndex = 0; unIndex < k_unTexturesPerSet; ++unIndex) {
        TRLSwapTextureEntry_t& entry = record.entries[unIndex];
        // Handle slots from the failing index onwards are left as the caller passed them.
        if (!MakeEntry(device, desc, entry))
            break;
        set.rulTextures[unIndex] = entry.ulHandle;
        ++record.unCount;
        m_added(entry);
    }
}

bool TRLSwapTextureSets::MakeEntry(gpu::IDevice& device, const vr::SwapTextureSetDesc_t& desc,
                                   TRLSwapTextureEntry_t& entry) {
    const auto eFormat = static_cast<gpu::EFormat>(desc.unFormat);
    const uint32_t unArraySize = ArraySize(desc.unSampleCount);
    gpu::EResult eResult = gpu::EResult::Ok;
    // The texture keeps the requested format, even a typeless one; a depth format is bound as
    // depth-stencil, since it can't be a render target.
    entry.pTexture =
        device.CreateTexture({.unWidth = desc.unWidth,
                              .unHeight = desc.unHeight,
                              .unArraySize = unArraySize,
                              .eFormat = eFormat,
                              .unSampleCount = SampleCount(desc.unSampleCount),
                              .unBindFlags = gpu::Bind_ShaderResource |
                                             (IsDXGIDepthFormat(eFormat) ? gpu::Bind_DepthStencil
                                                                         : gpu::Bind_RenderTarget),
                              .unMiscFlags = gpu::Misc_Shared},
                             &eResult);
    if (!entry.pTexture) {
        TRLLogMessage(false, "Failed to create d3d11textures\n");
        return false;
    }
    entry.ulHandle = entry.pTexture->GetSharedHandle();
    if (entry.ulHandle == 0) {
        TRLLogMessage(false, "Failed to get shared handle the shared texture.\n");
        // Resetting the entry drops the texture, which nobody could open without a handle.
        entry = {};
        return false;
    }
    // A shader resource view needs a typed format, so a typeless one is translated for the views.
    const gpu::EFormat eViewFormat = TypedFormatFromTypeless(eFormat, false);
    // An array of four slices gets views of slices 0 and 1; a plain texture gets one view.
    for (uint32_t unSlice = 0; unSlice < std::min<uint32_t>(unArraySize, 2); ++unSlice) {
        entry.views[unSlice] = device.CreateShaderResourceView(
            *entry.pTexture,
            {.eFormat = eViewFormat, .unMipCount = 1, .unFirstSlice = unSlice, .unSliceCount = 1});
        if (!entry.views[unSlice]) {
            TRLLogMessage(false, "Failed to create shader resource view for texture\n");
            return false;
        }
    }
    return true;
}

// Runs while the entries still exist, so the callback sees a handle whose texture is still
// referenced here. Erasing the record is left to the caller.
void TRLSwapTextureSets::Forget(const Set_t& set) {
    for (uint32_t unIndex = 0; unIndex < set.unCount; ++unIndex)
        m_removed(set.entries[unIndex].ulHandle);
}

void TRLSwapTextureSets::Destroy(vr::SharedTextureHandle_t ulTexture) {
    const auto found = std::ranges::find_if(m_sets, [&](const Set_t& set) {
        return std::ranges::any_of(set.entries, [&](const TRLSwapTextureEntry_t& entry) {
            // Entries that were not made have a handle of 0; the texture check keeps them from
            // matching a request for handle 0.
            return entry.pTexture && entry.ulHandle == ulTexture;
        });
    });
    if (found == m_sets.end())
        return;
    Forget(*found);
    m_sets.erase(found);
}

void TRLSwapTextureSets::DestroyAll(uint32_t unOwner) {
    for (auto it = m_sets.begin(); it != m_sets.end();) {
        if (it->unOwner != unOwner) {
            ++it;
            continue;
        }
        Forget(*it);
        it = m_sets.erase(it);
    }
}

// The destructor comes through here too, so whatever the removal callback captures must outlive
// this object.
void TRLSwapTextureSets::Clear() {
    for (const Set_t& set : m_sets)
        Forget(set);
    m_sets.clear();
}
