#include "sharedtextures.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/passes/msaaresolverenderer.h"

#define EGL_NO_X11
#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <cmath>

using namespace support;
using gpu::EFormat;

namespace {

template <class TValue>
auto Tabulate(const Source_t& source, bool bBottomUp, TValue getValue) {
    std::vector<decltype(getValue(0, 0))> values;
    for (uint32_t y = 0; y < source.unHeight; ++y) {
        for (uint32_t x = 0; x < source.unWidth; ++x)
            values.push_back(getValue(x, bBottomUp ? source.unHeight - 1 - y : y));
    }
    return values;
}

Pixels GetPixels(const Source_t& source, uint32_t unLayer, bool bBottomUp = false) {
    return Tabulate(source, bBottomUp, [&](uint32_t x, uint32_t y) {
        Rgba_t color = Source_t::GetColor(x, y, unLayer);
        if (source.eFormat == EFormat::B8G8R8A8_UNorm)
            std::swap(color.r, color.b);
        return color;
    });
}

void* ToHandle(GLuint unName) {
    return reinterpret_cast<void*>(uintptr_t{unName});
}

/// A render buffer with four samples and the texture's picture.
GLuint Multisample(GLuint unTexture, GLenum eFormat, GLsizei nWidth, GLsizei nHeight) {
    GLuint unBuffer = 0, runFramebuffers[2];
    glCreateRenderbuffers(1, &unBuffer);
    glNamedRenderbufferStorageMultisample(unBuffer, 4, eFormat, nWidth, nHeight);
    glCreateFramebuffers(2, runFramebuffers);
    const bool bDepth = eFormat == GL_DEPTH_COMPONENT32F;
    const GLenum eAttachment = bDepth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
    glNamedFramebufferTexture(runFramebuffers[0], eAttachment, unTexture, 0);
    glNamedFramebufferRenderbuffer(runFramebuffers[1], eAttachment, GL_RENDERBUFFER, unBuffer);
    glBlitNamedFramebuffer(runFramebuffers[0], runFramebuffers[1], 0, 0, nWidth, nHeight, 0, 0,
                           nWidth, nHeight, bDepth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    return unBuffer;
}

} // namespace

Rgba_t Source_t::GetColor(uint32_t x, uint32_t y, uint32_t unLayer) {
    return {uint8_t(3 * x), uint8_t(3 * y), uint8_t(40 + 80 * unLayer), 255};
}

void SharedTextures::SetUp() {
    SetSetting("lumetra", "startCompositorFromAppLaunch", false);
    SetSetting("lumetra", "startDashboardFromAppLaunch", false);
    RunningSystem::SetUp();
    Become(vr::VRApplication_Background);
    m_manager.Init(*vr::VRSystem(), m_pDevice->GetAdapter().ulLuid, nullptr);
}

SharedTextures::~SharedTextures() {
    m_manager.ReleaseAll();
    ClearInterfaceContext();
    vr::VR_ShutdownInternal();
    if (const EGLDisplay display = eglGetCurrentDisplay()) {
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglTerminate(display);
    }
}

void SharedTextures::Become(vr::EVRApplicationType eType) {
    vr::VR_ShutdownInternal();
    ASSERT_EQ(vr::VR_Init(eType), vr::VRInitError_None);
    InitInterfaceContext(
        [](const char* pchVersion) {
            const bool bWanted =
                std::ranges::any_of(std::array{"IVRSettings_", "IVRResources_", "IVRProperties_",
                                               "IAppCoreInternal_", "ISceneMixerSystemInternal_"},
                                    [&](const char* pchName) {
                                        return std::string_view(pchVersion).starts_with(pchName);
                                    });
            return bWanted ? vr::VR_GetGenericInterface(pchVersion, nullptr) : nullptr;
        },
        false);
}

void SharedTextures::AllowFiltering(int32_t nMaxWidth, int32_t nMaxHeight) {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const auto ulHeadset = properties.TrackedDeviceToPropertyContainer(0);
    properties.Set(ulHeadset, vr::Prop_Hmd_AllowsSupersampleFiltering_Bool, true);
    properties.Set(ulHeadset, vr::Prop_Hmd_MaxTextureWidth_Int32, nMaxWidth);
    properties.Set(ulHeadset, vr::Prop_Hmd_MaxTextureHeight_Int32, nMaxHeight);
}

void SharedTextures::MakeGLContext() {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, {}, nullptr);
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API));
    if (const EGLContext old = eglGetCurrentContext()) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, old);
    }
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, {}, nullptr);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
}

const CVulkanApplication& SharedTextures::Vulkan() {
    return m_vulkan ? *m_vulkan : m_vulkan.emplace();
}

gpu::CRef<gpu::ITexture> SharedTextures::DrawColor(const Source_t& source) {
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    const auto create = [&](uint32_t unLayers, uint32_t unSamples) {
        return m_pDevice->CreateTexture(
            {.unWidth = source.unWidth,
             .unHeight = source.unHeight,
             .unArraySize = unLayers,
             .eFormat = source.eFormat,
             .unSampleCount = unSamples,
             .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget,
             .unMiscFlags = gpu::Misc_Shared});
    };
    const auto pTexture = create(source.unLayers, source.unSamples);
    for (uint32_t unLayer = 0; unLayer < source.unLayers; ++unLayer) {
        auto pLayer = create(1, 1);
        if (gpu::GetFormatInfo(source.eFormat)->unBlockBytes == sizeof(Rgba_t))
            context.UpdateTexture(*pLayer, 0, nullptr, GetPixels(source, unLayer).data(), 0);

        // Only a draw can fill samples.
        if (source.unSamples > 1) {
            CD3D11VRRenderer renderer;
            CMsaaResolveRenderer copy;
            const auto pSampled = create(1, source.unSamples);
            const TextureSize_t size{source.unWidth, source.unHeight};
            EXPECT_TRUE(renderer.Init(*m_pDevice, context, nullptr, vr_internal::VRResources()) &&
                        copy.Init(renderer) &&
                        copy.Draw(nullptr, size, size, pLayer.Get(), pSampled.Get(), 1));
            pLayer = pSampled;
        }
        context.CopyTextureRegion(*pTexture, unLayer, 0, 0, *pLayer, 0, nullptr);
    }
    return pTexture;
}

gpu::CRef<gpu::ITexture> SharedTextures::DrawDepth(const Source_t& source) {
    gpu::IContext& context = m_pDevice->GetImmediateContext();
    const auto pTexture = m_pDevice->CreateTexture({.unWidth = source.unWidth,
                                                    .unHeight = source.unHeight,
                                                    .unArraySize = source.unLayers,
                                                    .eFormat = EFormat::D32_Float,
                                                    .unSampleCount = source.unSamples,
                                                    .unBindFlags = gpu::Bind_DepthStencil,
                                                    .unMiscFlags = gpu::Misc_Shared});
    if (source.unSamples > 1)
        context.ClearDepthStencil(*m_pDevice->CreateDepthStencilView(*pTexture),
                                  Source_t::GetDepth(0, 0), 0);
    else
        context.UpdateTexture(*pTexture, source.unLayers - 1, nullptr,
                              Tabulate(source, false, Source_t::GetDepth).data(), 0);
    return pTexture;
}

void* SharedTextures::HandIn(EApi eApi, gpu::CRef<gpu::ITexture> pTexture) {
    m_textures.push_back(pTexture);
    if (eApi == EApi::Vulkan)
        return &m_images.emplace_back(Vulkan(), *pTexture).data;
    if (eApi == EApi::D3D12)
        return &m_d3d12Records.emplace_back(pTexture.Get());
    return pTexture.Get();
}

void SharedTextures::DrawInOpenGL(Submission_t& submission) {
    if (!eglGetCurrentContext())
        MakeGLContext();
    const Source_t& source = submission.source;
    const GLsizei nWidth = source.unWidth, nHeight = source.unHeight;
    const auto create = [&](GLenum eInternal, GLenum eLayout, GLenum eType, auto getLayer) {
        GLuint unName = 0;
        glCreateTextures(source.unLayers > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D, 1, &unName);
        if (source.unLayers > 1) {
            glTextureStorage3D(unName, 1, eInternal, nWidth, nHeight, source.unLayers);
            for (uint32_t unLayer = 0; unLayer < source.unLayers; ++unLayer)
                glTextureSubImage3D(unName, 0, 0, 0, unLayer, nWidth, nHeight, 1, eLayout, eType,
                                    getLayer(unLayer).data());
        } else {
            glTextureStorage2D(unName, 1, eInternal, nWidth, nHeight);
            glTextureSubImage2D(unName, 0, 0, 0, nWidth, nHeight, eLayout, eType,
                                getLayer(0).data());
        }
        return ToHandle(source.unSamples > 1 ? Multisample(unName, eInternal, nWidth, nHeight)
                                             : unName);
    };

    const GLenum eInternal = source.eFormat == EFormat::R8G8B8A8_UNorm_sRGB ? GL_SRGB8_ALPHA8
                             : source.eFormat == EFormat::R8G8B8A8_UNorm    ? GL_RGBA8
                             : source.eFormat == EFormat::B8G8R8X8_UNorm    ? GL_RGB8
                                                                            : GL_R8;
    submission.texture.pHandle =
        create(eInternal, GL_RGBA, GL_UNSIGNED_BYTE,
               [&](uint32_t unLayer) { return GetPixels(source, unLayer, true); });
    if (source.bDepth)
        submission.texture.depth.pHandle =
            create(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT,
                   [&](uint32_t) { return Tabulate(source, true, Source_t::GetDepth); });
    if (source.unSamples > 1)
        submission.eFlags = submission.eFlags | vr::Submit_GlRenderBuffer;
    if (source.unLayers > 1)
        submission.eFlags = submission.eFlags | vr::Submit_GlArrayTexture;
}

Submission_t SharedTextures::Draw(EApi eApi, const Source_t& source) {
    constexpr vr::ETextureType k_types[] = {vr::TextureType_DirectX, vr::TextureType_DirectX12,
                                            vr::TextureType_Vulkan, vr::TextureType_OpenGL};
    Submission_t submission{source};
    submission.texture.eType = k_types[int(eApi)];
    submission.eFlags = source.bDepth ? vr::Submit_TextureWithDepth : vr::Submit_Default;
    if (eApi == EApi::OpenGL) {
        DrawInOpenGL(submission);
        return submission;
    }
    submission.texture.pHandle = HandIn(eApi, DrawColor(source));
    if (source.bDepth)
        submission.texture.depth.pHandle = HandIn(eApi, DrawDepth(source));
    if (eApi == EApi::Vulkan && source.unLayers > 1)
        submission.eFlags = submission.eFlags | vr::Submit_VulkanTextureWithArrayData;
    return submission;
}

EPrepareResult SharedTextures::Prepare(Submission_t& submission, SharedTextureParams params,
                                       const vr::VRTextureBounds_t& bounds) {
    submission.givenBounds = submission.bounds = bounds;
    params.pTexture = &submission.texture;
    params.pBounds = &submission.bounds;
    params.eFlags = submission.eFlags;
    params.bBothEyes = true;
    params.pbCreated = &submission.bCreated;
    m_manager.AcquireSync();
    return m_manager.PrepareSharedTexture(params, &submission.record);
}

gpu::CRef<gpu::ITexture> SharedTextures::Receive(vr::SharedTextureHandle_t ulTexture) {
    m_manager.ReleaseSync();
    if (const auto ulSync = m_manager.GetSyncTextureHandle()) {
        const auto pSync = m_pCompositor->OpenSharedTexture(ulSync);
        EXPECT_EQ(pSync->GetKeyedMutex()->AcquireSync(0, k_patience), gpu::EResult::Ok);
        pSync->GetKeyedMutex()->ReleaseSync(0);
    }
    return m_pCompositor->OpenSharedTexture(ulTexture);
}

testing::AssertionResult SharedTextures::Arrives(const Submission_t& submission, uint32_t unLayer,
                                                 uint32_t unTargetSlice, int nTolerance) {
    const auto pColor = Receive(submission.GetColorHandle());
    if (!pColor)
        return testing::AssertionFailure() << "no texture";
    const Picture_t picture = ReadPicture(*pColor, unTargetSlice);
    const Source_t& source = submission.source;

    std::vector<uint8_t> depth;
    if (source.bDepth) {
        const auto pDepth = Receive(submission.record.rulDepth[submission.record.unIndex]);
        if (!pDepth)
            return testing::AssertionFailure() << "no depth";
        if (source.unSamples == 1)
            depth = ReadBytes(*pDepth, unTargetSlice);
    }

    const auto locate = [](const vr::VRTextureBounds_t& bounds, float s, float t, uint32_t unWidth,
                           uint32_t unHeight) {
        return std::pair(uint32_t(std::lerp(bounds.uMin, bounds.uMax, s) * unWidth),
                         uint32_t(std::lerp(bounds.vMin, bounds.vMax, t) * unHeight));
    };
    for (const float s : {0.003f, 0.413f, 0.997f}) {
        for (const float t : {0.003f, 0.613f, 0.997f}) {
            const auto [x0, y0] =
                locate(submission.givenBounds, s, t, source.unWidth, source.unHeight);
            const auto [x, y] = locate(submission.bounds, s, t, picture.unWidth, picture.unHeight);
            const Rgba_t expected = Source_t::GetColor(x0, y0, unLayer);
            Rgba_t seen = picture.At(x, y);
            seen.a = expected.a;
            if (!seen.IsNear(expected, nTolerance))
                return testing::AssertionFailure()
                       << seen << " in place of " << expected << " at " << s << ", " << t;
            if (!depth.empty() &&
                reinterpret_cast<const float*>(depth.data())[y * picture.unWidth + x] !=
                    Source_t::GetDepth(x0, y0))
                return testing::AssertionFailure() << "wrong depth at " << s << ", " << t;
        }
    }
    return testing::AssertionSuccess();
}
