/*
 * Serves OpenGL sessions from a context of the runtime's own, beside the application's. Textures
 * are created and deleted by switching to that context and back under the binding's lock. When an
 * image is released, a fence is placed in the application's commands; PreEndFrame then switches
 * context and makes the GPU wait for it, and PostEndFrame flushes and switches back. Each
 * successful MakeCurrent has to be paired with a RestoreContext, or the application would go on in
 * the wrong context.
 */
#include "appcore/openxr/bindings/opengl/bindinggl.h"

#include "appcore/openxr/core/arguments.h"
#include "outside/openxrplatform.h"
#include "vrcommon/vrrenderer/framemarker.h"

#include <utility>

// Returns from the enclosing function on an error, so it fits only functions that return XrResult
// and have nothing to undo at that point. The do-while makes it a single statement, which the
// unbraced if and else in CreateTexture need.
#define QXR_GL_CHECK(call)                                                                         \
    do {                                                                                           \
        call;                                                                                      \
        if (const GLenum eError = glGetError())                                                    \
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,                                             \
                             "QXR_GL_CHECK: error:0x%x at %s:%i -> %s\n", eError, __FILE__,        \
                             __LINE__, #call);                                                     \
    } while (false)

namespace {

constexpr int64_t k_formats[] = {GL_RGBA16,
                                 GL_RGBA16F,
                                 GL_RGB16F,
                                 GL_SRGB8,
                                 GL_SRGB8_ALPHA8,
                                 GL_DEPTH_COMPONENT16,
                                 GL_DEPTH_COMPONENT24,
                                 GL_DEPTH_COMPONENT32F};

// Must cover the depth formats in the list above, because CreateTexture picks the pixel format by
// it.
bool IsDepthFormat(GLenum eFormat) {
    return eFormat == GL_DEPTH_COMPONENT16 || eFormat == GL_DEPTH_COMPONENT24 ||
           eFormat == GL_DEPTH_COMPONENT32F;
}

void* ToHandle(GLuint unName) {
    // An OpenGL texture is a number, not an object in memory: name 7 becomes the pointer value 7,
    // which must not be dereferenced.
    return reinterpret_cast<void*>(uintptr_t{unName});
}

class CQxrSwapchainGLTandril final : public CQxrSwapchainTandril {
public:
    CQxrSwapchainGLTandril(CQxrSession& session, const XrSwapchainCreateInfo& info,
                           CQxrGraphicsBindingGLTandril& binding)
        : CQxrSwapchainTandril(session, info), m_binding(binding), m_names(GetImageCount()) {}
    // Names start as 0, which glDeleteTextures ignores, so this also cleans up after an Init that
    // failed halfway. It uses the binding, which must still be alive.
    ~CQxrSwapchainGLTandril() override { m_binding.DeleteTextures(m_names); }

    XrResult Init(const XrSwapchainCreateInfo& info) override {
        if (info.faceCount != 1)
            return QXR_ERROR(
                XR_ERROR_RUNTIME_FAILURE,
                "Failed to create opengl swapchain image: Unsupported number of faces: %d\n",
                info.faceCount);
        // Zero must be refused here: CreateTexture takes a size other than 1 for an array and
        // would ask for one without layers.
        if (info.arraySize == 0)
            return QXR_ERROR(
                XR_ERROR_RUNTIME_FAILURE,
                "Failed to create opengl swapchain image: array size must be at least 1\n");
        if (info.sampleCount > 1)
            return QXR_ERROR(
                XR_ERROR_RUNTIME_FAILURE,
                "Failed to create opengl swapchain image: sample count %d unsupported\n",
                info.sampleCount);
        return m_binding.CreateTextures(info, m_names);
    }

    XrResult EnumerateImages(uint32_t unCapacity, uint32_t* punCount,
                             XrSwapchainImageBaseHeader* pImages) override {
        return Enumerate(
            m_names, unCapacity, punCount, reinterpret_cast<XrSwapchainImageOpenGLKHR*>(pImages),
            [](XrSwapchainImageOpenGLKHR& element, GLuint unName) { element.image = unName; });
    }

    PresentableTexture_t GetPresentableTexture(const LayerImage_t& image) override {
        // The flag has to agree with the target chosen in CreateTexture: one layer is a plain 2D
        // texture, two or more are an array texture.
        return {ToHandle(m_names[image.unImageIndex]), vr::TextureType_OpenGL,
                GetInfo().arraySize > 1 ? vr::Submit_GlArrayTexture : vr::Submit_Default};
    }

private:
    XrResult OnRelease(uint32_t) override {
        // The index is not needed, because a fence covers all commands issued before it in its
        // context, whichever image they drew to.
        m_binding.FenceApplicationWork();
        return XR_SUCCESS;
    }

    CQxrGraphicsBindingGLTandril& m_binding;
    std::vector<GLuint> m_names;
};

} // namespace

CQxrGraphicsBindingGLTandril::~CQxrGraphicsBindingGLTandril() {
    if (m_unBlankTexture)
        DeleteTextures({&m_unBlankTexture, 1});
}

XrResult CQxrGraphicsBindingGLTandril::Init(const XrBaseInStructure& graphicsBinding) {
    // The new context is created only after the application's has been found. Switching to it and
    // back once makes a context that cannot be used fail the session here and not in its first
    // frame.
    if (!m_context.FindApplicationContext(graphicsBinding))
        return XR_ERROR_GRAPHICS_DEVICE_INVALID;
    if (!m_context.Create() || !m_context.MakeCurrent() || !m_context.RestoreContext())
        return XR_ERROR_RUNTIME_FAILURE;

// The name serves both as the member to fill and, as a string, as the function to look up.
#define QXR_LOAD_FUNCTION(name, Prototype)                                                         \
    if (!(name = reinterpret_cast<Prototype>(m_context.GetProcAddress(#name))))                    \
        return QXR_REFUSAL(XR_ERROR_FEATURE_UNSUPPORTED, "Failed to load %s!\n", #name);
    // The functions in this list are required, and a missing one ends Init. glGetInternalformativ
    // may be missing, in which case CanServe lets the request through.
    QXR_GL_FUNCTIONS(QXR_LOAD_FUNCTION)
    glGetInternalformativ = reinterpret_cast<PFNGLGETINTERNALFORMATIVPROC>(
        m_context.GetProcAddress("glGetInternalformativ"));
    m_bFrameEndMarkers = AreFrameEndMarkersEnabled();
    return XR_SUCCESS;
}

std::span<const int64_t> CQxrGraphicsBindingGLTandril::GetSwapchainFormats() const {
    return k_formats;
}

std::unique_ptr<CQxrSwapchainBase>
CQxrGraphicsBindingGLTandril::CreateSwapchain(CQxrSession& session,
                                              const XrSwapchainCreateInfo& info) {
    return std::make_unique<CQxrSwapchainGLTandril>(session, info, *this);
}

XrResult CQxrGraphicsBindingGLTandril::OnBeginFrame() {
    // The length is passed explicitly, so the terminating zero is left out of it.
    if (m_bFrameEndMarkers)
        glDebugMessageInsert(GL_DEBUG_SOURCE_THIRD_PARTY, GL_DEBUG_TYPE_MARKER, 0,
                             GL_DEBUG_SEVERITY_NOTIFICATION, std::size(k_pchFrameEndMarker) - 1,
                             k_pchFrameEndMarker);
    return XR_SUCCESS;
}

void CQxrGraphicsBindingGLTandril::FenceApplicationWork() {
    // Another context of the application's may not share its fences with ours.
    if (m_context.IsApplicationContextCurrent())
        glDeleteSync(
            std::exchange(m_applicationFence, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)));
    // The fence has to reach the GPU as well: a wait in another context on a fence that was never
    // flushed might not end.
    glFlush();
}

XrResult CQxrGraphicsBindingGLTandril::PreEndFrame() {
    if (!m_context.MakeCurrent())
        return XR_ERROR_RUNTIME_FAILURE;
    // Taking the fence out of the member ensures that it is waited for and deleted once. Without a
    // release since the last frame there is nothing to wait for.
    if (const GLsync fence = std::exchange(m_applicationFence, nullptr)) {
        // Makes the GPU wait, not this thread. The fence can be deleted at once, as OpenGL keeps
        // it until the wait is over.
        glWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
        glDeleteSync(fence);
    }
    return XR_SUCCESS;
}

XrResult CQxrGraphicsBindingGLTandril::PostEndFrame() {
    // Must come before the switch, while the runtime's context is still current, so that its own
    // commands are the ones sent off.
    glFlush();
    return m_context.RestoreContext() ? XR_SUCCESS : XR_ERROR_RUNTIME_FAILURE;
}

// Works in whichever context is current, so the caller switches first. If a step after
// glGenTextures fails, unName already holds a name, which the caller still has to delete.
XrResult CQxrGraphicsBindingGLTandril::CreateTexture(GLenum eFormat, GLsizei nWidth,
                                                     GLsizei nHeight, GLsizei nArraySize,
                                                     const void* pPixels, GLuint& unName) {
    const GLenum eTarget = nArraySize == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    const bool bDepth = IsDepthFormat(eFormat);
    glGetError(); // An earlier submission's.
    QXR_GL_CHECK(glGenTextures(1, &unName));
    QXR_GL_CHECK(glBindTexture(eTarget, unName));
    QXR_GL_CHECK(glTexParameteri(eTarget, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    // There is a single level. With OpenGL's default maximum level, a sampler that uses mipmaps
    // would find the texture incomplete.
    QXR_GL_CHECK(glTexParameteri(eTarget, GL_TEXTURE_MAX_LEVEL, 0));
    // OpenGL demands a depth pixel format for a depth texture even when no pixels are given. An
    // array only gets storage and ignores pPixels.
    if (nArraySize == 1)
        QXR_GL_CHECK(glTexImage2D(eTarget, 0, eFormat, nWidth, nHeight, 0,
                                  bDepth ? GL_DEPTH_COMPONENT : GL_RGBA,
                                  bDepth ? GL_FLOAT : GL_UNSIGNED_BYTE, pPixels));
    else
        QXR_GL_CHECK(glTexStorage3D(eTarget, 1, eFormat, nWidth, nHeight, nArraySize));
    QXR_GL_CHECK(glBindTexture(eTarget, 0));
    return XR_SUCCESS;
}

// Asks the driver whether the format suits the requested uses, and refuses only on a clear no.
// Needs a current context.
bool CQxrGraphicsBindingGLTandril::CanServe(const XrSwapchainCreateInfo& info) const {
    if (!glGetInternalformativ)
        return true;
    const GLenum eTarget = info.arraySize == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY;
    const auto Ask = [&](GLenum eQuestion) {
        // The preset value counts as a no if the driver leaves the answer untouched.
        GLint nAnswer = GL_NONE;
        glGetInternalformativ(eTarget, GLenum(info.format), eQuestion, 1, &nAnswer);
        return nAnswer;
    };
    // GL_NONE where the format cannot be used so, GL_FULL_SUPPORT or GL_CAVEAT_SUPPORT where it
    // can.
    const std::pair<XrSwapchainUsageFlags, GLenum> k_uses[] = {
        {XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, GL_FRAMEBUFFER_RENDERABLE},
        {XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, GL_FRAMEBUFFER_RENDERABLE},
        {XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT, GL_SHADER_IMAGE_LOAD},
        {XR_SWAPCHAIN_USAGE_UNORDERED_ACCESS_BIT, GL_SHADER_IMAGE_STORE},
        {XR_SWAPCHAIN_USAGE_SAMPLED_BIT, GL_FRAGMENT_TEXTURE},
    };
    // Clears an earlier error, which would otherwise be taken for a failed query below.
    glGetError();
    bool bServes = Ask(GL_INTERNALFORMAT_SUPPORTED) == GL_TRUE;
    // Only requested uses count. For colour attachment with sampling, the driver is asked about
    // rendering and fragment textures; GL_NONE to either makes the result false, while the image
    // load and store questions are skipped.
    for (const auto& [ulUse, eQuestion] : k_uses)
        bServes = bServes && (!(info.usageFlags & ulUse) || Ask(eQuestion) != GL_NONE);
    // An error means that the driver did not understand a question, so its answers prove nothing
    // and the creation itself has to decide.
    return glGetError() != GL_NO_ERROR || bServes;
}

XrResult CQxrGraphicsBindingGLTandril::CreateTextures(const XrSwapchainCreateInfo& info,
                                                      std::span<GLuint> names) {
    // The lock keeps xrEndFrame from switching contexts on another thread in the meantime.
    const std::lock_guard lock(GetLock());
    if (!m_context.MakeCurrent())
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to create opengl swapchain image: MakeCurrent failed\n");
    if (!CanServe(info)) {
        m_context.RestoreContext();
        return QXR_REFUSAL(
            XR_ERROR_FEATURE_UNSUPPORTED,
            "xrCreateSwapchain: OpenGL cannot serve format 0x%llx for usage 0x%llx\n",
            static_cast<unsigned long long>(info.format),
            static_cast<unsigned long long>(info.usageFlags));
    }
    // Counts the finished textures and stops at the first failure. If the second of three fails,
    // unMade is 1, which is also the index in the message. Names already made stay in the span for
    // the swapchain's destructor.
    uint32_t unMade = 0;
    while (unMade < names.size() &&
           XR_SUCCEEDED(CreateTexture(info.format, info.width, info.height, info.arraySize, nullptr,
                                      names[unMade])))
        ++unMade;
    // Comes before the result is examined, so that success and failure both give the application
    // its context back.
    m_context.RestoreContext();
    if (unMade < names.size())
        return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                         "Failed to create opengl swapchain image: failed to create %d\n", unMade);
    return XR_SUCCESS;
}

// Takes the lock and switches context itself, so it can be called from destructors while the
// application's context is current.
void CQxrGraphicsBindingGLTandril::DeleteTextures(std::span<const GLuint> names) {
    const std::lock_guard lock(GetLock());
    if (!m_context.MakeCurrent())
        return;
    glDeleteTextures(names.size(), names.data());
    m_context.RestoreContext();
}

vr::Texture_t CQxrGraphicsBindingGLTandril::GetBlankTexture() {
    // Does not switch context, so it has to be called while one is current that shares its
    // textures with the runtime's, as between PreEndFrame and PostEndFrame. Name 0 stands for not
    // yet made.
    if (!m_unBlankTexture)
        CreateTexture(GL_RGBA8, k_unBlankSize, k_unBlankSize, 1, k_blankPixels.data(),
                      m_unBlankTexture);
    return {ToHandle(m_unBlankTexture), vr::TextureType_OpenGL, vr::ColorSpace_Auto};
}
