#pragma once

#include "appcore/compositor/textures/opengl/importedgltexture.h"
#include "appcore/compositor/textures/submittedtexture.h"

/// A texture or render buffer of the current OpenGL context. Its shared textures are made on the
/// sharing device, imported into that context, and filled whole by a blit, bottom row first.
/// The context's bindings and switches are left as they were.
class CSubmittedGLTexture final : public CSubmittedTexture {
public:
    /// What a framebuffer can be given.
    struct Surface_t {
        GLenum eTarget = GL_TEXTURE_2D; ///< Or GL_TEXTURE_2D_ARRAY, or GL_RENDERBUFFER.
        GLuint unName = 0;
        GLint nWidth = 0;
        GLint nHeight = 0;
        GLint nLayers = 1;
        GLint nFormat = 0;
    };

    CSubmittedGLTexture(const SharedTextureParams& params, CGLFunctions& gl,
                        gpu::IDevice& sharingDevice);

    std::string GetName() const override;
    EPrepareResult PrepareDevice() override;
    bool Import(SharedTextureData_t& element) override;
    bool IsImportAlive(const SharedTextureData_t& element) const override;
    EPrepareResult CopyTo(SharedTextureData_t& target) override;

private:
    struct Objects_t;

    Surface_t Inspect(GLenum eTarget, const void* pHandle) const;
    Surface_t InspectDepth(GLenum eTextureTarget) const;
    void Attach(GLenum eFramebuffer, GLenum eAttachment, GLenum eTarget, GLuint unName,
                uint32_t unLayer) const;
    bool Blit(GLenum eAttachment, const Surface_t& source, uint32_t unLayer) const;

    CGLFunctions& m_gl;
    Surface_t m_color;
    Surface_t m_depth;
};
