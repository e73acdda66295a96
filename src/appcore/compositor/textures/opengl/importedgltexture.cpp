/*
 * Makes a shared texture usable by OpenGL without copying it. The texture's memory is exported as
 * a file descriptor, imported as a memory object of the current context, and given to a new
 * texture name as its storage. Create hands out an object only if the whole import succeeded.
 * Deleting the names needs the same context current again, which the destructor checks first.
 */
#include "appcore/compositor/textures/opengl/importedgltexture.h"

#include "gpu/interop.h"

#include <algorithm>

namespace {

struct Format_t {
    VkFormat eImage;
    GLenum eInternal;
    bool bSwapsRedAndBlue = false; ///< OpenGL has no such storage, so sampling swaps them back.
};

constexpr Format_t k_formats[] = {
    {VK_FORMAT_R8G8B8A8_UNORM, GL_RGBA8},
    {VK_FORMAT_R8G8B8A8_SRGB, GL_SRGB8_ALPHA8},
    {VK_FORMAT_B8G8R8A8_UNORM, GL_RGBA8, true},
    {VK_FORMAT_B8G8R8A8_SRGB, GL_SRGB8_ALPHA8, true},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, GL_RGB10_A2},
    {VK_FORMAT_R16G16B16A16_UNORM, GL_RGBA16},
    {VK_FORMAT_R16G16B16A16_SFLOAT, GL_RGBA16F},
    {VK_FORMAT_R32G32B32A32_SFLOAT, GL_RGBA32F},
    {VK_FORMAT_R8_UNORM, GL_R8},
    {VK_FORMAT_R16_UNORM, GL_R16},
    {VK_FORMAT_D16_UNORM, GL_DEPTH_COMPONENT16},
    {VK_FORMAT_D24_UNORM_S8_UINT, GL_DEPTH24_STENCIL8},
    {VK_FORMAT_D32_SFLOAT, GL_DEPTH_COMPONENT32F},
    {VK_FORMAT_D32_SFLOAT_S8_UINT, GL_DEPTH32F_STENCIL8},
};

} // namespace

std::unique_ptr<CImportedGLTexture>
CImportedGLTexture::Create(CGLFunctions& gl, gpu::ITexture& texture, bool bPlain) {
    std::unique_ptr<CImportedGLTexture> pImported(new CImportedGLTexture(gl, texture));
    return pImported->Import(bPlain) ? std::move(pImported) : nullptr;
}

bool CImportedGLTexture::Import(bool bPlain) {
    std::optional<gpu::ExternalMemory_t> memory = gpu::ExportMemory(*m_pTexture);
    if (!memory || memory->image.samples != VK_SAMPLE_COUNT_1_BIT)
        return false;
    const gpu::ImageParameters_t& image = memory->image;
    const Format_t* pFormat = std::ranges::find(k_formats, image.format, &Format_t::eImage);
    if (pFormat == std::end(k_formats))
        return false;
    // Both formats store the same bits, so only the conversion is lost: a stored 188 reads as
    // 188/255, about 0.74, instead of the linear 0.5.
    const GLenum eInternal =
        bPlain && pFormat->eInternal == GL_SRGB8_ALPHA8 ? GL_RGBA8 : pFormat->eInternal;

    // Has to be set before the import, after which the memory object's parameters are fixed.
    const GLint nDedicated = GL_TRUE;
    m_gl.glCreateMemoryObjectsEXT(1, &m_unMemory);
    m_gl.glMemoryObjectParameterivEXT(m_unMemory, GL_DEDICATED_MEMORY_OBJECT_EXT, &nDedicated);
    // A successful import takes ownership of the descriptor, hence Release: closing it here as
    // well would close it twice.
    m_gl.glImportMemoryFdEXT(m_unMemory, memory->ulSize, GL_HANDLE_TYPE_OPAQUE_FD_EXT,
                             memory->descriptor.Release());

    const GLenum eTarget = GetTarget();
    m_gl.glGenTextures(1, &m_unName);
    const CGLBinding binding(m_gl, eTarget, m_unName);
    if (eTarget == GL_TEXTURE_2D)
        m_gl.glTexStorageMem2DEXT(eTarget, image.unMipLevels, eInternal, image.extent.width,
                                  image.extent.height, m_unMemory, 0);
    else
        m_gl.glTexStorageMem3DEXT(eTarget, image.unMipLevels, eInternal, image.extent.width,
                                  image.extent.height, image.unArrayLayers, m_unMemory, 0);
    // Bytes stored as blue 10, green 20, red 30 come out of GL_RGBA8 as red 10 and blue 30; the
    // swizzle exchanges the two.
    if (pFormat->bSwapsRedAndBlue) {
        m_gl.glTexParameteri(eTarget, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
        m_gl.glTexParameteri(eTarget, GL_TEXTURE_SWIZZLE_B, GL_RED);
    }

    // Asking for the error would take the application's own from it.
    GLint nHasStorage = GL_FALSE;
    m_gl.glGetTexParameteriv(eTarget, GL_TEXTURE_IMMUTABLE_FORMAT, &nHasStorage);
    return nHasStorage;
}

CImportedGLTexture::~CImportedGLTexture() {
    // An import that stopped early still has memory name 0, which is no memory object, so this
    // also returns when there is nothing to delete.
    if (!IsUsable())
        return;
    // After KeepName the name is 0, which glDeleteTextures ignores.
    m_gl.glDeleteTextures(1, &m_unName);
    m_gl.glDeleteMemoryObjectsEXT(1, &m_unMemory);
}

GLenum CImportedGLTexture::GetTarget() const {
    return m_pTexture->GetDesc().unArraySize > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
}

bool CImportedGLTexture::IsUsable() const {
    return m_gl.GetCurrentContext() == m_pContext && m_gl.glIsMemoryObjectEXT(m_unMemory);
}
