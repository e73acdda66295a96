#pragma once

#include "gpu/vulkan/shaderlibrary.h"
#include "gpu/vulkan/texture.h"

namespace gpu {

/// Averages texels by drawing. Vulkan's blits and resolves filter in the image's format, not the
/// view's, and so would darken an sRGB picture in a typeless texture. The context's state stays as
/// it was.
class CFilterDraws {
public:
    explicit CFilterDraws(IContext& context) : m_context(context) {}

    void GenerateMips(IShaderResourceView& view);
    void Resolve(CTexture& destination, uint32_t unDestinationSubresource, CTexture& source,
                 uint32_t unSourceSubresource, EFormat eFormat);

private:
    struct Shader_t {
        EShaderStage eStage;
        std::span<const uint32_t> code;
        CHold<CShader> pShader;
    };

    void Bind(Shader_t& shader);
    void Draw(Shader_t& pixelShader, CTexture& destination, uint32_t unDestinationSubresource,
              CTexture& source, uint32_t unSourceSubresource, EFormat eFormat);

    static const std::span<const uint32_t> k_coverCode, k_mipCode, k_resolveCode;

    IContext& m_context;
    Shader_t m_cover{EShaderStage::Vertex, k_coverCode};
    Shader_t m_mip{EShaderStage::Pixel, k_mipCode};
    Shader_t m_resolve{EShaderStage::Pixel, k_resolveCode};
};

} // namespace gpu
