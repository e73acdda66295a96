/*
 * Paints coloured rectangles with OpenGL into one picture per eye, and hands the picture's name
 * over as a texture. The two factories make a context current on the calling thread, through EGL
 * without a surface or through GLX with a tiny pbuffer. Only then do they build the painter, whose
 * constructor already calls OpenGL. Resize has to come before the first Paint, since it creates
 * the pictures. One framebuffer serves both eyes and gets the eye's picture attached at each
 * Paint.
 */
#include "support/sceneapp/program/painter.h"

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glx.h>

namespace {

/// Draws in the thread's current context, which lives as long as the process. Multisampled pictures
/// go into render buffers.
class CGlPainter final : public IPainter {
public:
    CGlPainter() { glGenFramebuffers(1, &m_unFramebuffer); }

    void Resize(const CanvasSize_t& size) override {
        // Made before the old ones go, so that the names differ.
        std::array<GLuint, 2> names;
        for (GLuint& unName : names)
            unName = size.unSamples > 1 ? CreateRenderBuffer(size) : CreateTexture(size);
        (IsMultisampled() ? glDeleteRenderbuffers : glDeleteTextures)(2, m_names.data());
        // The size changes only after the deletion, which picks its function by the sample count
        // that the old names were made with. On the first call the old names are 0, which OpenGL
        // ignores.
        m_names = names;
        m_size = size;
    }

    vr::Texture_t Paint(vr::EVREye eEye, std::span<const Patch_t> patches) override {
        const GLuint unName = m_names[eEye];
        glBindFramebuffer(GL_FRAMEBUFFER, m_unFramebuffer);
        if (IsMultisampled()) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      unName);
        } else {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, unName, 0);
        }

        // The scissor test confines glClear to one rectangle, so a patch needs no shader or
        // vertices. Where patches overlap, the later one wins.
        glEnable(GL_SCISSOR_TEST);
        for (const Patch_t& patch : patches) {
            const gpu::Color_t color = patch.color.ToColor();
            // Patches count rows from the top and OpenGL from the bottom: in a picture 1000 high,
            // a patch at y 100 that is 200 high starts at 1000 - 100 - 200 = 700.
            glScissor(patch.x, m_size.unHeight - patch.y - patch.unHeight, patch.unWidth,
                      patch.unHeight);
            glClearColor(color[0], color[1], color[2], color[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // OpenGL keeps an error until it is asked for, so this also catches one that Resize
        // caused.
        Require(glGetError() == GL_NO_ERROR, "frame without OpenGL errors");
        return {reinterpret_cast<void*>(uintptr_t{unName}), vr::TextureType_OpenGL,
                vr::ColorSpace_Gamma};
    }

    // Textures and render buffers are named from separate number ranges, so the name alone does
    // not tell which of them was submitted.
    vr::EVRSubmitFlags GetSubmitFlags() const override {
        return IsMultisampled() ? vr::Submit_GlRenderBuffer : vr::Submit_Default;
    }

private:
    bool IsMultisampled() const { return m_size.unSamples > 1; }

    static GLuint CreateTexture(const CanvasSize_t& size) {
        GLuint unName = 0;
        glCreateTextures(GL_TEXTURE_2D, 1, &unName);
        // This storage is immutable, which is why a new size needs a new texture.
        glTextureStorage2D(unName, 1, GL_RGBA8, size.unWidth, size.unHeight);
        return unName;
    }

    static GLuint CreateRenderBuffer(const CanvasSize_t& size) {
        GLuint unName = 0;
        glCreateRenderbuffers(1, &unName);
        glNamedRenderbufferStorageMultisample(unName, size.unSamples, GL_RGBA8, size.unWidth,
                                              size.unHeight);
        return unName;
    }

    GLuint m_unFramebuffer = 0;
    std::array<GLuint, 2> m_names{};
    CanvasSize_t m_size;
};

} // namespace

std::unique_ptr<IPainter> CreateEglPainter() {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, {}, nullptr);
    Require(eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API), "EGL display");
    // The context never draws to an EGL surface, so it needs no configuration to match one.
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, {}, nullptr);
    Require(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context), "EGL context");
    return std::make_unique<CGlPainter>();
}

std::unique_ptr<IPainter> CreateGlxPainter() {
    Display* pDisplay = XOpenDisplay(nullptr);
    Require(pDisplay, "X display");
    const int rnWanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, None};
    int nCount = 0;
    GLXFBConfig* pConfigs = glXChooseFBConfig(pDisplay, DefaultScreen(pDisplay), rnWanted, &nCount);
    Require(nCount > 0, "GLX configuration");
    const GLXFBConfig config = pConfigs[0];
    // The caller frees the array, but the configuration handle copied from it stays valid.
    XFree(pConfigs);

    // The pbuffer only gives the context something to be current with; the painting goes to the
    // framebuffer object, so one pixel is enough.
    const int rnSize[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    const GLXPbuffer surface = glXCreatePbuffer(pDisplay, config, rnSize);
    const GLXContext context = glXCreateNewContext(pDisplay, config, GLX_RGBA_TYPE, nullptr, True);
    Require(context && glXMakeContextCurrent(pDisplay, surface, surface, context), "GLX context");
    return std::make_unique<CGlPainter>();
}
