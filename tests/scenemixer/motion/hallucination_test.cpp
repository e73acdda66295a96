#include "scenemixer/motion/framehallucination.h"
#include "scenemixer/motion/nvencode.h"

#include "os/library.h"
#include "support/motion/pannedpicture.h"
#include "support/motion/runtimeshaders.h"
#include "support/privatefolders.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr uint32_t k_unWidth = 256;
constexpr uint32_t k_unHeight = 128;

/// An application pans a textured scene, one step a frame, and misses the frame after its
/// newest: the compositor estimates the motion between its last two frames with the video
/// encoder's stand-in and extrapolates the missing one.
class Hallucination : public testing::Test {
protected:
    // Renderer and encoder session share one device. A failed assertion here skips the test body,
    // but TearDown still runs.
    void SetUp() override {
        m_library = os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvEncodeAPI64.so"));
        ASSERT_TRUE(m_library);
        ASSERT_TRUE(m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        ASSERT_TRUE(m_pass.Create(m_renderer));
    }

    // Covers a test that stopped before its own shutdown. It runs while m_pDevice still exists, as
    // members are destroyed only later.
    void TearDown() override { NvEncode_Shutdown(); }

    /// The vectors from the reference to the input, in a texture as the compositor keeps them.
    COwnedTexture EstimateMotion(double flDx, double flDy, uint32_t& unGridWidth,
                                 uint32_t& unGridHeight) {
        // Leaves the session open for the caller to shut down. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(NvEncode_Initialize(*m_pDevice, k_unWidth, k_unHeight));
        std::unique_ptr<NvEncodeMotionVectorBuffer_t> pBuffer = NvEncode_CreateMotionVectorBuffer();
        // The frame number multiplies the pan: with (6, -2), frame 0 lies at (0, 0) and frame 1 at
        // (6, -2).
        const auto picture = [&](double flFrame) {
            return support::MakePannedTexture(*m_pDevice, k_unWidth, k_unHeight, flFrame * flDx,
                                              flFrame * flDy, gpu::EFormat::R8G8B8A8_UNorm,
                                              gpu::Bind_ShaderResource);
        };
        const gpu::CRef<gpu::ITexture> pReference = picture(0), pInput = picture(1);
        NvEncodeRegistration_t reference, input;
        EXPECT_TRUE(NvEncode_RegisterTexture(*pReference, reference));
        EXPECT_TRUE(NvEncode_RegisterTexture(*pInput, input));
        NvEncode_MapInput(reference);
        NvEncode_MapInput(input);
        NvEncode_RunMotionEstimation(0, reference, input, *pBuffer);
        EXPECT_TRUE(NvEncode_WaitForMotionVectors(pBuffer.get(), 10000));

        float flScale = 0;
        // With no destination this only fills in the grid size, which the texture below is created
        // with.
        NvEncode_ReadMotionVectors(*pBuffer, nullptr, 0, unGridWidth, unGridHeight, flScale);
        // Four 16-bit integers are eight bytes a texel, the layout in which the vectors are
        // written; CPU write access is what allows the mapping.
        TextureCreateInfo info{.eFormat = TextureFormat_R16G16B16A16_SInt};
        info.flags.bCPUWrite = true;
        COwnedTexture vectors(m_renderer,
                              m_renderer.CreateTexture(unGridWidth, unGridHeight, &info));
        void* pData = nullptr;
        uint32_t unRowPitch = 0;
        EXPECT_TRUE(m_renderer.MapTexture(vectors, 0, &pData, &unRowPitch));
        EXPECT_TRUE(NvEncode_ReadMotionVectors(*pBuffer, pData, unRowPitch, unGridWidth,
                                               unGridHeight, flScale));
        m_renderer.UnmapTexture(vectors, &pData);
        // Vectors come in quarter pixels, which the test's own scale constant relies on.
        EXPECT_EQ(flScale, 0.25f);

        // Released in reverse order: unmapped, then unregistered, then the buffer. The vectors
        // live on in the renderer's texture.
        NvEncode_UnmapInput(input);
        NvEncode_UnmapInput(reference);
        NvEncode_UnregisterTexture(input);
        NvEncode_UnregisterTexture(reference);
        NvEncode_DestroyMotionVectorBuffer(std::move(pBuffer));
        return vectors;
    }

    COwnedTexture Frame(double flDx, double flDy) {
        const std::vector<uint8_t> luma =
            support::PannedPicture(k_unWidth, k_unHeight, flDx, flDy, k_unWidth);
        std::vector<uint8_t> pixels;
        for (const uint8_t unLuma : luma)
            pixels.insert(pixels.end(), {unLuma, unLuma, unLuma, 0xff});
        TextureCreateInfo info{.eFormat = TextureFormat_R8G8B8A8};
        COwnedTexture frame(m_renderer, m_renderer.CreateTexture(k_unWidth, k_unHeight, &info));
        m_renderer.UpdateTexture(frame, pixels.data());
        return frame;
    }

    /// Mean absolute difference of the red channel from the scene panned so far.
    double ErrorFrom(IVRRenderer::Texture* pTexture, double flDx, double flDy) {
        std::vector<uint8_t> pixels(size_t{k_unWidth} * k_unHeight * 4);
        m_renderer.ReadTexture(pTexture, pixels.data(), pixels.size());
        const std::vector<uint8_t> truth =
            support::PannedPicture(k_unWidth, k_unHeight, flDx, flDy, k_unWidth);
        double flSum = 0;
        // Pixels hold four bytes each, so 4 * i is the red byte of pixel i; a red of 120 where the
        // truth is 100 adds 20.
        for (size_t i = 0; i < truth.size(); ++i)
            flSum += std::abs(double(pixels[4 * i]) - double(truth[i]));
        return flSum / static_cast<double>(truth.size());
    }

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    std::optional<os::CLibrary> m_library;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    // Declared before the renderer, which is given a pointer to it, and so destroyed after it.
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CFrameHallucination m_pass;
};

TEST_F(Hallucination, AnExtrapolatedFrameIsCloserToTheTruthThanARepeatedOne) {
    struct Pan_t {
        double flDx, flDy;
    };
    for (const Pan_t pan : {Pan_t{6, -2}, Pan_t{-3, 5}, Pan_t{10, 0}}) {
        SCOPED_TRACE(testing::Message() << "pan " << pan.flDx << "," << pan.flDy);
        uint32_t unGridWidth = 0, unGridHeight = 0;
        const COwnedTexture vectors = EstimateMotion(pan.flDx, pan.flDy, unGridWidth, unGridHeight);
        // Without this the next pan could not open a session, as a second one is refused while one
        // is open.
        NvEncode_Shutdown();
        const COwnedTexture newest = Frame(pan.flDx, pan.flDy);
        TextureCreateInfo targetInfo{.eFormat = TextureFormat_R8G8B8A8};
        targetInfo.flags.bRenderable = true;
        const COwnedTexture target(m_renderer,
                                   m_renderer.CreateTexture(k_unWidth, k_unHeight, &targetInfo));

        // One vsync on from the newest frame, the reference a vsync before it: as the pairing
        // scales the vectors for the target.
        constexpr float k_flVectorScale = 0.25f;
        m_renderer.SetRenderTarget(target, nullptr, {0, 0, k_unWidth, k_unHeight});
        // A pan of 6 is stored as -24, and -24 * -2 * 0.25 / 256 is 12 / 256: six pixels where the
        // width spans two units, as in clip space. The y factor has the opposite sign because
        // clip-space y points up while texture rows run down.
        m_pass.Draw(m_renderer, {.pFrame = newest,
                                 .pMotionVectors = vectors,
                                 .unGridWidth = unGridWidth,
                                 .unGridHeight = unGridHeight,
                                 .flScaleX = -2 * k_flVectorScale / k_unWidth,
                                 .flScaleY = 2 * k_flVectorScale / k_unHeight});

        // The missing frame lies two steps from the start, (12, -4) for a pan of (6, -2), and the
        // newest only one.
        const double flRepeated = ErrorFrom(newest, 2 * pan.flDx, 2 * pan.flDy);
        const double flExtrapolated = ErrorFrom(target, 2 * pan.flDx, 2 * pan.flDy);
        // Keeps the next check meaningful: on a scene that hardly moves both errors would be near
        // zero.
        EXPECT_GT(flRepeated, 10.0) << "the scene barely changes";
        EXPECT_LE(flExtrapolated, flRepeated / 2)
            << "repeated " << flRepeated << ", extrapolated " << flExtrapolated;
    }
}

} // namespace
