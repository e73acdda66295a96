/*
 * Lends GPU textures to the application's OpenGL context by importing them under OpenGL names.
 * Open finds the current context and loads the functions that the imports need. Each registered
 * import is kept in a map under its own address, which is also the opaque interop object that
 * callers hand back to lock, unlock or unregister it.
 */
#include "appcore/compositor/textures/opengl/gldxinterop.h"

#include "vrcore/log.h"

namespace {

/// A writer that holds on to a texture costs a torn picture, and not the application's frame.
constexpr std::chrono::milliseconds k_lockTimeout{10};

} // namespace

bool CGLDXInterop::Open() {
    if (!m_gl.GetCurrentContext()) {
        LogInfo("glXGetCurrentContext() and eglGetCurrentContext() returned NULL.  No OpenGL "
                "context current.\n");
        return false;
    }
    // Without a context nothing is recorded, so a later call can still try. Load relies on the
    // context check above.
    if (!m_bUsable)
        m_bUsable = m_gl.Load();
    return *m_bUsable;
}

void* CGLDXInterop::RegisterObject(gpu::ITexture& texture, vr::SharedTextureHandle_t ulTexture,
                                   uint32_t& unName) {
    if (!m_gl.IsOnAdapter(texture.GetDevice().GetAdapter()))
        return nullptr;
    std::unique_ptr<CImportedGLTexture> pImported = CImportedGLTexture::Create(m_gl, texture);
    // The address is taken before the pointer moves into the map; the object itself stays where it
    // is, so the key remains valid.
    void* pInterop = pImported.get();
    if (pImported) {
        unName = pImported->GetName();
        m_registrations[pInterop] = {std::move(pImported), ulTexture};
    }
    return pInterop;
}

vr::SharedTextureHandle_t CGLDXInterop::UnregisterObject(void* pInterop, bool bDeleteTexture) {
    const auto node = m_registrations.extract(pInterop);
    if (!node)
        return 0;
    // Has to happen before the extracted node goes out of scope, since that destroys the import.
    if (!bDeleteTexture)
        node.mapped().pTexture->KeepName();
    return node.mapped().ulTexture;
}

CImportedGLTexture* CGLDXInterop::Find(void* pInterop) const {
    const auto found = m_registrations.find(pInterop);
    return found != m_registrations.end() ? found->second.pTexture.get() : nullptr;
}

void CGLDXInterop::LockObject(void* pInterop) {
    const CImportedGLTexture* pImported = Find(pInterop);
    if (gpu::IKeyedMutex* pMutex = pImported ? pImported->GetTexture().GetKeyedMutex() : nullptr)
        pMutex->AcquireSync(0, k_lockTimeout);
}

void CGLDXInterop::UnlockObject(void* pInterop) {
    const CImportedGLTexture* pImported = Find(pInterop);
    if (!pImported)
        return;
    // Waits until OpenGL has finished reading, so that a writer who gets the mutex next does not
    // change the texture under it. glFinish needs a current context.
    if (m_gl.GetCurrentContext())
        m_gl.glFinish();
    if (gpu::IKeyedMutex* pMutex = pImported->GetTexture().GetKeyedMutex())
        pMutex->ReleaseSync(0);
}
