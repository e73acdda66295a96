#pragma once

#include "appcore/compositor/textures/opengl/importedgltexture.h"
#include "tandril/handles.h"

#include <map>

/// The way into an application's OpenGL context, and the textures that it has been given there.
class CGLDXInterop {
public:
    /// Needs a current context. The outcome of the first try with one holds until Close.
    bool Open();
    bool IsOpen() const { return m_bUsable.value_or(false); }
    /// Registered objects stay, since the application still has their names.
    void Close() { m_bUsable.reset(); }

    CGLFunctions& GetFunctions() { return m_gl; }

    /// The interop object, or null.
    void* RegisterObject(gpu::ITexture& texture, vr::SharedTextureHandle_t ulTexture,
                         uint32_t& unName);
    /// The handle that it was registered with; 0 for an unknown object.
    vr::SharedTextureHandle_t UnregisterObject(void* pInterop, bool bDeleteTexture);

    /// OpenGL may read the texture between the two. They ignore an unknown object.
    void LockObject(void* pInterop);
    void UnlockObject(void* pInterop);

private:
    struct Registration_t {
        std::unique_ptr<CImportedGLTexture> pTexture;
        vr::SharedTextureHandle_t ulTexture = 0;
    };

    CImportedGLTexture* Find(void* pInterop) const;

    CGLFunctions m_gl;
    std::optional<bool> m_bUsable;
    std::map<void*, Registration_t> m_registrations;
};
