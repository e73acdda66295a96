#pragma once

#include "tandril/driverdirect.h"

#include "gpu/device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>

/// A swap texture of the compositor: the texture, a view per array slice (at most two, the
/// second null for a plain texture) and its shared handle.
struct TRLSwapTextureEntry_t {
    gpu::CRef<gpu::ITexture> pTexture;
    std::array<gpu::CRef<gpu::IShaderResourceView>, 2> views;
    vr::SharedTextureHandle_t ulHandle = 0;
};

/// The compositor's swap texture sets of three, made on the headset's device and shared by
/// their 32-bit ids. Entries never move while their set lives. The caller holds the present
/// mutex.
class TRLSwapTextureSets {
public:
    static constexpr uint32_t k_unTexturesPerSet = 3;

    using EntryAdded = std::function<void(const TRLSwapTextureEntry_t&)>;
    using EntryRemoved = std::function<void(vr::SharedTextureHandle_t)>;

    TRLSwapTextureSets(EntryAdded added, EntryRemoved removed)
        : m_added(std::move(added)), m_removed(std::move(removed)) {}
    ~TRLSwapTextureSets() { Clear(); }

    /// A new set of the owner; the handles of what could be made go to pSet. A failure stops
    /// the rest of the set and keeps what was made.
    void Create(gpu::IDevice& device, uint32_t unOwner, const vr::SwapTextureSetDesc_t& desc,
                vr::SwapTextureSet_t& set);
    /// The set that holds this texture; nothing for an unknown one.
    void Destroy(vr::SharedTextureHandle_t ulTexture);
    void DestroyAll(uint32_t unOwner);
    void Clear();

private:
    struct Set_t {
        uint32_t unOwner = 0;
        std::array<TRLSwapTextureEntry_t, k_unTexturesPerSet> entries;
        uint32_t unCount = 0;
    };

    /// False after a failure, which it logs.
    static bool MakeEntry(gpu::IDevice& device, const vr::SwapTextureSetDesc_t& desc,
                          TRLSwapTextureEntry_t& entry);
    void Forget(const Set_t& set);

    EntryAdded m_added;
    EntryRemoved m_removed;
    std::list<Set_t> m_sets;
};
