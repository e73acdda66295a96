/*
 * Reaches OpenGL through whichever window system library the process has already loaded, and asks
 * the driver what it supports. GetCurrentContext finds the library whose context is current on the
 * calling thread, and Load then fetches the functions through that library. The queries and
 * CGLBinding work only after that, as they call the fetched pointers.
 */
#include "appcore/compositor/textures/opengl/glfunctions.h"

#include "vrcore/log.h"

namespace {

// Tried in this order, and the first with a current context is used. Two entries share the GLX
// names because either library may be the one that is loaded.
constexpr struct {
    const char* pchLibrary;
    const char* pchGetCurrentContext;
    const char* pchGetProcAddress;
} k_windowSystems[] = {
    {"libGLX.so.0", "glXGetCurrentContext", "glXGetProcAddressARB"},
    {"libGL.so.1", "glXGetCurrentContext", "glXGetProcAddressARB"},
    {"libEGL.so.1", "eglGetCurrentContext", "eglGetProcAddress"},
};

bool FailToLoad(const char* pchName) {
    LogInfo("Failed to load %s!\n", pchName);
    return false;
}

} // namespace

void CGLFunctions::FindWindowSystems() {
    std::vector<WindowSystem_t> found;
    for (const auto& names : k_windowSystems) {
        std::optional<os::CLibrary> library = os::CLibrary::FindLoaded(names.pchLibrary);
        if (!library)
            continue;
        WindowSystem_t system{std::move(*library)};
        if (system.library.Bind(names.pchGetCurrentContext, system.pfnGetCurrentContext) &&
            system.library.Bind(names.pchGetProcAddress, system.pfnGetProcAddress))
            found.push_back(std::move(system));
    }
    // Replaces the whole list, so a pointer that FindCurrent gave earlier is no longer valid.
    m_windowSystems = std::move(found);
}

const CGLFunctions::WindowSystem_t* CGLFunctions::FindCurrent() const {
    for (const WindowSystem_t& system : m_windowSystems) {
        if (system.pfnGetCurrentContext())
            return &system;
    }
    return nullptr;
}

const void* CGLFunctions::GetCurrentContext() {
    // The application may load its library or make its context later, so the search is repeated
    // for as long as no known system has a current one.
    if (!FindCurrent())
        FindWindowSystems();
    const WindowSystem_t* pSystem = FindCurrent();
    return pSystem ? pSystem->pfnGetCurrentContext() : nullptr;
}

// Needs a context current on this thread, because the result of FindCurrent is used unchecked;
// CGLDXInterop::Open tests for one first. Loading stops at the first missing function.
bool CGLFunctions::Load() {
    const WindowSystem_t& system = *FindCurrent();
#define VR_LOAD_FUNCTION(name, Prototype)                                                          \
    if (!(name = reinterpret_cast<Prototype>(system.pfnGetProcAddress(#name))))                    \
        return FailToLoad(#name);
    VR_GL_FUNCTIONS(VR_LOAD_FUNCTION)

    // Any name gives an address, so only this list tells what the driver has.
    constexpr char k_pchExtension[] = "GL_EXT_memory_object_fd";
    return HasExtension(k_pchExtension) || FailToLoad(k_pchExtension);
}

bool CGLFunctions::HasExtension(std::string_view svName) const {
    // Counts down: three extensions give the indices 2, 1 and 0, and none skips the loop.
    for (GLint i = GetInteger(GL_NUM_EXTENSIONS); i-- > 0;) {
        const auto* pchName = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (pchName && svName == pchName)
            return true;
    }
    return false;
}

// One matching UUID is enough, as a driver may list several devices. If it names none, only a
// software adapter is accepted.
bool CGLFunctions::IsOnAdapter(const gpu::AdapterDesc_t& adapter) const {
    bool bTold = false;
    for (GLint i = GetInteger(GL_NUM_DEVICE_UUIDS_EXT); i-- > 0;) {
        gpu::Uuid_t uuid{};
        glGetUnsignedBytei_vEXT(GL_DEVICE_UUID_EXT, i, uuid.data());
        if (uuid == adapter.deviceUuid)
            return true;
        bTold = bTold || uuid != gpu::Uuid_t{};
    }
    // Mesa's software driver gives zeros.
    return !bTold && adapter.bSoftware;
}

GLint CGLFunctions::GetInteger(GLenum eName) const {
    // OpenGL leaves the value alone when it rejects the name, so callers get 0 and their loops do
    // not run.
    GLint nValue = 0;
    glGetIntegerv(eName, &nValue);
    return nValue;
}

// The previous binding is read before Bind replaces it. GetBound uses m_gl and m_eTarget, so both
// must be declared ahead of m_unPrevious.
CGLBinding::CGLBinding(const CGLFunctions& gl, GLenum eTarget, GLuint unName)
    : m_gl(gl), m_eTarget(eTarget), m_unPrevious(GetBound()) {
    Bind(unName);
}

// Any target other than a renderbuffer or 2D texture is taken for a 2D array.
GLuint CGLBinding::GetBound() const {
    return m_gl.GetInteger(m_eTarget == GL_RENDERBUFFER ? GL_RENDERBUFFER_BINDING
                           : m_eTarget == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D
                                                        : GL_TEXTURE_BINDING_2D_ARRAY);
}

// Renderbuffers have a bind call of their own. A texture is bound to the unit that is active at
// the time.
void CGLBinding::Bind(GLuint unName) const {
    if (m_eTarget == GL_RENDERBUFFER)
        m_gl.glBindRenderbuffer(m_eTarget, unName);
    else
        m_gl.glBindTexture(m_eTarget, unName);
}
