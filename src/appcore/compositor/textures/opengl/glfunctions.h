#pragma once

#include "gpu/device.h"
#include "os/library.h"

#include <GL/gl.h>
#include <GL/glext.h>

/// The OpenGL functions in use, as X(name, prototype).
#define VR_GL_CORE(X, name) X(name, decltype(&::name))
#define VR_GL_FUNCTIONS(X)                                                                         \
    VR_GL_CORE(X, glBindTexture)                                                                   \
    VR_GL_CORE(X, glDeleteTextures)                                                                \
    VR_GL_CORE(X, glDisable)                                                                       \
    VR_GL_CORE(X, glEnable)                                                                        \
    VR_GL_CORE(X, glFinish)                                                                        \
    VR_GL_CORE(X, glGenTextures)                                                                   \
    VR_GL_CORE(X, glGetIntegerv)                                                                   \
    VR_GL_CORE(X, glGetTexLevelParameteriv)                                                        \
    VR_GL_CORE(X, glGetTexParameteriv)                                                             \
    VR_GL_CORE(X, glIsEnabled)                                                                     \
    VR_GL_CORE(X, glIsTexture)                                                                     \
    VR_GL_CORE(X, glTexParameteri)                                                                 \
    X(glGetStringi, PFNGLGETSTRINGIPROC)                                                           \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                                 \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                 \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                           \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                                 \
    X(glIsRenderbuffer, PFNGLISRENDERBUFFERPROC)                                                   \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                               \
    X(glGetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC)                           \
    X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                                       \
    X(glFramebufferTextureLayer, PFNGLFRAMEBUFFERTEXTURELAYERPROC)                                 \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                                 \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                                   \
    X(glGetUnsignedBytei_vEXT, PFNGLGETUNSIGNEDBYTEI_VEXTPROC)                                     \
    X(glCreateMemoryObjectsEXT, PFNGLCREATEMEMORYOBJECTSEXTPROC)                                   \
    X(glDeleteMemoryObjectsEXT, PFNGLDELETEMEMORYOBJECTSEXTPROC)                                   \
    X(glIsMemoryObjectEXT, PFNGLISMEMORYOBJECTEXTPROC)                                             \
    X(glMemoryObjectParameterivEXT, PFNGLMEMORYOBJECTPARAMETERIVEXTPROC)                           \
    X(glImportMemoryFdEXT, PFNGLIMPORTMEMORYFDEXTPROC)                                             \
    X(glTexStorageMem2DEXT, PFNGLTEXSTORAGEMEM2DEXTPROC)                                           \
    X(glTexStorageMem3DEXT, PFNGLTEXSTORAGEMEM3DEXTPROC)

/// OpenGL as the application has loaded it, through GLX or EGL. Nothing links to it.
class CGLFunctions {
public:
    /// The calling thread's context; null without one.
    const void* GetCurrentContext();

    /// With a context current. False, and a log line, unless it can import memory.
    bool Load();

    /// Whether the current context runs on that adapter, as far as it tells.
    bool IsOnAdapter(const gpu::AdapterDesc_t& adapter) const;

    GLint GetInteger(GLenum eName) const;

#define VR_DECLARE_FUNCTION(name, Prototype) Prototype name = nullptr;
    VR_GL_FUNCTIONS(VR_DECLARE_FUNCTION)
#undef VR_DECLARE_FUNCTION

private:
    struct WindowSystem_t {
        os::CLibrary library;
        void* (*pfnGetCurrentContext)() = nullptr;
        void* (*pfnGetProcAddress)(const char*) = nullptr;
    };

    const WindowSystem_t* FindCurrent() const;
    void FindWindowSystems();
    bool HasExtension(std::string_view svName) const;

    std::vector<WindowSystem_t> m_windowSystems;
};

/// Binds a texture or render buffer, and puts the application's own back afterwards.
class CGLBinding {
public:
    /// The target is GL_RENDERBUFFER, GL_TEXTURE_2D or GL_TEXTURE_2D_ARRAY.
    CGLBinding(const CGLFunctions& gl, GLenum eTarget, GLuint unName);
    CGLBinding(const CGLBinding&) = delete;
    ~CGLBinding() { Bind(m_unPrevious); }

    /// Another name than was asked for when that is a texture of another kind.
    GLuint GetBound() const;

private:
    void Bind(GLuint unName) const;

    const CGLFunctions& m_gl;
    const GLenum m_eTarget;
    const GLuint m_unPrevious;
};
