#pragma once

#include "appcore/compositor/textures/opengl/glfunctions.h"

/// A shared texture as a texture of the OpenGL context that was current when it was made. If
/// another is current at its end, its names are left to go with that context.
class CImportedGLTexture {
public:
    /// Null on failure. With bPlain an sRGB texture is seen as plain eight-bit values.
    static std::unique_ptr<CImportedGLTexture> Create(CGLFunctions& gl, gpu::ITexture& texture,
                                                      bool bPlain = false);
    CImportedGLTexture(const CImportedGLTexture&) = delete;
    ~CImportedGLTexture();

    GLuint GetName() const { return m_unName; }
    GLenum GetTarget() const;
    gpu::ITexture& GetTexture() const { return *m_pTexture; }

    /// Whether its context is current, and not a later one at the same address.
    bool IsUsable() const;

    /// Leaves the name for the application to delete.
    void KeepName() { m_unName = 0; }

private:
    CImportedGLTexture(CGLFunctions& gl, gpu::ITexture& texture)
        : m_gl(gl), m_pContext(gl.GetCurrentContext()), m_pTexture(&texture) {}
    bool Import(bool bPlain);

    CGLFunctions& m_gl;
    const void* const m_pContext;
    const gpu::CRef<gpu::ITexture> m_pTexture;
    GLuint m_unMemory = 0;
    GLuint m_unName = 0;
};
