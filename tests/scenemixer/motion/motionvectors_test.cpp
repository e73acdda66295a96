#include "scenemixer/motion/motionsmoothing.h"
#include "scenemixer/motion/motionvectors.h"

#include "gpu/context.h"
#include "os/library.h"
#include "support/logcapture.h"
#include "support/motion/pannedpicture.h"
#include "support/motion/runtimeshaders.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"
#include "tandril/extendeddisplay.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <bit>
#include <cstring>

namespace {

struct Engine_t {
    EMotionEstimationAPI eEngine;
    const char* pchName;
    /// The version code of the system it runs on; older systems feed the encoder through CUDA.
    const char* pchWindowsVersion = "";
};

std::ostream& operator<<(std::ostream& stream, const Engine_t& engine) {
    return stream << engine.pchName;
}

/// A headset's panel, side by side: each eye half its width.
class CPanel final : public vr::IVRExtendedDisplay {
public:
    CPanel(uint32_t unEyeWidth, uint32_t unEyeHeight)
        : m_unEyeWidth(unEyeWidth), m_unEyeHeight(unEyeHeight) {}

    void GetWindowBounds(int32_t* pnX, int32_t* pnY, uint32_t* punWidth,
                         uint32_t* punHeight) override {
        *pnX = *pnY = 0;
        *punWidth = 2 * m_unEyeWidth;
        *punHeight = m_unEyeHeight;
    }
    void GetEyeOutputViewport(vr::EVREye eEye, uint32_t* punX, uint32_t* punY, uint32_t* punWidth,
                              uint32_t* punHeight) override {
        *punX = eEye == vr::Eye_Left ? 0 : m_unEyeWidth;
        *punY = 0;
        *punWidth = m_unEyeWidth;
        *punHeight = m_unEyeHeight;
    }
    void GetDXGIOutputInfo(int32_t* pnAdapterIndex, int32_t* pnOutputIndex) override {
        *pnAdapterIndex = *pnOutputIndex = 0;
    }

private:
    uint32_t m_unEyeWidth;
    uint32_t m_unEyeHeight;
};

class CSideBySideFrame;

SceneTextureIndexConstantBuffer_t Presented(uint32_t unFrameId, uint32_t unVsyncId) {
    SceneTextureIndexConstantBuffer_t presented{};
    presented.entries[0].unFrameId = unFrameId;
    presented.entries[0].unPredictedVsyncId = unVsyncId;
    return presented;
}

/// The compositor's motion vectors on each engine's stand-in, loaded first as the real libraries
/// would be found, at the smallest input size.
class MotionVectors : public testing::TestWithParam<Engine_t> {
protected:
    void SetUp() override {
        // Before other threads are started.
        setenv("LUMETRA_WINDOWS_VERSION", GetParam().pchWindowsVersion, true);
        for (const char* pchLibrary : {"nvapi/nvEncodeAPI64.so", "nvapi/nvcuda.so",
                                       "nvapi/nvofapi64.so", "liquidvr/amdlvr64.so"}) {
            m_libraries.push_back(
                os::CLibrary::Load(support::BuildPath("testbin/vendor/") + pchLibrary));
            ASSERT_TRUE(m_libraries.back()) << pchLibrary;
        }
        ASSERT_TRUE(m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        m_vectors.SetEngine(GetParam().eEngine);
        while (m_vectors.ReduceResolution()) {
        }
        ASSERT_EQ(m_vectors.GetInputWidth(), 512u);
        m_smoothing.SetAvailable(true);
        ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    }

    void TearDown() override { unsetenv("LUMETRA_WINDOWS_VERSION"); }

    /// Draws the scene panned by (flDx, flDy) into an eye's input or reference texture.
    void Show(uint32_t unEye, uint32_t unWhich, double flDx, double flDy) {
        gpu::ITexture& texture =
            *D3D11VRRenderer::GetNative(m_vectors.GetEstimationTexture(unEye, unWhich));
        const gpu::TextureDesc_t& desc = texture.GetDesc();
        const gpu::CRef<gpu::ITexture> pPicture = support::MakePannedTexture(
            *m_pDevice, desc.unWidth, desc.unHeight, flDx, flDy, desc.eFormat);
        ASSERT_TRUE(pPicture);
        m_pDevice->GetImmediateContext().CopyResource(texture, *pPicture);
        // Another device may read it.
        ASSERT_EQ(m_pDevice->GetImmediateContext().WaitForIdle(), gpu::EResult::Ok);
    }

    /// Both eyes' input panned by (flDx, flDy) from a reference that is not.
    void ShowPan(double flDx, double flDy) {
        for (uint32_t unEye = 0; unEye < 2; ++unEye) {
            Show(unEye, 0, flDx, flDy);
            Show(unEye, 1, 0, 0);
        }
    }

    /// The motion-vector texture's texels, rows packed.
    std::vector<std::array<int16_t, 4>> Read(IVRRenderer::Texture* pTexture) {
        std::vector<std::array<int16_t, 4>> texels(m_vectors.GetGridWidth() *
                                                   m_vectors.GetGridHeight());
        m_renderer.ReadTexture(pTexture, texels.data(), texels.size() * sizeof(texels[0]));
        return texels;
    }

    /// Estimates a frame panned by (6, -2) from the one before, then presents the next while the
    /// engine takes a second over it and composes that one past its deadline. True when its vectors
    /// were in all the same.
    bool PresentWhileTheEngineIsSlow(const CVendorControl& control) {
        ShowPan(6, -2);
        m_vectors.OnPresent(Presented(1, 10));
        EXPECT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
        control->unEstimationDelayMs = 1000;
        m_vectors.OnPresent(Presented(2, 11));
        return m_vectors.UpdateMotionVectors(GetSecondsSinceStart() - 1);
    }

    /// Where the selected vectors say the middle of an eye's input lay in its reference, in pixels.
    std::array<float, 2> GetMiddleVector(const MotionVectorSelection_t& selected, uint32_t unEye) {
        const uint32_t unColumns = m_vectors.GetGridWidth(), unRows = m_vectors.GetGridHeight();
        const std::array<int16_t, 4> texel = Read(m_vectors.GetMotionVectorTexture(
            selected.unInputSlot, unEye))[unRows / 2 * unColumns + unColumns / 2];
        return {texel[0] * selected.flVectorScale, texel[1] * selected.flVectorScale};
    }

    /// One frame of the compositor, as it orders the calls: both eyes of the frame drawn, none for
    /// a frame that was not new, then the frame presented, which is a newer one where the
    /// application submitted after the draws were recorded. True when its vectors are in.
    bool Compose(const CSideBySideFrame* pDrawn, const CSideBySideFrame& presented,
                 uint32_t unFrameId);

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    std::vector<std::optional<os::CLibrary>> m_libraries;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CMotionSmoothing m_smoothing;
    CMotionVectors& m_vectors = m_smoothing.GetVectors();
    std::array<COwnedConstantBuffer, 2> m_eyeRecords; ///< Made by the first Compose.
};

TEST_P(MotionVectors, VectorsOfBothEyesMatchAPannedScene) {
    constexpr std::array<std::array<double, 2>, 2> k_pans = {{{6, -2}, {-4, 3}}};
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        Show(unEye, 0, k_pans[unEye][0], k_pans[unEye][1]);
        Show(unEye, 1, 0, 0);
    }
    m_vectors.OnPresent(Presented(1, 10));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    m_vectors.OnPresent(Presented(2, 11));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));

    const std::optional<MotionVectorSelection_t> selected =
        m_vectors.SelectMotionVectors(11, 12, false);
    ASSERT_TRUE(selected);
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        const std::vector<std::array<int16_t, 4>> texels =
            Read(m_vectors.GetMotionVectorTexture(selected->unInputSlot, unEye));
        const uint32_t unColumns = m_vectors.GetGridWidth(), unRows = m_vectors.GetGridHeight();
        uint32_t unMatched = 0, unChecked = 0;
        for (uint32_t y = unRows / 8; y < unRows * 7 / 8; ++y)
            for (uint32_t x = unColumns / 8; x < unColumns * 7 / 8; ++x, ++unChecked) {
                const std::array<int16_t, 4>& texel = texels[y * unColumns + x];
                unMatched += texel[0] * selected->flVectorScale == -k_pans[unEye][0] &&
                             texel[1] * selected->flVectorScale == -k_pans[unEye][1];
            }
        EXPECT_GE(unMatched, unChecked * 95 / 100) << "eye " << unEye;
    }
}

TEST_P(MotionVectors, APanelSmallerThanTheInputSizeIsEstimatedAtItsOwn) {
    // The input is at its smallest step, 512 × 576; what every engine takes, 32 texels across by
    // 16 down, rounds a panel's eye up.
    struct Case_t {
        std::array<uint32_t, 2> panelEye;
        std::array<uint32_t, 2> input;
    };
    constexpr Case_t k_cases[] = {
        {{160, 180}, {160, 192}}, {{300, 250}, {320, 256}}, {{2160, 2160}, {512, 576}}};
    // Frames and vsyncs go on from case to case, as a running compositor's would.
    uint32_t unFrame = 0;
    for (const auto& [panelEye, input] : k_cases) {
        SCOPED_TRACE(testing::Message() << panelEye[0] << " x " << panelEye[1]);
        CPanel panel(panelEye[0], panelEye[1]);
        InitInterfaceContext(
            [&panel](std::string_view svVersion) -> vr::IVRExtendedDisplay* {
                return svVersion == vr::IVRExtendedDisplay_Version ? &panel : nullptr;
            },
            true);
        m_vectors.ReleaseResources();
        const bool bCreated = m_vectors.Create(m_renderer);
        ClearInterfaceContext();
        ASSERT_TRUE(bCreated);
        EXPECT_EQ(m_vectors.GetInputWidth(), input[0]);
        EXPECT_EQ(m_vectors.GetInputHeight(), input[1]);
        // Below the luma rows, a single-plane NV12 texture holds the chroma.
        EXPECT_EQ(
            D3D11VRRenderer::GetNative(m_vectors.GetEstimationTexture(0, 0))->GetDesc().unWidth,
            input[0]);

        ShowPan(6, -2);
        for (uint32_t unPresent = 0; unPresent < 2; ++unPresent) {
            ++unFrame;
            m_vectors.OnPresent(Presented(unFrame, 10 + unFrame));
            ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
        }
        const std::optional<MotionVectorSelection_t> selected =
            m_vectors.SelectMotionVectors(10 + unFrame, 11 + unFrame, false);
        ASSERT_TRUE(selected);
        EXPECT_THAT(GetMiddleVector(*selected, 0), testing::ElementsAre(-6, 2));
    }
}

TEST_P(MotionVectors, VectorsNotInByTheDeadlineAreTakenWhenTheFrameIsShownAgain) {
    const bool bWaited = GetParam().eEngine != MotionEstimationAPI_OpticalFlow;
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    // The frame after the present is composed past its deadline, before the engine is done.
    EXPECT_NE(PresentWhileTheEngineIsSlow(*control), bWaited);
    EXPECT_NE(m_vectors.SelectMotionVectors(11, 12, false).has_value(), bWaited);

    // The next frame shows it again, and is the one to extrapolate: it waits for those vectors.
    m_vectors.OnPresent(Presented(2, 11));
    EXPECT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    (*control)->unEstimationDelayMs = 0;
    const std::optional<MotionVectorSelection_t> selected =
        m_vectors.SelectMotionVectors(11, 13, false);
    ASSERT_TRUE(selected);
    EXPECT_THAT(GetMiddleVector(*selected, 0), testing::ElementsAre(-6, 2));

    // Once they are in, a frame shown yet again waits for nothing.
    m_vectors.OnPresent(Presented(2, 11));
    EXPECT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() - 1));
}

TEST_P(MotionVectors, AFramePresentedWhileTheEngineIsBusyNeverGetsTheVectorsOfTheFrameBefore) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    PresentWhileTheEngineIsSlow(*control);

    // The next frame pans the other way, and comes while the engine still matches the last.
    ShowPan(-4, 3);
    m_vectors.OnPresent(Presented(3, 12));
    (*control)->unEstimationDelayMs = 0;
    m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10);
    const std::optional<MotionVectorSelection_t> selected =
        m_vectors.SelectMotionVectors(12, 13, false);
    if (!selected)
        return;
    for (uint32_t unEye = 0; unEye < 2; ++unEye)
        EXPECT_THAT(GetMiddleVector(*selected, unEye), testing::ElementsAre(4, -3))
            << "eye " << unEye;
}

TEST_P(MotionVectors, TheDebugViewShowsEachEyesMotionByItsHueAndItsVectorsAsLines) {
    // Content that moved right shows cyan, and content that moved left red.
    constexpr std::array<double, 2> k_pans = {6, -6};
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        Show(unEye, 0, k_pans[unEye], 0);
        Show(unEye, 1, 0, 0);
    }
    EXPECT_FALSE(m_vectors.GetDebugInput(0)) << "no vectors yet";
    m_vectors.OnPresent(Presented(1, 10));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    m_vectors.OnPresent(Presented(2, 11));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));

    // A pixel of the target for each of the input's.
    const uint32_t unWidth = m_vectors.GetInputWidth(), unHeight = m_vectors.GetInputHeight();
    TextureCreateInfo info{.eFormat = TextureFormat_R8G8B8A8};
    info.flags.bRenderable = true;
    const COwnedTexture target(m_renderer, m_renderer.CreateTexture(unWidth, unHeight, &info));
    ASSERT_TRUE(target);
    const size_t unCentre = size_t{unHeight / 2} * unWidth + unWidth / 2;
    const auto draw = [&](uint32_t unEye, EMotionVectorDebugView eView) {
        constexpr float k_black[] = {0, 0, 0, 1};
        m_renderer.ClearTexture(target, k_black);
        m_renderer.SetRenderTarget(
            target, nullptr, {0, 0, static_cast<float>(unWidth), static_cast<float>(unHeight)});
        const std::optional<MotionVectorDebugInput_t> input = m_vectors.GetDebugInput(unEye);
        EXPECT_TRUE(input);
        if (input)
            m_vectors.GetDebugDrawBatch().Draw(m_renderer, eView, *input);
        std::vector<std::array<uint8_t, 4>> pixels(size_t{unWidth} * unHeight);
        m_renderer.ReadTexture(target, pixels.data(), pixels.size() * sizeof(pixels[0]));
        return pixels;
    };
    const std::array<uint8_t, 4> right = draw(0, EMotionVectorDebugView::Motion)[unCentre];
    EXPECT_EQ(right[0], 0);
    EXPECT_GT(right[1], 16);
    EXPECT_EQ(right[1], right[2]);
    const std::array<uint8_t, 4> left = draw(1, EMotionVectorDebugView::Motion)[unCentre];
    EXPECT_GT(left[0], 16);
    EXPECT_EQ(left[1], 0);
    EXPECT_EQ(left[2], 0);

    // Along the row of each block's centre, white lines six pixels long from block to block;
    // nothing in the other rows but at the edges, where blocks may match elsewhere.
    const std::vector<std::array<uint8_t, 4>> lines = draw(0, EMotionVectorDebugView::Vectors);
    const auto unWhite = std::ranges::count(lines, std::array<uint8_t, 4>{255, 255, 255, 255});
    const size_t unCentreRows = size_t{m_vectors.GetGridHeight()} * unWidth;
    EXPECT_GT(unWhite, unCentreRows / 2);
    EXPECT_LT(unWhite, unCentreRows * 11 / 10);
}

/// The application's frame of both eyes side by side, each panned by its own amount.
class CSideBySideFrame {
public:
    CSideBySideFrame(CD3D11VRRenderer& renderer, uint32_t unEyeWidth, uint32_t unHeight,
                     const std::array<std::array<double, 2>, 2>& pans)
        : m_renderer(renderer) {
        std::vector<uint8_t> pixels;
        pixels.reserve(size_t{2} * unEyeWidth * unHeight * 4);
        std::array<std::vector<uint8_t>, 2> eyes;
        for (uint32_t unEye = 0; unEye < 2; ++unEye)
            eyes[unEye] = support::PannedPicture(unEyeWidth, unHeight, pans[unEye][0],
                                                 pans[unEye][1], unEyeWidth);
        for (uint32_t y = 0; y < unHeight; ++y)
            for (const std::vector<uint8_t>& eye : eyes)
                for (uint32_t x = 0; x < unEyeWidth; ++x) {
                    const uint8_t unLuma = eye[size_t{y} * unEyeWidth + x];
                    pixels.insert(pixels.end(), {unLuma, unLuma, unLuma, 0xff});
                }
        TextureCreateInfo info{.eFormat = TextureFormat_R8G8B8A8_SRGB};
        m_texture = {renderer, renderer.CreateTexture(2 * unEyeWidth, unHeight, &info)};
        renderer.UpdateTexture(m_texture, pixels.data());
    }

    IVRRenderer::Texture* Get() const { return m_texture; }

    /// Mean difference in grey, in the middle of the eye's half, from the eye's scene panned
    /// that many times over.
    static double ErrorFrom(IVRRenderer& renderer, IVRRenderer::Texture* pTexture, uint32_t unEye,
                            const std::array<double, 2>& pan, double flTimes) {
        const uint32_t unEyeWidth = pTexture->unWidth / 2, unHeight = pTexture->unHeight;
        std::vector<uint8_t> pixels(size_t{pTexture->unWidth} * unHeight * 4);
        renderer.ReadTexture(pTexture, pixels.data(), pixels.size());
        const std::vector<uint8_t> truth = support::PannedPicture(
            unEyeWidth, unHeight, flTimes * pan[0], flTimes * pan[1], unEyeWidth);
        double flSum = 0;
        uint32_t unCount = 0;
        for (uint32_t y = unHeight / 8; y < unHeight * 7 / 8; ++y)
            for (uint32_t x = unEyeWidth / 8; x < unEyeWidth * 7 / 8; ++x, ++unCount) {
                const size_t unPixel = size_t{y} * pTexture->unWidth + unEye * unEyeWidth + x;
                flSum += std::abs(double(pixels[4 * unPixel]) -
                                  double(truth[size_t{y} * unEyeWidth + x]));
            }
        return flSum / unCount;
    }

    /// The index block of such a frame, looking ahead with no head motion.
    static SceneTextureIndexConstantBuffer_t Record(uint32_t unFrameId, uint32_t unVsyncId) {
        SceneTextureIndexConstantBuffer_t presented = Presented(unFrameId, unVsyncId);
        const vr::HmdMatrix44_t matProjection = BuildProjectionMatrix(-1, 1, -1, 1, 0.1f, 1000);
        for (uint32_t unEye = 0; unEye < 2; ++unEye) {
            const float flLeft = 0.5f * static_cast<float>(unEye);
            presented.entries[0].eyes[unEye] = {
                .matProjection = Matrix44_Transpose(matProjection),
                .matInverseProjection = Matrix44_Transpose(*Matrix44_Invert(matProjection)),
                .matEyeToWorld = k_identityMatrix44,
                .matWorldToEye = k_identityMatrix44,
                .matParameters =
                    BuildEyeParameterMatrix({}, {flLeft, 0, flLeft + 0.5f, 1}, vr::Submit_Default)};
        }
        return presented;
    }

private:
    IVRRenderer& m_renderer;
    COwnedTexture m_texture;
};

TEST_P(MotionVectors, FramesPreparedFromTheApplicationsTextureGiveTheMotionOfEachEye) {
    constexpr std::array<std::array<double, 2>, 2> k_still = {};
    constexpr std::array<std::array<double, 2>, 2> k_pans = {{{5, 2}, {-3, -4}}};
    const uint32_t unWidth = m_vectors.GetInputWidth(), unHeight = m_vectors.GetInputHeight();
    std::array<COwnedConstantBuffer, 2> eyeRecords;
    for (COwnedConstantBuffer& record : eyeRecords)
        record = {m_renderer, m_renderer.CreateConstantBuffer(
                                  sizeof(SceneTextureIndexConstantBuffer_t::Eye_t))};

    const auto present = [&](const CSideBySideFrame& frame, uint32_t unFrameId) {
        const SceneTextureIndexConstantBuffer_t record =
            CSideBySideFrame::Record(unFrameId, 10 + unFrameId);
        for (uint32_t unEye = 0; unEye < 2; ++unEye) {
            m_renderer.UpdateConstantBuffer(eyeRecords[unEye], &record.entries[0].eyes[unEye]);
            ASSERT_TRUE(m_vectors.PrepareInput(unEye, {.pScene = frame.Get(),
                                                       .pEyeRecord = eyeRecords[unEye],
                                                       .unPreparation = 100 + unFrameId}));
        }
        m_vectors.OnPresent(record, {{{frame.Get()}, {frame.Get()}}});
        ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    };
    const CSideBySideFrame first(m_renderer, unWidth, unHeight, k_still);
    const CSideBySideFrame second(m_renderer, unWidth, unHeight, k_pans);
    // The first frame's projection is new, and clears what is kept of the eye.
    present(first, 1);
    present(first, 2);
    present(second, 3);

    const std::optional<MotionVectorSelection_t> selected =
        m_vectors.SelectMotionVectors(13, 14, false);
    ASSERT_TRUE(selected);
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        const MotionVectorSelection_t::Eye_t& eye = selected->eyes[unEye];
        EXPECT_EQ(eye.input.pTexture, second.Get());
        EXPECT_EQ(eye.reference.pTexture, first.Get());
        EXPECT_EQ(eye.input.unPreparation, 103u);
        EXPECT_EQ(std::bit_cast<float>(eye.input.words[2]), 0.5f * static_cast<float>(unEye + 1))
            << "the bounds' right edge";
        ASSERT_TRUE(eye.pInputVectors && eye.masked[0] && eye.masked[1]);
        const std::vector<std::array<int16_t, 4>> texels = Read(eye.pInputVectors);
        const uint32_t unColumns = m_vectors.GetGridWidth(), unRows = m_vectors.GetGridHeight();
        uint32_t unMatched = 0, unChecked = 0;
        for (uint32_t y = unRows / 8; y < unRows * 7 / 8; ++y)
            for (uint32_t x = unColumns / 8; x < unColumns * 7 / 8; ++x, ++unChecked) {
                const std::array<int16_t, 4>& texel = texels[y * unColumns + x];
                unMatched +=
                    std::abs(texel[0] * selected->flVectorScale + k_pans[unEye][0]) <= 0.25 &&
                    std::abs(texel[1] * selected->flVectorScale + k_pans[unEye][1]) <= 0.25;
            }
        EXPECT_GE(unMatched, unChecked * 9 / 10) << "eye " << unEye;

        // The vsync after the newest frame's, one frame time on: the scene panned twice over,
        // drawn where the eye's bounds put it.
        const std::array known = {second.Get()};
        IVRRenderer::Texture* pExtrapolated = m_smoothing.HallucinateFrame(unEye, *selected, known);
        ASSERT_TRUE(pExtrapolated);
        const double flRepeated =
            CSideBySideFrame::ErrorFrom(m_renderer, second.Get(), unEye, k_pans[unEye], 2);
        const double flExtrapolated =
            CSideBySideFrame::ErrorFrom(m_renderer, pExtrapolated, unEye, k_pans[unEye], 2);
        EXPECT_GT(flRepeated, 10.0) << "the scene barely changes";
        EXPECT_LE(flExtrapolated, flRepeated / 2) << "eye " << unEye << ": repeated " << flRepeated
                                                  << ", extrapolated " << flExtrapolated;
        const std::array unknown = {first.Get()};
        EXPECT_FALSE(m_smoothing.HallucinateFrame(unEye, *selected, unknown))
            << "the frame is not among the application's textures";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MotionVectors,
                         testing::Values(Engine_t{MotionEstimationAPI_OpticalFlow, "OpticalFlow"},
                                         Engine_t{MotionEstimationAPI_VideoEncoder, "VideoEncoder"},
                                         Engine_t{MotionEstimationAPI_VideoEncoder,
                                                  "VideoEncoderOverCuda", "12"},
                                         Engine_t{MotionEstimationAPI_LiquidVR, "LiquidVR"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

bool MotionVectors::Compose(const CSideBySideFrame* pDrawn, const CSideBySideFrame& presented,
                            uint32_t unFrameId) {
    for (COwnedConstantBuffer& record : m_eyeRecords)
        if (!record)
            record = {m_renderer, m_renderer.CreateConstantBuffer(
                                      sizeof(SceneTextureIndexConstantBuffer_t::Eye_t))};
    const SceneTextureIndexConstantBuffer_t record =
        CSideBySideFrame::Record(unFrameId, 10 + unFrameId);
    for (uint32_t unEye = 0; unEye < 2; ++unEye) {
        if (!pDrawn) {
            m_vectors.KeepInput(unEye);
            continue;
        }
        m_renderer.UpdateConstantBuffer(m_eyeRecords[unEye], &record.entries[0].eyes[unEye]);
        EXPECT_TRUE(m_vectors.PrepareInput(
            unEye, {.pScene = pDrawn->Get(), .pEyeRecord = m_eyeRecords[unEye]}));
    }
    m_vectors.OnPresent(record, {{{presented.Get()}, {presented.Get()}}});
    return m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10) &&
           m_vectors.SelectMotionVectors(10 + unFrameId, 11 + unFrameId, false);
}

TEST_P(MotionVectors, AFrameNotDrawnForItsSlotIsNeitherEstimatedNorTheReferenceOfTheNext) {
    constexpr std::array<std::array<double, 2>, 2> k_pans = {{{5, 2}, {-3, -4}}};
    const uint32_t unWidth = m_vectors.GetInputWidth(), unHeight = m_vectors.GetInputHeight();
    const CSideBySideFrame still(m_renderer, unWidth, unHeight, {});
    const CSideBySideFrame panned(m_renderer, unWidth, unHeight, k_pans);

    Compose(&still, still, 1);
    EXPECT_TRUE(Compose(&panned, panned, 2));
    // Shown again: nothing is drawn, and its vectors stay.
    EXPECT_TRUE(Compose(nullptr, panned, 2));
    // The application submitted after the draws of a frame that was not new were recorded: the
    // slot holds no picture of the frame presented, and the next one would be moved from it.
    EXPECT_FALSE(Compose(nullptr, still, 3));
    EXPECT_FALSE(Compose(&panned, panned, 4));
    EXPECT_TRUE(Compose(&still, still, 5));
}

TEST_P(MotionVectors, AFrameShownInASlotThatHoldsTheFrameBeforeIsNeitherEstimatedNorAReference) {
    // Each frame pans the scene one step further. A compositor that records its draws before the
    // application's frame comes in, and shows the frame that is newest when they run, draws each
    // frame's picture a frame late, into the slot after its own: there it is shown again, and the
    // frame after it comes into that slot in turn, where it would be matched as the older one.
    constexpr std::array<double, 2> k_step = {3, -1};
    const uint32_t unWidth = m_vectors.GetInputWidth(), unHeight = m_vectors.GetInputHeight();
    std::vector<std::unique_ptr<CSideBySideFrame>> frames;
    for (double n = 0; n <= 8; ++n)
        frames.push_back(std::make_unique<CSideBySideFrame>(
            m_renderer, unWidth, unHeight,
            std::array<std::array<double, 2>, 2>{
                {{n * k_step[0], n * k_step[1]}, {-n * k_step[0], -n * k_step[1]}}}));
    // The first frame's projection is new, which clears what is kept of the eye: the second has
    // nothing to be matched with.
    Compose(frames[1].get(), *frames[1], 1);
    Compose(frames[2].get(), *frames[2], 2);
    struct Step_t {
        std::optional<uint32_t> drawn; ///< Nothing for a frame that was not new when recorded.
        uint32_t unPresented;
        bool bVectorsIn;
    };
    constexpr Step_t k_steps[] = {
        {3, 3, true},   // drawn and shown in its own slot
        {{}, 4, false}, // came in late: its slot holds no picture of its own
        {4, 4, false},  // drawn a frame late, and shown again
        {{}, 5, false}, // came in late, into the slot that holds the frame before
        {5, 5, false},  // drawn late, and moved from that picture: the frame before's
        {{}, 6, false}, // came in late, into the slot that holds the frame before
        {7, 7, false},  // moved from the frame before the one that its slot says
        {8, 8, true},   // drawn and shown in its own slot, moved from one shown in its own
    };
    for (const auto& [drawn, unPresented, bVectorsIn] : k_steps) {
        SCOPED_TRACE(testing::Message() << "frame " << unPresented);
        const bool bIn =
            Compose(drawn ? frames[*drawn].get() : nullptr, *frames[unPresented], unPresented);
        const std::optional<MotionVectorSelection_t> selected =
            m_vectors.SelectMotionVectors(10 + unPresented, 11 + unPresented, false);
        EXPECT_EQ(bIn, bVectorsIn)
            << "the left eye's vector in the middle: "
            << (selected ? testing::PrintToString(GetMiddleVector(*selected, 0)) : "none");
        if (!bIn || !selected)
            continue;
        // Vectors point from the newest frame back to where its content lay: one step back.
        EXPECT_THAT(GetMiddleVector(*selected, 0), testing::ElementsAre(-k_step[0], -k_step[1]));
        EXPECT_THAT(GetMiddleVector(*selected, 1), testing::ElementsAre(k_step[0], k_step[1]));
    }
}

/// The video encoder's feeds, whose stand-in counts the estimations that it has finished.
class VideoEncoderVectors : public MotionVectors {};

TEST_P(VideoEncoderVectors, VectorsThatCameInAfterTheLastFrameToAskAreTakenByTheNextFrame) {
    const std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    ShowPan(6, -2);
    uint32_t unFrame = 1;
    m_vectors.OnPresent(Presented(unFrame, 10 + unFrame));
    ASSERT_TRUE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));

    // The frame after the slow one is estimated in turn, or not, its picture an older frame's.
    for (const bool bNextEstimated : {true, false}) {
        const uint32_t unSlow = ++unFrame;
        (*control)->unEstimationDelayMs = 1000;
        m_vectors.OnPresent(Presented(unSlow, 10 + unSlow));
        EXPECT_FALSE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() - 1));
        // A compositor slower than its application presents a new frame in each of its frames,
        // so none asks again for these vectors, which come in meanwhile: both eyes' of each frame.
        ASSERT_TRUE(
            support::WaitFor([&] { return (*control)->unEncoderEstimations == 2 * unSlow; }));
        (*control)->unEstimationDelayMs = 0;
        if (!bNextEstimated)
            for (uint32_t unEye = 0; unEye < 2; ++unEye)
                m_vectors.KeepInput(unEye);
        ++unFrame;
        m_vectors.OnPresent(Presented(unFrame, 10 + unFrame));
        EXPECT_EQ(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10), bNextEstimated);

        const std::optional<MotionVectorSelection_t> selected =
            m_vectors.SelectMotionVectors(10 + unSlow, 12 + unSlow, false);
        ASSERT_TRUE(selected) << "the next frame estimated: " << bNextEstimated;
        for (uint32_t unEye = 0; unEye < 2; ++unEye)
            EXPECT_THAT(GetMiddleVector(*selected, unEye), testing::ElementsAre(-6, 2))
                << "eye " << unEye << ", the next frame estimated: " << bNextEstimated;
    }
}

INSTANTIATE_TEST_SUITE_P(Feeds, VideoEncoderVectors,
                         testing::Values(Engine_t{MotionEstimationAPI_VideoEncoder, "VideoEncoder"},
                                         Engine_t{MotionEstimationAPI_VideoEncoder,
                                                  "VideoEncoderOverCuda", "12"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

class NoEngine : public MotionVectors {};

TEST_P(NoEngine, MakesTheTexturesButNeverPairsAFrame) {
    EXPECT_TRUE(m_vectors.GetEstimationTexture(0, 0) && m_vectors.GetMotionVectorTexture(3, 1));
    for (uint32_t unFrame = 1; unFrame <= 3; ++unFrame) {
        m_vectors.OnPresent(Presented(unFrame, 10 + unFrame));
        EXPECT_FALSE(m_vectors.UpdateMotionVectors(GetSecondsSinceStart() + 10));
    }
    EXPECT_FALSE(m_vectors.SelectMotionVectors(13, 14, false));
}

INSTANTIATE_TEST_SUITE_P(None, NoEngine,
                         testing::Values(Engine_t{MotionEstimationAPI_None, "None"}),
                         [](const auto& info) { return std::string(info.param.pchName); });

} // namespace

namespace {

/// Whether the compositor smooths motion, on the video encoder's stand-in, whose estimation time
/// is a fixed figure.
class MotionSmoothing : public testing::Test {
protected:
    void SetUp() override {
        for (const char* pchLibrary : {"nvapi/nvEncodeAPI64.so", "nvapi/nvofapi64.so"}) {
            m_libraries.push_back(
                os::CLibrary::Load(support::BuildPath("testbin/vendor/") + pchLibrary));
            ASSERT_TRUE(m_libraries.back()) << pchLibrary;
        }
        m_control = CVendorControl::Open();
        ASSERT_TRUE(m_control && m_pDevice);
        ASSERT_TRUE(m_renderer.Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr,
                                    &m_shaders, true));
        m_smoothing.SetAvailable(true);
        m_smoothing.GetVectors().SetEngine(MotionEstimationAPI_VideoEncoder);
    }

    void TearDown() override {
        m_smoothing.Release();
        (*m_control)->unFailingEngines = 0;
    }

    /// One frame of the compositor, as it orders the calls: both eyes of the frame drawn, none for
    /// a frame that was not new, then the frame presented, which is a newer one where the
    /// application submitted after the draws were recorded. True when its vectors are in.
    bool Compose(const CSideBySideFrame* pDrawn, const CSideBySideFrame& presented,
                 uint32_t unFrameId);

    support::CPrivateFolders m_folders; ///< First: the devices and the control block live there.
    support::CLogCapture m_log;
    std::vector<std::optional<os::CLibrary>> m_libraries;
    std::optional<CVendorControl> m_control;
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    support::CRuntimeShaders m_shaders;
    CD3D11VRRenderer m_renderer;
    CMotionSmoothing m_smoothing;
};

TEST_F(MotionSmoothing, ATooSlowEngineStepsItsSizeDownAndFinallyTurnsSmoothingOff) {
    CMotionVectors& vectors = m_smoothing.GetVectors();
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    m_smoothing.AfterFailedPairing(1.0f / 90);
    EXPECT_TRUE(vectors.IsCreated()) << "fast enough for 90 Hz";

    // 2 ms an estimation leaves nothing of a 3 ms frame.
    for (const auto& [unWidth, unHeight] : {std::pair{640u, 720u}, std::pair{512u, 576u}}) {
        m_smoothing.AfterFailedPairing(0.003f);
        EXPECT_FALSE(vectors.IsCreated());
        EXPECT_EQ(vectors.GetInputWidth(), unWidth);
        EXPECT_EQ(vectors.GetInputHeight(), unHeight);
        ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true)) << "made again at the new size";
        EXPECT_EQ(vectors.GetGridWidth(), unWidth / 8);
    }
    m_smoothing.AfterFailedPairing(0.003f);
    EXPECT_TRUE(
        m_log.Contains("Shutting down motion estimation system due to poor hardware performance!"));
    EXPECT_FALSE(m_smoothing.IsAvailable());
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, true));
}

TEST_F(MotionSmoothing, FramesThatStopAskingReleaseTheVectors) {
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, false));
    EXPECT_FALSE(m_smoothing.GetVectors().IsCreated());
    EXPECT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
}

TEST_F(MotionSmoothing, AnEngineThatFailsToStartTurnsSmoothingOff) {
    (*m_control)->unFailingEngines = 2;
    EXPECT_FALSE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_TRUE(m_log.Contains("Failed to initialize NvEncode subsystem!"));
    EXPECT_TRUE(m_log.Contains("Failed to initialize motion estimation system!"));
    EXPECT_FALSE(m_smoothing.IsAvailable());
    EXPECT_FALSE(m_smoothing.GetVectors().IsCreated());
}

TEST_F(MotionSmoothing, OpticalFlowThatFailsToStartFallsBackToTheVideoEncoder) {
    (*m_control)->unFailingEngines = 1;
    m_smoothing.GetVectors().SetEngine(MotionEstimationAPI_OpticalFlow);
    EXPECT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_EQ(m_smoothing.GetVectors().GetEngine(), MotionEstimationAPI_VideoEncoder);
    EXPECT_EQ(m_smoothing.GetVectors().GetGridWidth(), 2 * ((1280 + 15) / 16));
}

TEST_F(MotionSmoothing, AFrameOfAFormatThatCannotBeEstimatedFromIsRefusedAndSaidOnce) {
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    CMotionVectors& vectors = m_smoothing.GetVectors();
    TextureCreateInfo info{.eFormat = TextureFormat_R16G16B16A16_SInt};
    const COwnedTexture integers(m_renderer, m_renderer.CreateTexture(64, 64, &info));
    EXPECT_FALSE(vectors.PrepareInput(0, {.pScene = integers}));
    EXPECT_FALSE(vectors.PrepareInput(1, {.pScene = integers}));
    EXPECT_FALSE(vectors.PrepareInput(0, {}));
    const std::string sLine = "Disabling motion smoothing for current application since it is "
                              "using an unsupported texture type!";
    // The scene process is remembered for the life of the compositor.
    const std::string sText = m_log.Text();
    EXPECT_NE(sText.find(sLine), std::string::npos);
    EXPECT_EQ(sText.find(sLine), sText.rfind(sLine)) << "said once for the scene process";
}

} // namespace

namespace {

TEST_F(MotionSmoothing, TheFirstMakersEngineFollowsTheOpticalFlowSwitches) {
    m_smoothing.Init(m_renderer, MotionEstimationAPI_OpticalFlow, true);
    CMotionVectors& vectors = m_smoothing.GetVectors();
    EXPECT_EQ(vectors.GetEngine(), MotionEstimationAPI_VideoEncoder) << "optical flow left aside";
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));

    m_smoothing.FollowOpticalFlowChoice(false, 2);
    EXPECT_FALSE(vectors.IsCreated()) << "made anew by the next frame";
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_EQ(vectors.GetEngine(), MotionEstimationAPI_OpticalFlow);
    EXPECT_EQ(vectors.GetGridWidth(), vectors.GetInputWidth() / 4);

    m_smoothing.FollowOpticalFlowChoice(false, 2);
    EXPECT_TRUE(vectors.IsCreated()) << "nothing changed";
    m_smoothing.FollowOpticalFlowChoice(true, 2);
    ASSERT_TRUE(m_smoothing.BeginFrame(m_renderer, true));
    EXPECT_EQ(vectors.GetEngine(), MotionEstimationAPI_VideoEncoder);
}

} // namespace
