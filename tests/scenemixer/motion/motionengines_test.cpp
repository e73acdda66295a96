#include "scenemixer/motion/liquidvrmotion.h"
#include "scenemixer/motion/nvencode.h"
#include "scenemixer/motion/nvopticalflow.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/library.h"
#include "support/motion/pannedpicture.h"
#include "support/privatefolders.h"
#include "vendorcontrol/vendorcontrol.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>

namespace {

// Both sizes divide evenly into the engines' blocks: 32 by 16 vectors for blocks of eight pixels,
// 64 by 32 for blocks of four.
constexpr uint32_t k_unWidth = 256;
constexpr uint32_t k_unHeight = 128;

/// Texels as the engines write them: (x, y, cost, 0) in 16-bit integers.
struct Texel_t {
    // Eight bytes without padding. Row pitches and copies below are computed from sizeof(Texel_t),
    // so the layout must stay as the engines write it.
    int16_t x, y, cost, zero;
};

/// An engine's stand-in library, loaded first so that the engine finds it as it would the real
/// library, and the block through which a test makes engines fail.
class StandInEngine : public testing::Test {
protected:
    // Called from SetUp and not from a constructor: the private folders are members of the derived
    // fixtures, which do not exist yet while this base is constructed. A failed assertion returns
    // only from here, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
    void Load(const char* pchLibrary) {
        m_library = os::CLibrary::Load(support::BuildPath(pchLibrary));
        ASSERT_TRUE(m_library);
        m_control = CVendorControl::Open();
        ASSERT_TRUE(m_control);
    }

    // Runs even when Load stopped early, so the control block may be missing. Derived fixtures
    // call this first and close their session afterwards.
    void TearDown() override {
        if (m_control)
            (*m_control)->unFailingEngines = 0;
    }

    std::optional<os::CLibrary> m_library;
    std::optional<CVendorControl> m_control;
};

/// The video encoder's stand-in, with a session on a device of this process, and the compute
/// driver's that older systems feed it through.
class VideoEncoder : public StandInEngine {
protected:
    // The compute driver's library is loaded for every test of the fixture, though only those that
    // initialise with the last argument true feed the encoder through it.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Load("testbin/vendor/nvapi/nvEncodeAPI64.so"));
        m_cuda = os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvcuda.so"));
        ASSERT_TRUE(m_cuda);
        ASSERT_TRUE(m_pDevice);
    }

    void TearDown() override {
        StandInEngine::TearDown();
        NvEncode_Shutdown();
    }

    // The scene at the given pan in the size of the session, in an sRGB format; other tests
    // register plain UNorm textures, so both are covered.
    gpu::CRef<gpu::ITexture> Picture(double flDx, double flDy) {
        return support::MakePannedTexture(*m_pDevice, k_unWidth, k_unHeight, flDx, flDy,
                                          gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                                          gpu::Bind_RenderTarget | gpu::Bind_ShaderResource);
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    std::optional<os::CLibrary> m_cuda;
};

/// Whether the encoder reads its input through the compute driver.
class EitherFeed : public VideoEncoder, public testing::WithParamInterface<bool> {};

// Runs once for each feed and expects the same vectors from both. One pass through the whole
// sequence also checks that mapping twice, unmapping twice and reading without a destination are
// refused.
TEST_P(EitherFeed, VectorsOfAPannedPictureMatchItsMotionAtTheGivenRowPitch) {
    // The size is rounded down to what the encoder takes.
    ASSERT_TRUE(NvEncode_Initialize(*m_pDevice, k_unWidth + 20, k_unHeight + 9, GetParam()));
    // 276 by 137 was asked for and 256 by 128 is expected. Rounding the width to 16 would have
    // given 272, and the height to 8 would have given 136, so the steps are coarser than those.
    ASSERT_EQ(NvEncode_GetEncodeWidth(), k_unWidth);
    ASSERT_EQ(NvEncode_GetEncodeHeight(), k_unHeight);
    std::unique_ptr<NvEncodeMotionVectorBuffer_t> pBuffer = NvEncode_CreateMotionVectorBuffer();
    ASSERT_TRUE(pBuffer);
    const gpu::CRef<gpu::ITexture> pReference = Picture(0, 0);
    // With the reference at (0, 0), a pan of (6, -3) must give vectors of (-6, 3), stored as (-24,
    // 12) in quarter pixels.
    const gpu::CRef<gpu::ITexture> pInput = Picture(6, -3);
    NvEncodeRegistration_t reference, input;
    ASSERT_TRUE(NvEncode_RegisterTexture(*pReference, reference));
    ASSERT_TRUE(NvEncode_RegisterTexture(*pInput, input));
    ASSERT_TRUE(NvEncode_MapInput(reference));
    ASSERT_TRUE(NvEncode_MapInput(input));
    EXPECT_FALSE(NvEncode_MapInput(input)) << "mapped twice";

    NvEncode_RunMotionEstimation(1, reference, input, *pBuffer);
    ASSERT_TRUE(NvEncode_WaitForMotionVectors(pBuffer.get(), 10000));

    // Start at 1, which differs from the expected 32 and 16, so a call that left them alone would
    // be noticed.
    uint32_t unGridWidth = 1, unGridHeight = 1;
    float flScale = 0;
    // Without a destination the call reports failure but still fills in the grid size, which a
    // caller needs to allocate its memory.
    EXPECT_FALSE(
        NvEncode_ReadMotionVectors(*pBuffer, nullptr, 0, unGridWidth, unGridHeight, flScale));
    ASSERT_EQ(unGridWidth, k_unWidth / 8);
    ASSERT_EQ(unGridHeight, k_unHeight / 8);
    // A mapped texture's rows may be longer than its texels; what lies between must stay.
    constexpr uint32_t k_unPadding = 40;
    // 32 texels of eight bytes and 40 bytes of padding make rows of 296 bytes. The fill value 0xab
    // marks the bytes that nobody has written.
    const uint32_t unRowPitch = unGridWidth * sizeof(Texel_t) + k_unPadding;
    std::vector<uint8_t> texels(static_cast<size_t>(unRowPitch) * unGridHeight, 0xab);
    ASSERT_TRUE(NvEncode_ReadMotionVectors(*pBuffer, texels.data(), unRowPitch, unGridWidth,
                                           unGridHeight, flScale));
    EXPECT_EQ(flScale, 0.25f);

    // Two blocks are left out at each edge, where the matching content may lie outside the
    // reference. That leaves rows 2 to 13 and columns 2 to 29. Adding to the index instead of
    // subtracting from the size keeps the unsigned comparison from wrapping on a tiny grid.
    for (uint32_t y = 2; y + 2 < unGridHeight; ++y) {
        const uint8_t* pRow = &texels[static_cast<size_t>(y) * unRowPitch];
        for (uint32_t x = 2; x + 2 < unGridWidth; ++x) {
            Texel_t texel;
            // Copied out because the rows are plain bytes, which must not be read through a
            // Texel_t pointer.
            std::memcpy(&texel, pRow + x * sizeof(Texel_t), sizeof(texel));
            // Exact comparison is fine here: -24 * 0.25 is -6 without any rounding.
            EXPECT_EQ(texel.x * flScale, -6) << x << "," << y;
            EXPECT_EQ(texel.y * flScale, 3) << x << "," << y;
            EXPECT_EQ(texel.zero, 0);
        }
        // Bytes 256 to 295 of the row; a copy that ignored the given pitch would overwrite them
        // with the next row's texels.
        for (uint32_t i = unGridWidth * sizeof(Texel_t); i < unRowPitch; ++i)
            ASSERT_EQ(pRow[i], 0xab) << "row " << y << " wrote past its texels";
    }

    // The refused second mapping above must not have counted: one unmapping releases the input,
    // and another finds nothing to release.
    EXPECT_TRUE(NvEncode_UnmapInput(input));
    EXPECT_FALSE(NvEncode_UnmapInput(input));
    NvEncode_UnmapInput(reference);
    NvEncode_UnregisterTexture(input);
    NvEncode_UnregisterTexture(reference);
    NvEncode_DestroyMotionVectorBuffer(std::move(pBuffer));
}

// The parameter becomes a readable suffix of the test's name, OverCuda for true and Direct for
// false.
INSTANTIATE_TEST_SUITE_P(Feeds, EitherFeed, testing::Bool(),
                         [](const auto& info) { return info.param ? "OverCuda" : "Direct"; });

// First the session must fail to open when the compute driver's part fails, then open once that is
// cleared. After that, one registration object goes through refusal, registration, mapping and
// removal.
TEST_F(VideoEncoder, OverCudaNeedsTheComputeDriversDeviceAndReadsOnlyRegisteredTextures) {
    (*m_control)->unFailingEngines = 8;
    EXPECT_FALSE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight, true));
    // Shutdown is called after a failed opening too, before the next attempt.
    NvEncode_Shutdown();
    (*m_control)->unFailingEngines = 0;
    ASSERT_TRUE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight, true));

    NvEncodeRegistration_t registration;
    // 224 pixels wide where the session takes 256.
    const gpu::CRef<gpu::ITexture> pNarrower = support::MakePannedTexture(
        *m_pDevice, k_unWidth - 32, k_unHeight, 0, 0, gpu::EFormat::R8G8B8A8_UNorm);
    EXPECT_FALSE(NvEncode_RegisterTexture(*pNarrower, registration));
    EXPECT_FALSE(registration.cuda) << "nothing left registered with the compute driver";
    const gpu::CRef<gpu::ITexture> pPicture = support::MakePannedTexture(
        *m_pDevice, k_unWidth, k_unHeight, 0, 0, gpu::EFormat::R8G8B8A8_UNorm);
    // Uses the object of the refused texture again, so a refusal must leave it fit for a new
    // registration.
    ASSERT_TRUE(NvEncode_RegisterTexture(*pPicture, registration));
    EXPECT_TRUE(registration.cuda);
    ASSERT_TRUE(NvEncode_MapInput(registration));
    EXPECT_FALSE(NvEncode_MapInput(registration)) << "mapped twice";
    EXPECT_TRUE(NvEncode_UnmapInput(registration));
    NvEncode_UnregisterTexture(registration);
    // Unregistering must clear the registration, so that a later mapping is refused instead of
    // reaching for the old resource.
    EXPECT_FALSE(NvEncode_MapInput(registration)) << "no longer registered";
}

// Goes through the refusals of the direct feed: a second session, a texture of the wrong size, one
// of the wrong format, and a registration that never succeeded.
TEST_F(VideoEncoder, RefusesWhatItCannotTake) {
    ASSERT_TRUE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight));
    EXPECT_FALSE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight)) << "open already";

    NvEncodeRegistration_t registration;
    const gpu::CRef<gpu::ITexture> pNarrower = support::MakePannedTexture(
        *m_pDevice, k_unWidth - 16, k_unHeight, 0, 0, gpu::EFormat::R8G8B8A8_UNorm);
    EXPECT_FALSE(NvEncode_RegisterTexture(*pNarrower, registration));
    // The size is right this time, so only the format can be the reason for the refusal.
    const gpu::CRef<gpu::ITexture> pFloat = m_pDevice->CreateTexture(
        {.unWidth = k_unWidth, .unHeight = k_unHeight, .eFormat = gpu::EFormat::R16G16B16A16_SInt});
    EXPECT_FALSE(NvEncode_RegisterTexture(*pFloat, registration));
    EXPECT_FALSE(NvEncode_MapInput(registration)) << "never registered";
    EXPECT_TRUE(NvEncode_WaitForMotionVectors(nullptr, 0)) << "no buffer, nothing to wait for";

    // The session is closed before the failure is switched on; otherwise the refusal below could
    // come from the session still being open.
    NvEncode_Shutdown();
    (*m_control)->unFailingEngines = 2;
    EXPECT_FALSE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight));
    NvEncode_Shutdown();
    (*m_control)->unFailingEngines = 0;
    EXPECT_TRUE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight)) << "again after shutdown";
}

/// The optical-flow library's stand-in, with a session on a device of this process.
class OpticalFlow : public StandInEngine {
protected:
    // The session itself is opened by each test, as the tests differ in whether the opening should
    // succeed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Load("testbin/vendor/nvapi/nvofapi64.so"));
        ASSERT_TRUE(m_pDevice);
    }

    void TearDown() override {
        StandInEngine::TearDown();
        NvOpticalFlow::NvOFD3D11::Shutdown();
    }

    // One texel for each block of four by four pixels, 64 by 32 in all, with two 16-bit integers
    // each. Vectors and costs both use this shape; of a cost texel only the first component is
    // checked.
    gpu::CRef<gpu::ITexture> Output() {
        return m_pDevice->CreateTexture({.unWidth = k_unWidth / 4,
                                         .unHeight = k_unHeight / 4,
                                         .eFormat = gpu::EFormat::R16G16_SInt,
                                         .unBindFlags = gpu::Bind_RenderTarget});
    }

    /// The texture's texels, rows packed.
    std::vector<std::array<int16_t, 2>> ReadBack(gpu::ITexture& texture) {
        // Copies the texture into a staging one that the CPU can map. The result type fixes a
        // texel at four bytes, so this suits only formats of that size, such as the R16G16_SInt of
        // Output.
        const gpu::TextureDesc_t& desc = texture.GetDesc();
        const gpu::CRef<gpu::ITexture> pStaging =
            m_pDevice->CreateTexture({.unWidth = desc.unWidth,
                                      .unHeight = desc.unHeight,
                                      .eFormat = desc.eFormat,
                                      .eUsage = gpu::EUsage::Staging,
                                      .unCpuAccessFlags = gpu::CpuAccess_Read});
        gpu::IContext& context = m_pDevice->GetImmediateContext();
        context.CopyResource(*pStaging, texture);
        gpu::Mapped_t mapped;
        EXPECT_EQ(context.Map(*pStaging, 0, gpu::EMapType::Read, mapped), gpu::EResult::Ok);
        std::vector<std::array<int16_t, 2>> texels(desc.unWidth * desc.unHeight);
        // Row by row, because mapped rows may be longer than the 64 * 4 = 256 bytes of texels that
        // the result keeps for each.
        for (uint32_t y = 0; y < desc.unHeight; ++y)
            std::memcpy(&texels[y * desc.unWidth],
                        static_cast<const uint8_t*>(mapped.pData) + y * mapped.unRowPitch,
                        desc.unWidth * sizeof(texels[0]));
        // Only after the copy, as the mapped pointer is not valid any longer once this returns.
        context.Unmap(*pStaging, 0);
        return texels;
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
};

// Unlike the encoder, this engine writes into textures of the caller, which are registered first
// and then passed as opaque handles. The test registers all four, runs one estimation and reads
// the outputs back through a staging copy.
TEST_F(OpticalFlow, VectorsOfAPannedPictureReachTheOutputTexture) {
    using NvOpticalFlow::NvOFD3D11;
    ASSERT_TRUE(NvOFD3D11::Init(*m_pDevice, k_unWidth, k_unHeight, 1));
    EXPECT_FALSE(NvOFD3D11::Init(*m_pDevice, k_unWidth, k_unHeight, 1)) << "open already";
    const gpu::CRef<gpu::ITexture> pReference =
        support::MakePannedTexture(*m_pDevice, k_unWidth, k_unHeight, 0, 0, gpu::EFormat::NV12);
    const gpu::CRef<gpu::ITexture> pInput =
        support::MakePannedTexture(*m_pDevice, k_unWidth, k_unHeight, -5, 2, gpu::EFormat::NV12);
    const gpu::CRef<gpu::ITexture> pOutput = Output(), pCost = Output();
    void* const pReferenceResource = NvOFD3D11::RegisterResource(*pReference);
    void* const pInputResource = NvOFD3D11::RegisterResource(*pInput);
    void* const pOutputResource = NvOFD3D11::RegisterResource(*pOutput);
    void* const pCostResource = NvOFD3D11::RegisterResource(*pCost);
    // A null handle means that the registration failed, so none may be null before the estimation
    // gets them.
    ASSERT_TRUE(pReferenceResource && pInputResource && pOutputResource && pCostResource);

    NvOFD3D11::CalculateMotion(0, pReferenceResource, pInputResource, pOutputResource,
                               pCostResource);

    const std::vector<std::array<int16_t, 2>> vectors = ReadBack(*pOutput);
    const std::vector<std::array<int16_t, 2>> costs = ReadBack(*pCost);
    constexpr uint32_t k_unColumns = k_unWidth / 4, k_unRows = k_unHeight / 4;
    // Counts exact hits instead of demanding every one. Inside the edges there are 58 * 28 = 1624
    // blocks, and 95 percent of that, rounded down, is 1542.
    uint32_t unMatched = 0;
    // Three columns and two rows are left out at each edge, 12 and 8 pixels, which is more than
    // the pan of 5 and 2 pixels reaches.
    for (uint32_t y = 2; y + 2 < k_unRows; ++y)
        for (uint32_t x = 3; x + 3 < k_unColumns; ++x) {
            const std::array<int16_t, 2>& vector = vectors[y * k_unColumns + x];
            // Components count in 1/32 of a pixel: the pan (-5, 2) must give (160, -64). The
            // comparison yields 0 or 1 and is added directly.
            unMatched += vector[0] == 5 * 32 && vector[1] == -2 * 32;
            // Holds for every block inside the edges, also for those that matched somewhere else:
            // their match must be about as good.
            EXPECT_LT(costs[y * k_unColumns + x][0], 16);
        }
    // Blocks of four pixels are small enough that a few may match elsewhere as well.
    EXPECT_GE(unMatched, (k_unColumns - 6) * (k_unRows - 4) * 95 / 100);

    // While the session is still open, as TearDown closes it only after the test body; the
    // textures are still alive here too.
    for (void* pResource : {pReferenceResource, pInputResource, pOutputResource, pCostResource})
        NvOFD3D11::UnregisterResource(pResource);
}

// A failed opening must leave no half-open session: registering then gives null, and after a
// shutdown a new session opens normally.
TEST_F(OpticalFlow, ASessionThatCannotOpenLeavesNoneBehind) {
    using NvOpticalFlow::NvOFD3D11;
    (*m_control)->unFailingEngines = 1;
    EXPECT_FALSE(NvOFD3D11::Init(*m_pDevice, k_unWidth, k_unHeight, 0));
    const gpu::CRef<gpu::ITexture> pOutput = Output();
    EXPECT_EQ(NvOFD3D11::RegisterResource(*pOutput), nullptr);
    NvOFD3D11::Shutdown();
    (*m_control)->unFailingEngines = 0;
    EXPECT_TRUE(NvOFD3D11::Init(*m_pDevice, k_unWidth, k_unHeight, 2));
}

/// The second GPU maker's library's stand-in, loaded first. The estimator runs on a device of its
/// own, as the compositor's high-priority one; the compositor draws into its surfaces through
/// their shared handles on another.
class LiquidVRMotion : public StandInEngine {
protected:
    // Two devices are needed, one for the estimator and one that draws into its surfaces.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(Load("testbin/vendor/liquidvr/amdlvr64.so"));
        ASSERT_TRUE(m_pEngineDevice && m_pCompositorDevice);
    }

    // Failures and delay are both reset before the estimator is closed. Some tests have closed it
    // already, so closing again must do no harm.
    void TearDown() override {
        StandInEngine::TearDown();
        if (m_control)
            (*m_control)->unEstimationDelayMs = 0;
        LiquidVR::CloseMotionEstimation();
    }

    /// Surface `unIndex` showing the scene panned by (flDx, flDy), drawn by the compositor.
    LiquidVR::MotionSurface_t Surface(uint32_t unIndex, double flDx, double flDy) {
        // Needs an open estimator, which owns the surfaces. The shared handle opens the same
        // memory on the compositor's device, so what is drawn there is what the estimator will
        // read. The null check matters because EXPECT lets the function go on after a failure.
        LiquidVR::MotionSurface_t surface;
        gpu::SharedHandle_t hShared = 0;
        EXPECT_TRUE(LiquidVR::GetMotionInputSurface(unIndex, surface));
        EXPECT_TRUE(LiquidVR::GetSurfaceSharedHandle(surface.pParent, hShared));
        const gpu::CRef<gpu::ITexture> pImported = m_pCompositorDevice->OpenSharedTexture(hShared);
        EXPECT_TRUE(pImported);
        if (pImported)
            Draw(*m_pCompositorDevice, *pImported, flDx, flDy);
        return surface;
    }

    /// The scene panned by (flDx, flDy) into the texture, through its device's immediate context.
    static void Draw(gpu::IDevice& device, gpu::ITexture& texture, double flDx, double flDy) {
        // The picture takes its size from the target, because CopyResource needs both textures to
        // have the same dimensions and compatible formats.
        const gpu::TextureDesc_t& desc = texture.GetDesc();
        const gpu::CRef<gpu::ITexture> pPicture = support::MakePannedTexture(
            device, desc.unWidth, desc.unHeight, flDx, flDy, gpu::EFormat::R8_UNorm);
        gpu::IContext& context = device.GetImmediateContext();
        context.CopyResource(texture, *pPicture);
        // The other device does not see the order of this one's commands, so the drawing has to be
        // finished before the surface is handed over.
        EXPECT_EQ(context.WaitForIdle(), gpu::EResult::Ok);
    }

    /// Of the eye's vectors away from the edges, how many give the pan (flDx, flDy).
    static uint32_t CountVectorsOfPan(uint32_t unEye, double flDx, double flDy) {
        // Assumes a session of k_unWidth by k_unHeight and passes its 32 by 16 grid straight away,
        // without asking for the size first. Being static, it can also run on another thread
        // without the fixture.
        uint32_t unGridWidth = k_unWidth / 8, unGridHeight = k_unHeight / 8;
        float flScale = 0;
        std::vector<Texel_t> texels(static_cast<size_t>(unGridWidth) * unGridHeight);
        EXPECT_TRUE(LiquidVR::ReadMotionVectors(unEye, texels.data(), unGridWidth * sizeof(Texel_t),
                                                unGridWidth, unGridHeight, flScale));
        uint32_t unMatching = 0;
        // With two blocks left out at each edge, 28 * 12 = 336 vectors are looked at, which is the
        // highest possible count.
        for (uint32_t y = 2; y + 2 < unGridHeight; ++y)
            for (uint32_t x = 2; x + 2 < unGridWidth; ++x) {
                const Texel_t& texel = texels[y * unGridWidth + x];
                // Negated because the vectors lead back to the reference: a pan of (4, 1) counts
                // vectors of (-4, -1).
                unMatching += texel.x * flScale == -flDx && texel.y * flScale == -flDy;
            }
        return unMatching;
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    gpu::CRef<gpu::IDevice> m_pEngineDevice = gpu::CreateDevice();
    gpu::CRef<gpu::IDevice> m_pCompositorDevice = gpu::CreateDevice();
};

// Submits both eyes before waiting for either, then checks each eye's vectors and that the padding
// between rows is left alone.
TEST_F(LiquidVRMotion, BothEyesVectorsMatchTheirPansAtTheGivenRowPitch) {
    // The size is rounded down to 16.
    ASSERT_TRUE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth + 7, k_unHeight + 15));
    // A different pan for each eye, so that results mixed up between the eyes would be noticed.
    constexpr std::array<std::array<double, 2>, 2> k_pans = {{{4, 1}, {-7, -3}}};
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        // Each eye has two surfaces, the input at 2 * eye and the reference after it: 0 and 1 for
        // the first eye, 2 and 3 for the second.
        const LiquidVR::MotionSurface_t reference = Surface(2 * unEye + 1, 0, 0);
        const LiquidVR::MotionSurface_t input =
            Surface(2 * unEye, k_pans[unEye][0], k_pans[unEye][1]);
        ASSERT_TRUE(LiquidVR::ComputeMotion(unEye, reference, input));
    }

    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        ASSERT_TRUE(LiquidVR::WaitForMotion(unEye, 10000));
        uint32_t unGridWidth = 0, unGridHeight = 0;
        float flScale = 0;
        EXPECT_FALSE(
            LiquidVR::ReadMotionVectors(unEye, nullptr, 0, unGridWidth, unGridHeight, flScale));
        ASSERT_EQ(unGridWidth, k_unWidth / 8);
        ASSERT_EQ(unGridHeight, k_unHeight / 8);
        // 32 * 8 + 24 gives rows of 280 bytes, of which the last 24 must keep their fill value.
        const uint32_t unRowPitch = unGridWidth * sizeof(Texel_t) + 24;
        std::vector<uint8_t> texels(static_cast<size_t>(unRowPitch) * unGridHeight, 0xab);
        ASSERT_TRUE(LiquidVR::ReadMotionVectors(unEye, texels.data(), unRowPitch, unGridWidth,
                                                unGridHeight, flScale));
        for (uint32_t y = 2; y + 2 < unGridHeight; ++y) {
            const uint8_t* pRow = &texels[static_cast<size_t>(y) * unRowPitch];
            for (uint32_t x = 2; x + 2 < unGridWidth; ++x) {
                Texel_t texel;
                std::memcpy(&texel, pRow + x * sizeof(Texel_t), sizeof(texel));
                // The second eye, panned by (-7, -3), must give (7, 3) once scaled.
                EXPECT_EQ(texel.x * flScale, -k_pans[unEye][0]) << unEye << ":" << x << "," << y;
                EXPECT_EQ(texel.y * flScale, -k_pans[unEye][1]) << unEye << ":" << x << "," << y;
            }
            for (uint32_t i = unGridWidth * sizeof(Texel_t); i < unRowPitch; ++i)
                ASSERT_EQ(pRow[i], 0xab) << "row " << y << " wrote past its texels";
        }
    }
    // Asked only after both estimations have finished, so there is a time to report.
    EXPECT_GT(LiquidVR::GetMotionEstimationTime(), 0.0f);
}

// Submits a surface panned by (4, 1), overwrites it at once with (-7, -3) and expects vectors of
// the first pan. They can only come out right if the content was captured at submission.
TEST_F(LiquidVRMotion, EstimatesTheSurfacesAsTheyWereWhenSubmitted) {
    // A slower engine, so that one that read the surfaces only when it came to them would read
    // them after the caller's later work.
    (*m_control)->unEstimationDelayMs = 200;
    ASSERT_TRUE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth, k_unHeight));
    // Kept in a variable, unlike the other surfaces, because its shared handle is needed again for
    // the overwriting.
    const LiquidVR::MotionSurface_t input = Surface(2, 4, 1);
    // The first eye goes ahead, so the delayed engine already has work when the surfaces under
    // test are submitted.
    ASSERT_TRUE(LiquidVR::ComputeMotion(0, Surface(1, 0, 0), Surface(0, 0, 0)));
    ASSERT_TRUE(LiquidVR::ComputeMotion(1, Surface(3, 0, 0), input));
    // The caller goes on at once with work of its own on the surface, through the context of the
    // device that the estimator was made for.
    gpu::SharedHandle_t hShared = 0;
    ASSERT_TRUE(LiquidVR::GetSurfaceSharedHandle(input.pParent, hShared));
    const gpu::CRef<gpu::ITexture> pSurface = m_pEngineDevice->OpenSharedTexture(hShared);
    ASSERT_TRUE(pSurface);
    // Draw returns only when the device is idle, so the new content is in place before the wait
    // for the vectors starts.
    Draw(*m_pEngineDevice, *pSurface, -7, -3);

    ASSERT_TRUE(LiquidVR::WaitForMotion(1, 10000));
    // 28 * 12 = 336, every vector inside the edges. Vectors of the overwritten content would be
    // (7, 3) and not count at all.
    constexpr uint32_t k_unInside = (k_unWidth / 8 - 4) * (k_unHeight / 8 - 4);
    EXPECT_EQ(CountVectorsOfPan(1, 4, 1), k_unInside);
}

// Holds back the second eye with a fence and checks that reading the first eye and asking for the
// time still return. The queries run on threads of their own, so that a blocked one shows as a
// timeout and does not hang the test.
TEST_F(LiquidVRMotion, AFinishedEyeIsReadWhileTheOtherIsStillEstimated) {
    ASSERT_TRUE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth, k_unHeight));
    ASSERT_TRUE(LiquidVR::ComputeMotion(0, Surface(1, 0, 0), Surface(0, 4, 1)));
    // The right eye's surfaces reach the estimator only once the gate opens.
    const gpu::CRef<gpu::IFence> pGate = m_pEngineDevice->CreateFence(0, false);
    ASSERT_TRUE(pGate);
    // Queued on the GPU's side: the call returns, but work submitted to this context later waits
    // until the fence reaches 1. The first eye was submitted before it and is not held up. The
    // surfaces below are drawn on the compositor's device, whose wait for idle therefore still
    // ends.
    m_pEngineDevice->GetImmediateContext().Wait(*pGate, 1);
    ASSERT_TRUE(LiquidVR::ComputeMotion(1, Surface(3, 0, 0), Surface(2, -7, -3)));
    ASSERT_TRUE(LiquidVR::WaitForMotion(0, 10000));

    // What the render thread asks of the finished eye and of the estimation time does not wait
    // for the other eye.
    std::future<uint32_t> left =
        std::async(std::launch::async, [] { return CountVectorsOfPan(0, 4, 1); });
    std::future<float> time =
        std::async(std::launch::async, [] { return LiquidVR::GetMotionEstimationTime(); });
    constexpr std::chrono::seconds k_patience{10};
    // The second wait is skipped if the first runs out of time, as the answer is already no.
    const bool bAnswered = left.wait_for(k_patience) == std::future_status::ready &&
                           time.wait_for(k_patience) == std::future_status::ready;
    // A poll with the gate still closed confirms that the second eye was pending all the while the
    // queries were answered.
    EXPECT_FALSE(LiquidVR::WaitForMotion(1, 0));
    // Must come before the assertion on bAnswered. A failed assertion returns, and the futures'
    // destructors then wait for their threads, which might never end with the gate closed.
    pGate->SetValue(1);
    ASSERT_TRUE(bAnswered);
    constexpr uint32_t k_unInside = (k_unWidth / 8 - 4) * (k_unHeight / 8 - 4);
    EXPECT_EQ(left.get(), k_unInside);
    ASSERT_TRUE(LiquidVR::WaitForMotion(1, 10000));
    EXPECT_EQ(CountVectorsOfPan(1, -7, -3), k_unInside);
}

// With a delay of ten minutes neither eye can finish during the test. A second submission is
// refused for the same eye only; the other eye is still accepted, even with the same surfaces.
TEST_F(LiquidVRMotion, AnEyeStillEstimatingIsNotSubmittedAgain) {
    (*m_control)->unEstimationDelayMs = 600000;
    ASSERT_TRUE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth, k_unHeight));
    const LiquidVR::MotionSurface_t reference = Surface(1, 0, 0), input = Surface(0, 2, 0);
    ASSERT_TRUE(LiquidVR::ComputeMotion(0, reference, input));
    ASSERT_TRUE(LiquidVR::ComputeMotion(1, reference, input));
    EXPECT_FALSE(LiquidVR::ComputeMotion(0, reference, input));
    EXPECT_FALSE(LiquidVR::WaitForMotion(1, 0)) << "a poll with no time left";
    // Closing returns, though the estimation is on its way and the thread may wait for it.
    LiquidVR::CloseMotionEstimation();
}

// 2048 is refused as width and as height, while 2032, the next lower multiple of 16, is accepted.
// Each refused opening is followed by a close before the next attempt.
TEST_F(LiquidVRMotion, RefusesTheEstimatorsMaximumSizeAndAFailingEstimator) {
    EXPECT_FALSE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, 2048, k_unHeight));
    LiquidVR::CloseMotionEstimation();
    EXPECT_FALSE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth, 2048));
    LiquidVR::CloseMotionEstimation();
    (*m_control)->unFailingEngines = 4;
    EXPECT_FALSE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, k_unWidth, k_unHeight));
    LiquidVR::CloseMotionEstimation();
    (*m_control)->unFailingEngines = 0;
    EXPECT_TRUE(LiquidVR::OpenMotionEstimation(*m_pEngineDevice, 2032, k_unHeight));
    EXPECT_TRUE(LiquidVR::WaitForMotion(0, 0)) << "nothing on its way";
}

} // namespace
