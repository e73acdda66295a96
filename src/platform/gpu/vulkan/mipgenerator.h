#pragma once

#include "gpu/vulkan/shaderlibrary.h"
#include "gpu/vulkan/stateobjects.h"

namespace gpu {

/// Draws each mip from the one above. A blit would filter in the image's format, not the view's,
/// and so darken an sRGB picture in a typeless texture.
class CMipGenerator {
public:
    /// Leaves the context's state as it was.
    void Generate(IContext& context, IShaderResourceView& view);

private:
    bool Init(IDevice& device);

    CHold<CShader> m_pVertexShader;
    CHold<CShader> m_pPixelShader;
};

} // namespace gpu
