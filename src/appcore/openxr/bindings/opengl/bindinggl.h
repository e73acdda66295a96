#pragma once

#include "appcore/openxr/bindings/opengl/sharedglxcontext.h"
#include "appcore/openxr/bindings/tandrilbinding.h"

#include <GL/gl.h>
#include <GL/glext.h>

#define QXR_GL_FUNCTIONS(X)                                                                        \
    X(glBindTexture, decltype(&::glBindTexture))                                                   \
    X(glDeleteTextures, decltype(&::glDeleteTextures))                                             \
    X(glFlush, decltype(&::glFlush))                                                               \
    X(glGenTextures, decltype(&::glGenTextures))                                                   \
    X(glGetError, decltype(&::glGetError))                                                         \
    X(glTexImage2D, decltype(&::glTexImage2D))                                                     \
    X(glTexParameteri, decltype(&::glTexParameteri))                                               \
    X(glTexStorage3D, PFNGLTEXSTORAGE3DPROC)                                                       \
    X(glFenceSync, PFNGLFENCESYNCPROC)                                                             \
    X(glWaitSync, PFNGLWAITSYNCPROC)                                                               \
    X(glDeleteSync, PFNGLDELETESYNCPROC)                                                           \
    X(glDebugMessageInsert, PFNGLDEBUGMESSAGEINSERTPROC)

/// An OpenGL session of the Tandril back-end. Its textures are made and submitted in a context of
/// its own, which is current only under the binding's lock.
class CQxrGraphicsBindingGLTandril final : public IXrBindingTandril {
public:
    ~CQxrGraphicsBindingGLTandril() override;

    XrResult Init(const XrBaseInStructure& graphicsBinding) override;
    std::span<const int64_t> GetSwapchainFormats() const override;
    std::unique_ptr<CQxrSwapchainBase> CreateSwapchain(CQxrSession& session,
                                                       const XrSwapchainCreateInfo& info) override;
    XrResult OnBeginFrame() override;
    XrResult PreEndFrame() override;
    XrResult PostEndFrame() override;
    vr::Texture_t GetBlankTexture() override;

    // These two take the binding's lock. The names of a failed creation are still to be deleted.
    XrResult CreateTextures(const XrSwapchainCreateInfo& info, std::span<GLuint> names);
    void DeleteTextures(std::span<const GLuint> names);

    /// Under the binding's lock: the next frame is submitted after what the application has drawn.
    void FenceApplicationWork();

private:
    XrResult CreateTexture(GLenum eFormat, GLsizei nWidth, GLsizei nHeight, GLsizei nArraySize,
                           const void* pPixels, GLuint& unName);
    /// With the context current. Without the query, the answer is yes.
    bool CanServe(const XrSwapchainCreateInfo& info) const;

    CSharedGlxContext m_context;
#define QXR_DECLARE_FUNCTION(name, Prototype) Prototype name = nullptr;
    QXR_GL_FUNCTIONS(QXR_DECLARE_FUNCTION)
#undef QXR_DECLARE_FUNCTION
    /// Only from OpenGL 4.3 on.
    PFNGLGETINTERNALFORMATIVPROC glGetInternalformativ = nullptr;
    bool m_bFrameEndMarkers = false;
    GLsync m_applicationFence = nullptr;
    GLuint m_unBlankTexture = 0;
};
