#include "appcore/openxr/bindings/opengl/sharedglxcontext.h"

#include "os/library.h"
#include "vrcore/log.h"

#include <GL/glx.h>

#define XR_USE_PLATFORM_XLIB
#include "outside/openxrplatform.h"

#define VR_GLX_FUNCTIONS(X)                                                                        \
    X(glXGetFBConfigs)                                                                             \
    X(glXGetFBConfigAttrib)                                                                        \
    X(glXCreateNewContext)                                                                         \
    X(glXDestroyContext)                                                                           \
    X(glXGetCurrentContext)                                                                        \
    X(glXGetCurrentDisplay)                                                                        \
    X(glXGetCurrentDrawable)                                                                       \
    X(glXGetCurrentReadDrawable)                                                                   \
    X(glXGetProcAddressARB)                                                                        \
    X(glXMakeContextCurrent)                                                                       \
    X(glXQueryContext)

struct CSharedGlxContext::Members_t {
    struct Current_t {
        Display* pDisplay = nullptr;
        GLXDrawable draw = 0, read = 0;
        GLXContext context = nullptr;
    };

    bool Load() {
        for (const char* pchName : {"libGLX.so.0", "libGL.so.1"}) {
            if (!glx)
                glx = os::CLibrary::FindLoaded(pchName);
        }
        xlib = os::CLibrary::FindLoaded("libX11.so.6");
#define VR_BIND(name) &&glx->Bind(#name, name)
        return glx && xlib && xlib->Bind("XFree", XFree) VR_GLX_FUNCTIONS(VR_BIND);
#undef VR_BIND
    }

    Current_t GetCurrent() const {
        return {glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                glXGetCurrentContext()};
    }

    /// Applications often leave it out of their binding structure, so the context is asked.
    GLXFBConfig FindApplicationConfig() const {
        int nScreen = 0, nConfigId = 0, nCount = 0;
        glXQueryContext(application.pDisplay, application.context, GLX_SCREEN, &nScreen);
        glXQueryContext(application.pDisplay, application.context, GLX_FBCONFIG_ID, &nConfigId);
        const std::unique_ptr<GLXFBConfig[], decltype(XFree)> configs(
            glXGetFBConfigs(application.pDisplay, nScreen, &nCount), XFree);
        for (int nConfig = 0; nConfig < nCount; ++nConfig) {
            int nId = 0;
            glXGetFBConfigAttrib(application.pDisplay, configs[nConfig], GLX_FBCONFIG_ID, &nId);
            if (nId == nConfigId)
                return configs[nConfig];
        }
        return nullptr;
    }

    std::optional<os::CLibrary> glx, xlib;
#define VR_DECLARE(name) decltype(&::name) name = nullptr;
    VR_GLX_FUNCTIONS(VR_DECLARE)
    VR_DECLARE(XFree)
#undef VR_DECLARE

    Current_t application, toRestore;
    GLXContext context = nullptr;
};

CSharedGlxContext::CSharedGlxContext() : m_p(std::make_unique<Members_t>()) {}

CSharedGlxContext::~CSharedGlxContext() {
    if (m_p->context)
        m_p->glXDestroyContext(m_p->application.pDisplay, m_p->context);
}

bool CSharedGlxContext::FindApplicationContext(const XrBaseInStructure& graphicsBinding) {
    if (!m_p->Load())
        return false;
    if (graphicsBinding.type == XR_TYPE_GRAPHICS_BINDING_OPENGL_XLIB_KHR) {
        const auto& binding =
            reinterpret_cast<const XrGraphicsBindingOpenGLXlibKHR&>(graphicsBinding);
        m_p->application = {binding.xDisplay, binding.glxDrawable, binding.glxDrawable,
                            binding.glxContext};
    } else {
        m_p->application = m_p->GetCurrent();
    }
    return m_p->application.pDisplay && m_p->application.context;
}

bool CSharedGlxContext::Create() {
    if (const GLXFBConfig config = m_p->FindApplicationConfig())
        m_p->context = m_p->glXCreateNewContext(m_p->application.pDisplay, config, GLX_RGBA_TYPE,
                                                m_p->application.context, True);
    if (!m_p->context)
        LogInfo("Unable to create internal OpenGL context");
    return m_p->context;
}

void* CSharedGlxContext::GetProcAddress(const char* pchName) const {
    return reinterpret_cast<void*>(
        m_p->glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(pchName)));
}

bool CSharedGlxContext::IsApplicationContextCurrent() const {
    return m_p->glXGetCurrentContext() == m_p->application.context;
}

bool CSharedGlxContext::MakeCurrent() {
    m_p->toRestore = m_p->GetCurrent();
    const Members_t::Current_t& application = m_p->application;
    if (m_p->glXMakeContextCurrent(application.pDisplay, application.draw, application.read,
                                   m_p->context))
        return true;
    LogInfo("glXMakeContextCurrent failed");
    return false;
}

bool CSharedGlxContext::RestoreContext() {
    const Members_t::Current_t& saved = m_p->toRestore;
    if (m_p->glXMakeContextCurrent(saved.context ? saved.pDisplay : m_p->application.pDisplay,
                                   saved.draw, saved.read, saved.context))
        return true;
    LogInfo("glXMakeContextCurrent for restore failed");
    return false;
}
