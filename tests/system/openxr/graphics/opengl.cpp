/*
 * Opens an X display with an off-screen GLX context and offers it to the runtime through one of
 * two bindings, Xlib's structure or XCB's, picked by a flag. Both describe the same display and
 * drawable, so painting is the same code for either. The factory functions query the runtime's
 * OpenGL requirements first and then build the object. Its constructor leaves the context current
 * on the calling thread, and painting relies on that.
 */
#include "graphics.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glx.h>
#include <X11/Xlib-xcb.h>

using namespace support;

namespace {

/// The OpenXR header declares it only when Xlib's comes first, whose macros break the test library.
struct XlibBinding_t {
    XrStructureType type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR;
    const void* next = nullptr;
    Display* pDisplay = XOpenDisplay(nullptr);
    uint32_t unVisual = 0;
    GLXFBConfig config = nullptr;
    GLXDrawable drawable = 0;
    GLXContext context = nullptr;
};

/// The same context as the Xlib binding, in the X protocol's numbers; it is current when the
/// session is created.
struct XcbBinding_t {
    XrStructureType type = XR_TYPE_GRAPHICS_BINDING_OPENGL_XCB_KHR;
    const void* next = nullptr;
    xcb_connection_t* pConnection = nullptr;
    uint32_t unScreen = 0;
    uint32_t unConfig = 0;
    uint32_t unVisual = 0;
    uint32_t unDrawable = 0;
    uint32_t unContext = 0;
};

class COpenGL final : public IGraphics {
public:
    explicit COpenGL(bool bXcb) {
        const int wanted[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, None};
        const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
        int nCount = 0;
        GLXFBConfig* pConfigs = glXChooseFBConfig(m_x.pDisplay, 0, wanted, &nCount);
        // One pixel is enough: painting writes straight to swapchain textures, and nothing here
        // draws to the pbuffer.
        m_x.drawable = glXCreatePbuffer(m_x.pDisplay, *pConfigs, size);
        m_x.context = glXCreateNewContext(m_x.pDisplay, *pConfigs, GLX_RGBA_TYPE, nullptr, True);
        int nConfig = 0, nVisual = 0;
        glXGetFBConfigAttrib(m_x.pDisplay, *pConfigs, GLX_FBCONFIG_ID, &nConfig);
        glXGetFBConfigAttrib(m_x.pDisplay, *pConfigs, GLX_VISUAL_ID, &nVisual);
        // The array can go only now, as the calls above still read its first entry.
        XFree(pConfigs);
        glXMakeCurrent(m_x.pDisplay, m_x.drawable, m_x.context);
        // The XCB connection belongs to the display, so XCloseDisplay ends it and it gets no close
        // of its own.
        m_xcb = {.pConnection = XGetXCBConnection(m_x.pDisplay),
                 .unScreen = uint32_t(DefaultScreen(m_x.pDisplay)),
                 .unConfig = uint32_t(nConfig),
                 .unVisual = uint32_t(nVisual),
                 .unDrawable = uint32_t(m_x.drawable)};
        // This points into the object itself, so the object must outlive the runtime's reading of
        // the binding. The cast gives the two unrelated pointer types a common one.
        pBinding = bXcb ? static_cast<const void*>(&m_xcb) : &m_x;
        nColorFormat = GL_SRGB8_ALPHA8;
        nDepthFormat = GL_DEPTH_COMPONENT32F;
    }

    ~COpenGL() override {
        // GLX puts off destroying a context while it is current, so it is released first.
        glXMakeCurrent(m_x.pDisplay, None, nullptr);
        glXDestroyContext(m_x.pDisplay, m_x.context);
        // Closing the display forgets its drawables without freeing them.
        glXDestroyPbuffer(m_x.pDisplay, m_x.drawable);
        XCloseDisplay(m_x.pDisplay);
    }

    void Paint(XrSwapchain swapchain, uint32_t unIndex, uint32_t unLayer,
               const Pixels& pixels) override {
        // Fails if the runtime switched contexts during its own calls and did not put this one
        // back.
        EXPECT_EQ(glXGetCurrentContext(), m_x.context);
        // OpenGL's first row is the bottom one, and all rows here are of one colour.
        const Pixels turned(pixels.rbegin(), pixels.rend());
        // The texture is named directly, so no binding changes, and the layer is the z offset.
        // Rows A, B, C are uploaded as C, B, A.
        glTextureSubImage3D(GetImage<XrSwapchainImageOpenGLKHR>(swapchain, unIndex).image, 0, 0, 0,
                            unLayer, k_unSize, k_unSize, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                            turned.data());
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }

private:
    XlibBinding_t m_x;
    XcbBinding_t m_xcb;
};

std::unique_ptr<IGraphics> MakeOpenGL(CXrApplication& app, bool bXcb) {
    // OpenXR refuses to create a session unless the requirements were queried before; the values
    // themselves are not used.
    auto needs = Typed<XrGraphicsRequirementsOpenGLKHR>();
    XR_CHECK(
        XR_FUNCTION(app, xrGetOpenGLGraphicsRequirementsKHR)(app.instance, app.system, &needs));
    return std::make_unique<COpenGL>(bXcb);
}

} // namespace

std::unique_ptr<IGraphics> CreateOpenGL(CXrApplication& app) {
    return MakeOpenGL(app, false);
}

std::unique_ptr<IGraphics> CreateOpenGLOverXcb(CXrApplication& app) {
    return MakeOpenGL(app, true);
}
