/*
 * Tests when a cache of render models and their textures keeps, drops and reloads what it holds,
 * against a real renderer. The fixture builds the cache once the passes have started; the tests
 * then draw, evict and unload by hand, so each of them decides how many evictions lie between two
 * uses. Loading is asynchronous, so first uses go through a polling wait, and direct calls are
 * kept for the places where an entry must already be there.
 */
#include "../passesfixture.h"
#include "scenemixer/passes/rendermodelcache.h"
#include "support/waitfor.h"

using namespace vr;
using namespace support;

namespace {

constexpr char k_pchModel[] = "generic_hmd";

/// The cache of the compositor's passes, with the render models of the simulated headset's
/// server.
class RenderModelCache : public Passes {
protected:
    void SetUp() override {
        Passes::SetUp();
        Rig().StartPasses();
        m_pCache = std::make_unique<CRenderModelCache>(Rig().renderer);
    }
    /// Its textures go before the renderer.
    void TearDown() override {
        m_pCache.reset();
        Passes::TearDown();
    }

    /// The models load on another thread; until then nothing is cached.
    [[nodiscard]] const RenderModelCacheEntry_t* Draw(bool bPin) {
        const RenderModelCacheEntry_t* pEntry = nullptr;
        // The assignment inside the condition keeps the pointer of the poll that succeeded. Each
        // poll asks again with the same pin, and a timeout gives null, which callers must check
        // before reading the entry.
        if (!WaitFor([&] { return (pEntry = m_pCache->FindRenderModel(k_pchModel, bPin)); }))
            return nullptr;
        return pEntry;
    }

    std::unique_ptr<CRenderModelCache> m_pCache;
};

TEST_F(RenderModelCache, AModelNotDrawnSinceTheLastEvictionGoesUnlessPinned) {
    // An unpinned model survives the first eviction after it was drawn and goes with the second; a
    // pinned one stays however many follow, here up to five.
    struct Case_t {
        bool bPinned;
        int nEvictionsSinceDrawn;
        bool bStays;
    } constexpr k_cases[] = {
        {false, 1, true},
        {false, 2, false},
        {true, 2, true},
        {true, 5, true},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(testing::Message() << "pinned " << test.bPinned << ", "
                                        << test.nEvictionsSinceDrawn << " evictions");
        const RenderModelCacheEntry_t* pEntry = Draw(test.bPinned);
        ASSERT_NE(pEntry, nullptr);
        EXPECT_TRUE(pEntry->bLoaded);
        EXPECT_GT(pEntry->mesh.GetIndexCount(), 0u);
        for (int i = 0; i < test.nEvictionsSinceDrawn; ++i)
            m_pCache->EvictIdleRenderModels();
        // Unloading tells whether it was there, and leaves the next case an empty cache.
        EXPECT_EQ(m_pCache->UnloadRenderModel(k_pchModel), test.bStays);
        EXPECT_FALSE(m_pCache->UnloadRenderModel(k_pchModel));
    }
}

TEST_F(RenderModelCache, AModelDrawnEachFrameStaysAndAnEvictedOneLoadsAgainWhenShown) {
    ASSERT_NE(Draw(false), nullptr);
    for (int nFrame = 0; nFrame < 5; ++nFrame) {
        m_pCache->EvictIdleRenderModels();
        // Asked directly and not through Draw, whose wait would hide a model that had been dropped
        // and was loading again.
        ASSERT_NE(m_pCache->FindRenderModel(k_pchModel, false), nullptr) << "frame " << nFrame;
    }
    // With no draw between them, the second of these evictions drops the model, so the Draw below
    // has to wait for a new load.
    m_pCache->EvictIdleRenderModels();
    m_pCache->EvictIdleRenderModels();
    EXPECT_NE(Draw(false), nullptr);
}

TEST_F(RenderModelCache, UnloadingAModelDropsItsTextureWhichLoadsAgainWhenNextUsed) {
    const RenderModelCacheEntry_t* pEntry = Draw(true);
    ASSERT_NE(pEntry, nullptr);
    // Copied out of the entry, since the entry belongs to the cache and must not be read after the
    // unload below.
    const TextureID_t nTexture = pEntry->nDiffuseTextureId;
    ASSERT_GE(nTexture, 0);
    IVRRenderer::Texture* pTexture = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (pTexture = m_pCache->FindRenderModelTexture(nTexture, true)); }));

    ASSERT_TRUE(m_pCache->UnloadRenderModel(k_pchModel));
    m_pCache->EvictIdleRenderModelTextures();
    m_pCache->EvictIdleRenderModelTextures();
    // Pinned as it was, only the unload can have dropped it; it loads anew as another texture.
    EXPECT_TRUE(WaitFor([&] { return m_pCache->FindRenderModelTexture(nTexture, true); }));
    // Using the texture by its id does not bring its model back, so there is nothing to unload.
    EXPECT_FALSE(m_pCache->UnloadRenderModel(k_pchModel));
}

TEST_F(RenderModelCache, ATextureForTheCallerToOwnSaysWhetherItIsLoadingReadyOrFailed) {
    // Starts as Ready so that Failed can only have been written by the call.
    CRenderModelCache::ELoadStatus eStatus = CRenderModelCache::LoadStatus_Ready;
    EXPECT_FALSE(m_pCache->LoadRenderModelTexture(987654, nullptr, &eStatus));
    EXPECT_EQ(eStatus, CRenderModelCache::LoadStatus_Failed);

    const RenderModelCacheEntry_t* pEntry = Draw(true);
    ASSERT_NE(pEntry, nullptr);
    SharedTextureHandle_t ulShared = 0;
    COwnedTexture texture;
    // Stops at any status but Loading, so a failed load ends the wait at once and shows in the
    // check of the status below.
    ASSERT_TRUE(WaitFor([&] {
        texture = m_pCache->LoadRenderModelTexture(pEntry->nDiffuseTextureId, &ulShared, &eStatus);
        return eStatus != CRenderModelCache::LoadStatus_Loading;
    }));
    EXPECT_EQ(eStatus, CRenderModelCache::LoadStatus_Ready);
    EXPECT_TRUE(texture);
    EXPECT_NE(ulShared, 0u);
}

TEST_F(RenderModelCache, AnOverlaysTexturesAreOpenedOnceForEachOfItsSlotsAndLetGoWhenNotDrawn) {
    std::vector<COwnedTexture> textures;
    std::vector<SharedTextureHandle_t> handles;
    for (int i = 0; i < 2; ++i) {
        textures.push_back(MakeTexture(Rig().renderer, 4, 4, {.flags = {.bShareable = true}}));
        handles.push_back(Rig().renderer.GetTextureSharedHandle(textures.back()));
    }
    const VROverlayHandle_t ulOverlay = MakeOverlayHandle(7, 3);
    const auto open = [&](VROverlayHandle_t ulWhose, uint32_t unSlot, size_t unTexture) {
        return m_pCache->GetSharedOverlayTexture(ulWhose, unSlot, handles[unTexture],
                                                 ColorSpace_Auto);
    };
    IVRRenderer::Texture* pFirst = open(ulOverlay, 0, 0);
    IVRRenderer::Texture* pSecond = open(ulOverlay, 1, 1);
    ASSERT_NE(pFirst, nullptr);
    ASSERT_NE(pSecond, nullptr);
    // Taking turns, with evictions between, opens nothing anew.
    for (uint32_t unSlot : {0, 1, 0, 1}) {
        m_pCache->EvictIdleRenderModelTextures();
        // Slot 0 goes through two evictions between its turns in this loop and still gives the
        // same pointer, so drawing either slot keeps the textures of the whole overlay.
        EXPECT_EQ(open(ulOverlay, unSlot, unSlot), unSlot == 0 ? pFirst : pSecond);
    }

    // Once the overlay is not drawn, the cache alone holds its textures, and then lets them go.
    textures.clear();
    // The first eviction since the last draw still leaves the textures open, which is why the
    // import by handle succeeds.
    m_pCache->EvictIdleRenderModelTextures();
    COwnedTexture reopened(
        Rig().renderer, Rig().renderer.ImportTextureFromSharedHandle(handles[0], ColorSpace_Auto));
    EXPECT_TRUE(reopened);
    // This reference would itself keep the shared texture alive, so it has to go before the
    // eviction whose effect is checked.
    reopened = {};
    m_pCache->EvictIdleRenderModelTextures();
    EXPECT_EQ(Rig().renderer.ImportTextureFromSharedHandle(handles[0], ColorSpace_Auto), nullptr);

    EXPECT_EQ(open(0, 0, 0), nullptr);
    EXPECT_EQ(open(MakeOverlayHandle(7, k_unMaxOverlayCount), 0, 0), nullptr);
    EXPECT_EQ(open(ulOverlay, 5, 0), nullptr);
}

} // namespace
