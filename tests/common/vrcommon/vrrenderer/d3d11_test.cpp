/*
 * Covers what is particular to the Direct3D 11 renderer: sharing a context with an application,
 * GPU timing, handles shared between devices, deferred recording, slice resolves, mapped textures
 * and picture files. The fixture supplies the renderer, its context and helpers that create, draw
 * and read back. Most checks compare exact pixels, chosen so that a wrong slice, row or conversion
 * gives another value. Where the GPU is held back on purpose, the test releases it before its
 * locals go away.
 */
#include "rendererfixture.h"

#include "vrcommon/images/image.h"
#include "vrcommon/vrrenderer/d3d11/gputiming.h"
#include "vrcommon/vrrenderer/d3d11/sharedhandles.h"
#include "vrcommon/vrrenderer/passes/downsamplerenderer.h"
#include "vrcore/files.h"

#include <gmock/gmock.h>

#include <cstring>

namespace {

using testing::Each;
using testing::ElementsAre;

TEST_F(D3D11Renderer, LeavesAnApplicationsContextAsItFoundIt) {
    const auto image = CreateTexture(4, 4, {}, Pixels(16, k_green));
    const auto target = CreateTarget(2, 2);
    const auto scratch = CreateTarget(2, 2, {.flags = {.bUnorderedAccess = true}});
    const auto depth = CreateTexture(2, 2, {TextureFormat_D16, 1, 1, 1, {.bDepthStencil = true}});
    const COwnedIndexBuffer indices(m_renderer, m_renderer.CreateIndexBuffer(16));

    // What a draw leaves bound, and something in each slot that it leaves empty.
    Bind(target, depth);
    Draw({.tint = ToColor(k_red)});
    gpu::PipelineState_t state = Context().GetState();
    const gpu::PipelineState_t::Stage_t pixel = state.stages[size_t(gpu::EShaderStage::Pixel)];
    // Constant buffers are filled only where a slot is empty, while textures and samplers are
    // replaced in every slot. The pixel stage was copied beforehand, so the loop does not read
    // what it has just changed.
    for (auto& stage : state.stages) {
        std::ranges::replace(stage.constantBuffers, gpu::CRef<gpu::IBuffer>(),
                             pixel.constantBuffers[1]);
        stage.shaderResources.fill(image->AsD3D11()->pShaderResourceView);
        stage.samplers.fill(pixel.samplers.back());
    }
    state.unorderedAccessViews.fill(scratch->AsD3D11()->pUnorderedAccessView);
    state.pIndexBuffer = indices->AsD3D11()->pNative;
    state.eIndexFormat = gpu::EIndexFormat::UInt32;
    state.unIndexOffset = 4;
    // One pixel wide and two high, which confines the application's later draw to the left column.
    state.viewport = {0, 0, 1, 2, 0.25f, 0.75f};
    Context().SetState(state);

    CDownsampleRenderer pass;
    ASSERT_TRUE(pass.Init(m_renderer));
    // This pass runs outside the save and restore below, so it has to put the context back by
    // itself. The dispatch after it relies on the pair.
    ASSERT_TRUE(
        pass.Draw(nullptr, {4, 4}, {2, 2}, {2, 2}, {.pTexture = image}, {.pTexture = scratch}));
    m_renderer.SaveDeviceState();
    m_renderer.Dispatch({.eComputeShader = CS_MotionvectorCost});
    m_renderer.RestoreDeviceState();
    EXPECT_TRUE(Context().GetState() == state);

    // The application draws on without binding anything: green tinted red, in the left column.
    Context().Draw(4);
    constexpr Pixel_t k_black{0, 0, 0, 255};
    // Green times red is black, and the right column keeps the red of the first draw. A lost
    // texture, tint or viewport would each change this picture.
    EXPECT_THAT(Read(target), ElementsAre(k_black, k_red, k_black, k_red));

    // A saved state is given back once. Restoring again without a save leaves the context in its
    // default state.
    m_renderer.RestoreDeviceState();
    EXPECT_TRUE(Context().GetState() == gpu::PipelineState_t{});
}

TEST_F(D3D11Renderer, TimesGrowWithTheWorkDrawn) {
    const auto target = CreateTarget(512, 512);
    Bind(target);
    const DrawDesc quad = Describe({.blend = {true, BlendFactor_One, BlendFactor_One}});
    CGpuTiming timing;
    timing.Init(m_pDevice.Get(), 4, "Test");

    // A busy machine can stall any one frame, but only ever makes a time longer.
    std::array<float, 3> least{1e9f, 1e9f, 1e9f};
    for (int nFrame = 0; nFrame < 6; ++nFrame) {
        timing.BeginFrame(&Context());
        // A delta runs from one event to the next: the first covers one quad, the second a
        // hundred. The third has no event 3 to end it, so it stays 0 and waiting for that event
        // fails.
        timing.MarkEvent(0, "Begin");
        m_renderer.Draw(quad);
        timing.MarkEvent(1, "Light");
        for (int i = 0; i < 100; ++i)
            m_renderer.Draw(quad);
        timing.MarkEvent(2, "Heavy");
        timing.EndFrame();
        WaitForGpu();

        EXPECT_TRUE(timing.WaitEvent(&Context(), 2, true));
        EXPECT_FALSE(timing.WaitEvent(&Context(), 3, true));
        std::array<float, 3> deltas;
        ASSERT_TRUE(timing.GetDeltas(&Context(), deltas, true));
        // Keeps the shortest time seen for each interval, starting from values far above any real
        // one.
        std::ranges::transform(least, deltas, least.begin(), std::ranges::min);
    }
    EXPECT_GT(least[0], 0.0f);
    EXPECT_GT(least[1], least[0]);
    EXPECT_EQ(least[2], 0.0f);
}

TEST_F(D3D11Renderer, TimingSkipsAFrameWhoseSetIsUnreadAndGivesUpOnAStalledGpu) {
    CGpuTiming timing;
    // Before Init there is no frame to end, and 0 says so.
    EXPECT_EQ(timing.EndFrame(), 0u);
    timing.Init(m_pDevice.Get(), 2, "Stalled");

    std::atomic<bool> bOpen = false;
    // Holds the GPU back until bOpen is set or the timeout runs out, so no timing result can
    // arrive in the meantime.
    Context().WaitForExternal([&](gpu::Timeout_t timeout) {
        return support::WaitFor([&] { return bOpen.load(); }, timeout);
    });
    // There are two sets of queries and neither can be read yet, so the third frame finds none
    // free. Its event 1 is not issued, but the frame is still counted and EndFrame returns 3.
    for (uint32_t unFrame = 0; unFrame < 3; ++unFrame) {
        timing.BeginFrame(&Context());
        timing.MarkEvent(unFrame < 2 ? 0 : 1, "Event");
        EXPECT_EQ(timing.EndFrame(), unFrame + 1);
    }

    float flDelta = 1.0f;
    EXPECT_FALSE(timing.WaitEvent(&Context(), 1, true));
    EXPECT_FALSE(m_log.Contains("Aborting")) << "The third frame's event was never issued";
    // Event 0 was issued, so this call really waits, gives up and logs it. The deltas asked for
    // next must fail without a second wait and still overwrite the 1 in flDelta with 0.
    EXPECT_FALSE(timing.WaitEvent(&Context(), 0, true));
    EXPECT_TRUE(m_log.Contains("Aborting WaitEvent(Stalled)! (n=1)"));
    EXPECT_FALSE(timing.GetDeltas(&Context(), {&flDelta, 1}, true));
    EXPECT_FALSE(m_log.Contains("Aborting GetDeltas"));
    EXPECT_EQ(flDelta, 0.0f);
    // The wait reads bOpen by reference, so the GPU has to get past it before the test returns.
    bOpen = true;
    WaitForGpu();
}

TEST_F(D3D11Renderer, SharesTexturesBuffersAndFencesWithAnotherDevice) {
    const auto pOtherDevice = gpu::CreateDevice();
    CD3D11VRRenderer other;
    ASSERT_TRUE(other.Init(*pOtherDevice, pOtherDevice->GetImmediateContext()));

    uint64_t ulBuffer = 0, ulFence = 0;
    const TextureCreateInfo info{.flags = {.bShareable = true, .bSharedNTHandle = true}};
    const COwnedTexture texture(other, other.CreateTexture(1, 1, &info));
    const COwnedConstantBuffer buffer(other, other.CreateConstantBuffer(16, &ulBuffer));
    const COwnedGPUCountingSemaphore fence(other, other.CreateGPUCountingSemaphore(&ulFence));
    const auto [hTexture, eKind] = GetDXGISharedHandle(texture->AsD3D11()->pTexture.Get());
    EXPECT_EQ(hTexture, other.GetTextureSharedHandle(texture));
    EXPECT_EQ(eKind, SharedHandleKind_NT);

    // The bit added to the handle marks it as an NT handle, the kind that GetDXGISharedHandle
    // reported above.
    const COwnedTexture openedTexture(
        m_renderer, m_renderer.ImportTextureFromSharedHandle(hTexture | k_ulSharedHandleNTBit));
    const COwnedConstantBuffer openedBuffer(
        m_renderer, m_renderer.ImportConstantBufferFromSharedHandle(ulBuffer));
    const COwnedGPUCountingSemaphore openedFence(
        m_renderer, m_renderer.ImportGPUCountingSemaphoreFromSharedHandle(ulFence));
    ASSERT_TRUE(openedTexture && openedBuffer && openedFence);
    EXPECT_FALSE(m_renderer.TextureRequiresGammaConversion(openedTexture, vr::ColorSpace_Auto));

    const COwnedEventQuery query(m_renderer, m_renderer.CreateEventQuery());
    // Queues the wait before anything has signalled 7. The query behind it cannot finish, which
    // shows that the fence holds back the GPU and not the calling thread.
    ASSERT_TRUE(m_renderer.Wait(openedFence, 7));
    m_renderer.IssueEventQuery(query);
    EXPECT_FALSE(m_renderer.IsEventQueryDone(query));

    const std::vector<uint8_t> bytes(16, 42);
    other.UpdateTexture(texture, &k_blue);
    other.UpdateConstantBuffer(buffer, bytes.data());
    ASSERT_TRUE(other.Signal(fence, 7));
    // Sends the updates and the signal to the GPU. Left in the other context's queue, they would
    // keep the reads below waiting.
    other.Flush();
    EXPECT_THAT(Read(openedTexture), ElementsAre(k_blue));
    EXPECT_EQ(ReadBytes(openedBuffer), bytes);

    // A texture created without the sharing flags has no handle, which is reported as 0 and
    // logged.
    EXPECT_EQ(GetDXGISharedHandle(CreateTexture(1, 1)->AsD3D11()->pTexture.Get()).hShared, 0u);
    EXPECT_TRUE(m_log.Contains("GetDXGISharedHandle: failed to get shared handle"));
}

TEST_F(D3D11Renderer, RecordsOnTheDeferredContextUntilItsOwnerExecutesIt) {
    const auto pDeferred = m_pDevice->CreateDeferredContext();
    ASSERT_TRUE(m_pD3D11->Init(*m_pDevice, Context(), pDeferred.Get(), &m_shaders));
    const auto target = CreateTarget(1, 1);
    const COwnedTexture view(m_renderer, m_renderer.ImportTextureFromNativeRenderTarget(
                                             target->AsD3D11()->pRenderTargetView.Get()));

    m_renderer.SetUseDeferredContext(true);
    // The target is set after the switch because a deferred context does not inherit what is bound
    // on the immediate one.
    m_renderer.SetRenderTarget(view, nullptr, {0, 0, 1, 1});
    Draw({.tint = ToColor(k_green)});
    m_renderer.SetUseDeferredContext(false);
    // Nothing may reach the target while the draw is only recorded; it turns green once the list
    // has been executed.
    EXPECT_THAT(Read(target), ElementsAre(k_clear));
    Context().ExecuteCommandList(*pDeferred->FinishCommandList(true), false);
    EXPECT_THAT(Read(target), ElementsAre(k_green));
}

TEST_F(D3D11Renderer, ResolvesBetweenSlicesOfOneFormatFamily) {
    const auto source =
        CreateTarget(1, 1, {TextureFormat_R8G8B8A8_SRGB, 4, 2, 1, {.bTypedFormat = true}});
    const auto target = CreateTarget(1, 1, {.unArraySize = 3});
    // The clear colour is linear and the format stores it sRGB-encoded, so 0.2158605 becomes 128.
    // Resolving must carry the 128 over without converting it again.
    m_renderer.ClearTexture(GetSlice(source, 1), Color{0.2158605f, 1, 0, 1}.data());
    // With a single mip level a subresource index is simply the slice: slice 1 of the source goes
    // to slice 2 of the target.
    Context().ResolveSubresource(*target->AsD3D11()->pTexture, 2, *source->AsD3D11()->pTexture, 1,
                                 gpu::EFormat::R8G8B8A8_UNorm_sRGB);
    EXPECT_THAT(Read(GetSlice(target, 2)), ElementsAre(Pixel_t{128, 255, 0, 255}));
    EXPECT_THAT(Read(target), ElementsAre(k_clear));
}

TEST_F(D3D11Renderer, CopiesFromAMappedTextureAndReadsOnlyWhatFits) {
    const auto dynamic = CreateTexture(2, 2, {.flags = {.bCPUWrite = true}});
    void* pData = nullptr;
    uint32_t unPitch = 0;
    ASSERT_TRUE(m_renderer.MapTexture(dynamic, 0, &pData, &unPitch));
    // Row 1 starts at unPitch, which may be more than the 8 bytes that two pixels take. One pixel
    // further lies column 1, the texel that is copied below.
    std::memcpy(static_cast<uint8_t*>(pData) + unPitch + sizeof(Pixel_t), &k_red, sizeof(Pixel_t));
    ASSERT_TRUE(m_renderer.UnmapTexture(dynamic, &pData));
    EXPECT_EQ(pData, nullptr);

    const auto target = CreateTarget(2, 1);
    m_renderer.CopyTextureRegion(target, 1, 0, dynamic, 1, 1, 1, 1);
    EXPECT_THAT(Read(target), ElementsAre(k_clear, k_red));
    // The two pixels take 8 bytes, so with room for 7 nothing is copied and only the filler
    // remains.
    EXPECT_THAT(ReadBytes(target, 7), Each(0xCD));
}

TEST_F(D3D11Renderer, WritesPicturesOfEachKindOfTexture) {
    // Every picture is opaque, whatever the texel's last channel holds. The half floats are 1,
    // 0.25 and -1, which give 255, 64 and, clamped, 0. NV12 shows its brightness alone: the chroma
    // of 90 would otherwise tint the grey.
    const struct {
        ETextureFormat eFormat;
        std::vector<uint8_t> texel;
        Pixel_t expected;
    } cases[] = {
        {TextureFormat_R8G8B8A8_SRGB, {1, 2, 3, 4}, {1, 2, 3, 255}},
        {TextureFormat_B8G8R8A8, {1, 2, 3, 4}, {3, 2, 1, 255}},
        {TextureFormat_R8, {9}, {9, 9, 9, 255}},
        {TextureFormat_NV12, {90, 90}, {90, 90, 90, 255}},
        {TextureFormat_R16G16B16A16_Float, {0, 0x3C, 0, 0x34, 0, 0xBC, 0, 0}, {255, 64, 0, 255}},
        {TextureFormat_R16G16B16A16_SInt, {0xFF, 0xFF, 22, 0, 40, 0, 0, 0}, {122, 255, 10, 255}},
        // Depth as grey, without the stencil.
        {TextureFormat_D24S8, {0, 0, 0x80, 0}, {128, 128, 128, 255}},
    };
    const std::string sPath = TempPath("texture.png");
    for (const auto& [eFormat, texel, expected] : cases) {
        SCOPED_TRACE(eFormat);
        std::vector<uint8_t> bytes;
        for (int i = 0; i < 6 * 2; ++i)
            bytes.insert(bytes.end(), texel.begin(), texel.end());
        const auto texture = CreateTexture(6, 2, {eFormat});
        m_renderer.UpdateTexture(texture, bytes.data());
        // Removes the picture of the case before, which would otherwise be read again if nothing
        // were written.
        DeleteFileForce(sPath);
        m_renderer.WriteTextureToFile(texture, sPath.c_str());

        auto picture = ReadImageFile(sPath);
        ASSERT_TRUE(picture && picture->unWidth == 6 && picture->unHeight == 2);
        // The last pixel of the second row comes out right only if the width and the row pitch do.
        const uint8_t* pLast = picture->Pixel(5, 1);
        EXPECT_EQ((Pixel_t{pLast[0], pLast[1], pLast[2], pLast[3]}), expected);
    }
}

} // namespace
