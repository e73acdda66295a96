/*
 * Draws pictures with D3D11, D3D12, Vulkan and OpenGL, has the manager prepare them for sharing,
 * and checks on the compositor's device that they arrive. Prepare fills in the submission's
 * record, bounds and creation flag, so the tests can tell a reused texture from a new one.
 * Textures are kept per eye value and used in turn. The tests therefore choose eye values and set
 * indices with care, and the order of submissions within a test matters.
 */
#include "sharedtextures.h"

#include "tandril/internal/driverdirectinternal.h"

#define EGL_NO_X11
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <GL/gl.h>
#include <map>

using enum EPrepareResult;
using gpu::EFormat;

namespace {

// In the order of the values the suite is instantiated with, since the test name is looked up by
// index.
constexpr const char* k_apiNames[] = {"D3D11", "D3D12", "Vulkan", "OpenGL"};
constexpr vr::VRTextureBounds_t k_part{0.25f, 0.1f, 0.75f, 0.8f};

/// Gives both eyes one array, as some drivers do.
class CArrayDriver final : public vr::IVRDriverDirectInternal {
public:
    explicit CArrayDriver(gpu::IDevice& device) : m_device(device) {}

    // Every texture of the set has two slices, one for each eye. The references in the map keep
    // the textures alive until the set is destroyed.
    void CreateSwapTextureSet(const vr::SwapTextureSetDesc_t& desc,
                              vr::SwapTextureSet_t* pSet) override {
        const EFormat eFormat = EFormat(desc.unFormat);
        const bool bDepth = gpu::GetFormatInfo(eFormat)->eFamily == EFormat::R32_Typeless;
        for (vr::SharedTextureHandle_t& ulTexture : pSet->rulTextures) {
            const auto pTexture = m_device.CreateTexture(
                {.unWidth = desc.unWidth,
                 .unHeight = desc.unHeight,
                 .unArraySize = 2,
                 .eFormat = eFormat,
                 .unBindFlags = bDepth ? gpu::Bind_DepthStencil : gpu::Bind_RenderTarget,
                 .unMiscFlags = gpu::Misc_Shared});
            ulTexture = pTexture->GetSharedHandle();
            // The set is filed under its first handle, which the first round of the loop has
            // stored just before it serves as the key.
            sets[pSet->rulTextures[0]].push_back(pTexture);
        }
    }
    void DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) override {
        // A set given back twice, or under a handle other than its first, fails here.
        EXPECT_EQ(sets.erase(ulTexture), 1u);
    }
    void SubmitLayer(uint32_t, vr::EVREye, const vr::DriverDirectEye_t&, double) override {}
    bool GetNextSwapTextureSetIndex(uint32_t, uint32_t (&)[2]) override { return false; }
    void Present(vr::SharedTextureHandle_t, uint32_t) override {}
    bool WaitForPresent() override { return false; }
    bool WaitForAcquire() override { return false; }
    void GetFrameTiming(vr::DriverDirectFrameTiming_t*) override {}

    std::map<vr::SharedTextureHandle_t, std::vector<gpu::CRef<gpu::ITexture>>> sets;

private:
    gpu::IDevice& m_device;
};

class EachApi : public SharedTextures, public testing::WithParamInterface<EApi> {};
INSTANTIATE_TEST_SUITE_P(, EachApi,
                         testing::Values(EApi::D3D11, EApi::D3D12, EApi::Vulkan, EApi::OpenGL),
                         [](const auto& info) { return k_apiNames[info.index]; });

TEST_P(EachApi, ThePictureWithinTheBoundsArrives) {
    // OpenGL has no BGRA storage; its row stands for GL_RGB8.
    const bool bGL = GetParam() == EApi::OpenGL;
    const struct {
        const char* pchName;
        Source_t source;
        vr::VRTextureBounds_t bounds = k_part;
    } cases[] = {
        {"whole", {}, vr::k_fullTextureBounds},
        {"part", {}},
        {"between pixels", {.unWidth = 37, .unHeight = 21}},
        {"flipped", {}, {0.75f, 0.8f, 0.25f, 0.1f}},
        {"plain", {.eFormat = EFormat::R8G8B8A8_UNorm}},
        {"other order", {.eFormat = bGL ? EFormat::B8G8R8X8_UNorm : EFormat::B8G8R8A8_UNorm}},
        {"array", {.unLayers = 3}},
        {"depth", {.bDepth = true}},
        {"array with depth", {.unLayers = 2, .bDepth = true}},
        {"4x whole", {.unSamples = 4}, vr::k_fullTextureBounds},
        {"4x part", {.unSamples = 4}},
        {"4x plain", {.unSamples = 4, .eFormat = EFormat::R8G8B8A8_UNorm}},
        {"4x array", {.unLayers = bGL ? 1u : 2u, .unSamples = 4}},
        {"4x with depth", {.unSamples = 4, .bDepth = true}},
    };
    // The eye value grows with each case, so that no case meets the textures of an earlier one.
    for (int32_t nEye = 2; const auto& [pchName, source, bounds] : cases) {
        SCOPED_TRACE(pchName);
        Submission_t submission = Draw(GetParam(), source);
        // The last layer is submitted, so for three layers the picture must come from layer 2 and
        // not from the first.
        const uint32_t unLayer = source.unLayers - 1;
        ASSERT_EQ(Prepare(submission, {.unArrayIndex = unLayer, .nEye = nEye++}, bounds), Done);
        EXPECT_TRUE(Arrives(submission, unLayer));
    }
}

TEST_P(EachApi, SetsAreUsedInTurnAndFollowTheSize) {
    Submission_t first = Draw(GetParam());
    // There are three textures to a set, so index 4 stands for 4 % 3 = 1.
    ASSERT_EQ(Prepare(first, {.unSetIndex = 4}), Done);
    EXPECT_TRUE(first.bCreated);
    EXPECT_EQ(first.record.unIndex, 1u);
    EXPECT_EQ(first.record.unProcessId, os::GetCurrentProcessId());

    // Another texture of the same shape makes nothing.
    Submission_t second = Draw(GetParam());
    ASSERT_EQ(Prepare(second, {.unSetIndex = 2}), Done);
    EXPECT_FALSE(second.bCreated);
    EXPECT_EQ(second.GetColorHandle(), first.record.rulColor[2]);
    EXPECT_TRUE(Arrives(second));

    // A width of 80 needs a larger texture, while 24 fits into the one there is. OpenGL gets a new
    // texture in both cases.
    for (const auto& [unWidth, bMustGrow] : {std::pair{80u, true}, {24u, false}}) {
        Submission_t resized = Draw(GetParam(), {.unWidth = unWidth});
        ASSERT_EQ(Prepare(resized, {.unSetIndex = 2}), Done);
        EXPECT_EQ(resized.bCreated, bMustGrow || GetParam() == EApi::OpenGL);
        // Just the texture whose turn it is gets replaced, so the handle at index 1 is still the
        // first one.
        EXPECT_EQ(resized.record.rulColor[1], first.record.rulColor[1]);
        EXPECT_TRUE(Arrives(resized));

        // A single texture is always of the very size.
        ASSERT_EQ(Prepare(resized, {.unSetIndex = 2, .nEye = -2}), Done);
        // Both terms are unsigned, so a sum of 0 means that the index and the second handle are
        // both 0.
        EXPECT_EQ(resized.record.unIndex + resized.record.rulColor[1], 0u);
        EXPECT_EQ(Receive(resized.GetColorHandle())->GetDesc().unWidth, unWidth);
    }

    m_manager.ReleaseAll();
    EXPECT_EQ(m_manager.GetSyncTextureHandle(), 0u);
    // After everything has been released, the same picture needs new textures and a new sync
    // texture.
    ASSERT_EQ(Prepare(first), Done);
    EXPECT_TRUE(first.bCreated && Arrives(first));
}

TEST_P(EachApi, WhatCannotBeSharedIsRefused) {
    Submission_t narrow = Draw(GetParam(), {.eFormat = EFormat::R8_UNorm});
    EXPECT_EQ(Prepare(narrow), Unsupported);

    Submission_t array = Draw(GetParam(), {.unLayers = 2});
    // Two layers have the indices 0 and 1, so 2 is the first that does not exist.
    EXPECT_EQ(Prepare(array, {.unArrayIndex = 2}), Unsupported);
    EXPECT_EQ(array.GetColorHandle(), 0u);

    Submission_t good = Draw(GetParam());
    EXPECT_EQ(Prepare(good, {.bVulkanOnly = true}),
              GetParam() == EApi::Vulkan ? Done : Unsupported);
    if (GetParam() != EApi::OpenGL) {
        // These bounds lie wholly outside the texture, whose coordinates end at 1. OpenGL is left
        // out of this check and of the one for the colour space.
        EXPECT_EQ(Prepare(good, {}, {2, 0, 3, 1}), Unsupported);
        good.texture.eColorSpace = vr::ColorSpace_Linear;
        EXPECT_EQ(Prepare(good), Unsupported);
        // Restored, so that the refusal below can come from the adapter alone.
        good.texture.eColorSpace = vr::ColorSpace_Gamma;
    }

    m_manager.ReleaseAll();
    m_manager.Init(*vr::VRSystem(), 1234, nullptr);
    // The adapter is compared before anything is made, so there is no sync texture afterwards.
    EXPECT_EQ(Prepare(good), WrongAdapter);
    EXPECT_EQ(m_manager.GetSyncTextureHandle(), 0u);
}

TEST_P(EachApi, ADriversTexturesAreFilledAndGivenBack) {
    CArrayDriver driver(*m_pCompositor);
    m_manager.Init(*vr::VRSystem(), m_pDevice->GetAdapter().ulLuid, &driver);

    Submission_t right = Draw(GetParam(), {.bDepth = true});
    ASSERT_EQ(Prepare(right, {.unSetIndex = 1, .nEye = 1}, k_part), Done);
    // One set for colour and one for depth.
    EXPECT_EQ(driver.sets.size(), 2u);
    // The right eye's picture must be in slice 1 of the driver's array.
    EXPECT_TRUE(Arrives(right, 0, 1));

    Submission_t left = Draw(GetParam()), larger = Draw(GetParam(), {.unWidth = 64});
    Prepare(left);
    ASSERT_EQ(Prepare(larger), Done);
    EXPECT_TRUE(Arrives(larger));
    // The larger picture's set replaces the smaller one's, which goes back to the driver. With the
    // two sets of the right eye that makes three, and a set that was not given back would make
    // four.
    EXPECT_EQ(driver.sets.size(), 3u);
    Prepare(left, {.nEye = -1});

    // A new generation gives back the driver's sets. The texture for eye -1 is not the driver's
    // and stays, as the next Prepare shows by creating nothing.
    m_manager.CheckDriverDirectGeneration(1);
    EXPECT_TRUE(driver.sets.empty());
    Prepare(left, {.nEye = -1});
    EXPECT_FALSE(left.bCreated);

    // The driver has to have sets again, or losing the connection would have nothing to give back.
    // Unlike a new generation, the loss also takes the texture for eye -1.
    Prepare(right, {.nEye = 1});
    m_manager.OnServerConnectionLost();
    Prepare(left, {.nEye = -1});
    EXPECT_TRUE(left.bCreated && driver.sets.empty());
}

TEST_F(SharedTextures, AnArraysSliceFollowsTheEyeOrTheArrayData) {
    for (const EApi eApi : {EApi::D3D11, EApi::OpenGL}) {
        Submission_t array = Draw(eApi, {.unLayers = 2});
        for (const int32_t nEye : {0, 1}) {
            Prepare(array, {.nEye = nEye});
            EXPECT_TRUE(Arrives(array, nEye));
        }
    }
    Submission_t array = Draw(EApi::Vulkan, {.unLayers = 3});
    // Set after the drawing, because the last image is then the one just made. Its array index
    // must win over the eye, which would choose another slice.
    m_images.back().data.unArrayIndex = 2;
    Prepare(array);
    EXPECT_TRUE(Arrives(array, 2));
}

TEST_F(SharedTextures, LargePicturesAreShrunkWhereTheHeadsetAllows) {
    AllowFiltering(20, 20);
    const struct {
        const char* pchName;
        Source_t source;
        vr::VRTextureBounds_t bounds;
        bool bShrunk = true;
    } cases[] = {
        {"whole", {}, vr::k_fullTextureBounds},
        {"plain slice", {.unLayers = 2, .eFormat = EFormat::R8G8B8A8_UNorm}, k_part},
        {"4x whole", {.unSamples = 4}, vr::k_fullTextureBounds},
        {"4x part", {.unSamples = 4}, k_part},
        {"4x plain part", {.unSamples = 4, .eFormat = EFormat::R8G8B8A8_UNorm}, k_part},
        {"4x slice", {.unLayers = 2, .unSamples = 4}, k_part},
        {"4x small", {.unSamples = 4}, {0.5f, 0.5f, 0.75f, 0.75f}, false},
        {"4x plain small",
         {.unSamples = 4, .eFormat = EFormat::R8G8B8A8_UNorm},
         {0.5f, 0.5f, 0.75f, 0.75f},
         false},
        {"depth", {.bDepth = true}, vr::k_fullTextureBounds, false},
    };
    for (int32_t nEye = 2; const auto& [pchName, source, bounds, bShrunk] : cases) {
        SCOPED_TRACE(pchName);
        Submission_t submission = Draw(EApi::D3D11, source);
        const uint32_t unLayer = source.unLayers - 1;
        ASSERT_EQ(Prepare(submission, {.unArrayIndex = unLayer, .nEye = nEye++}, bounds), Done);
        // A shrunk picture is filtered and may differ more from its source than a plain copy.
        EXPECT_TRUE(Arrives(submission, unLayer, 0, bShrunk ? 6 : 1));
        const uint32_t unWidth = Receive(submission.GetColorHandle())->GetDesc().unWidth;
        // The used part must end at pixel 20, the size allowed above: in a texture 64 wide, for
        // instance, uMax would be 0.3125. Where no shrinking is expected, it must not end there.
        EXPECT_EQ(std::abs(submission.bounds.uMax * unWidth - 20) < 0.01f, bShrunk);
    }

    vr::VRSettings()->SetBool("lumetra", "allowSupersampleFiltering", false);
    Submission_t submission = Draw(EApi::D3D11);
    Prepare(submission);
    EXPECT_EQ(submission.bounds, vr::k_fullTextureBounds);
}

TEST_F(SharedTextures, OpenGLIsLeftAsItWasAndMayChangeContexts) {
    // The name 1 belongs to no texture. It is submitted first without a context and then, in each
    // new context, before anything is drawn that could take that name.
    Submission_t early{.texture = {{reinterpret_cast<void*>(1), vr::TextureType_OpenGL}}};
    EXPECT_EQ(Prepare(early), Unsupported);
    EXPECT_TRUE(m_log.Contains("No OpenGL context current"));

    for (int nContext = 0; nContext < 2; ++nContext) {
        MakeGLContext();
        EXPECT_EQ(Prepare(early), Unsupported) << "a name that is no texture";
        Submission_t submission = Draw(EApi::OpenGL, {.eFormat = EFormat::R8G8B8A8_UNorm});
        GLuint unFramebuffer = 0, unTexture = 0;
        glGenFramebuffers(1, &unFramebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, unFramebuffer);
        glGenTextures(1, &unTexture);
        glBindTexture(GL_TEXTURE_2D, unTexture);
        // Left on, sRGB conversion could change the values and the scissor cut the copy down to
        // one pixel. The manager has to work around both and put the state back.
        glEnable(GL_FRAMEBUFFER_SRGB);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);

        ASSERT_EQ(Prepare(submission), Done);
        EXPECT_TRUE(submission.bCreated && Arrives(submission));
        EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
        // Binding to GL_FRAMEBUFFER sets the read and the draw binding, so both must have come
        // back.
        for (const auto& [eBinding, unName] :
             {std::pair{GL_READ_FRAMEBUFFER_BINDING, unFramebuffer},
              {GL_DRAW_FRAMEBUFFER_BINDING, unFramebuffer},
              {GL_TEXTURE_BINDING_2D, unTexture}}) {
            GLint nBound = 0;
            glGetIntegerv(eBinding, &nBound);
            EXPECT_EQ(GLuint(nBound), unName);
        }
    }

    // The sets of the first context must not take this one's names with them.
    MakeGLContext();
    GLuint runNames[8];
    // A new context counts its names afresh, so these can equal names the manager still remembers
    // from an earlier context. glCreateTextures makes real objects at once, whereas names from
    // glGenTextures would not satisfy glIsTexture until they are bound.
    glCreateTextures(GL_TEXTURE_2D, std::size(runNames), runNames);
    m_manager.ReleaseAll();
    EXPECT_TRUE(std::ranges::all_of(runNames, glIsTexture));
}

// Both rounds share one context, so the second shows that releasing everything leaves nothing
// behind that would be taken for a usable texture.
TEST_F(SharedTextures, OpenGLSubmitsArriveAgainAfterEverythingWasLetGo) {
    MakeGLContext();
    for (int nRound = 0; nRound < 2; ++nRound) {
        Submission_t submission = Draw(EApi::OpenGL, {.eFormat = EFormat::R8G8B8A8_UNorm});
        ASSERT_EQ(Prepare(submission), Done) << nRound;
        EXPECT_TRUE(submission.bCreated && Arrives(submission)) << nRound;
        m_manager.ReleaseAll();
    }
}

TEST_F(SharedTextures, OpenXRCountsOpenGLRowsFromTheBottom) {
    Become(vr::VRApplication_OpenXRInstance);
    // Initialised again after the change of application type, since the fixture's manager was set
    // up before it.
    m_manager.Init(*vr::VRSystem(), m_pDevice->GetAdapter().ulLuid, nullptr);
    Submission_t submission = Draw(EApi::OpenGL);
    Prepare(submission, {}, k_part);
    // Top and bottom change places: 0.1 to 0.8 becomes 0.8 to 0.1.
    EXPECT_EQ(submission.bounds, (vr::VRTextureBounds_t{0.25f, 0.8f, 0.75f, 0.1f}));
}

TEST_F(SharedTextures, AnIdleSetIsLetGo) {
    Submission_t idle = Draw(EApi::Vulkan), busy = Draw(EApi::Vulkan);
    Prepare(idle, {.nEye = -1});
    // After 150 submissions of the other picture the idle texture can still be opened, and after
    // 205 it cannot. The busy one is never made anew meanwhile.
    for (int i = 0; i < 150; ++i)
        Prepare(busy);
    EXPECT_TRUE(Receive(idle.GetColorHandle()));
    for (int i = 0; i < 55; ++i) {
        Prepare(busy);
        ASSERT_FALSE(busy.bCreated);
    }
    EXPECT_FALSE(Receive(idle.GetColorHandle()));
    // Opening the handle of a released texture is meant to fail, so the errors it leaves are taken
    // out of the log.
    m_gpuLog.TakeErrors();
}

TEST_F(SharedTextures, SharedSetsPassThroughAndOtherHandlesGetNothing) {
    vr::SharedTextureSet_t set{{7, 8, 9}, {1, 2, 3}, 5};
    Submission_t submission{.texture = {{&set, vr::TextureType_SharedTextureSet}}};
    EXPECT_EQ(Prepare(submission), Done);
    // Index 5 stands for 5 % 3 = 2, which is the third handle.
    EXPECT_EQ(submission.GetColorHandle(), 9u);

    submission.texture.eType = vr::TextureType_DXGISharedHandle;
    EXPECT_EQ(Prepare(submission), Unsupported);
    // These count as done, unlike the refused handle above, but leave no colour handle behind: a
    // pointer to a device instead of a texture, a null pointer, and a type given as a bare number.
    for (const vr::Texture_t texture : {vr::Texture_t{m_pDevice.Get(), vr::TextureType_DirectX},
                                        {nullptr, vr::TextureType_Vulkan},
                                        {&set, vr::ETextureType(3)}}) {
        submission.texture = {texture};
        EXPECT_EQ(Prepare(submission), Done);
        EXPECT_EQ(submission.GetColorHandle(), 0u);
    }
}

} // namespace
