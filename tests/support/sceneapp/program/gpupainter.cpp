/*
 * Paints the patches on the CPU into one array of pixels, then uploads that array to the eye's
 * texture. Resize must come before Paint, because it makes the textures and gives the array its
 * size. Paint returns a pointer to a texture that the painter goes on owning.
 */
#include "gpu/context.h"
#include "support/sceneapp/program/painter.h"

namespace {

class CGpuPainter final : public IPainter {
public:
    CGpuPainter() { Require(static_cast<bool>(m_pDevice), "device"); }

    void Resize(const CanvasSize_t& size) override {
        Require(size.unSamples == 1, "multisampling");
        for (gpu::CRef<gpu::ITexture>& pTexture : m_textures) {
            pTexture = m_pDevice->CreateTexture(
                {.unWidth = size.unWidth,
                 .unHeight = size.unHeight,
                 .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                 .unBindFlags = gpu::Bind_ShaderResource | gpu::Bind_RenderTarget});
            Require(static_cast<bool>(pTexture), "texture");
        }
        m_unWidth = size.unWidth;
        m_pixels.resize(size_t{size.unWidth} * size.unHeight);
    }

    vr::Texture_t Paint(vr::EVREye eEye, std::span<const Patch_t> patches) override {
        for (const Patch_t& patch : patches) {
            // Rows follow each other without gaps: at a width of 640, a patch at x 10 and y 2
            // starts at index 2 * 640 + 10 = 1290. Nothing is clipped, so a patch must lie within
            // the picture. Both eyes share the array, and pixels that no patch covers keep their
            // former colour.
            for (size_t y = patch.y; y < patch.y + patch.unHeight; ++y)
                std::fill_n(&m_pixels[y * m_unWidth + patch.x], patch.unWidth, patch.color);
        }
        gpu::ITexture& texture = *m_textures[eEye];
        m_pDevice->GetImmediateContext().UpdateTexture(texture, 0, nullptr, m_pixels.data(), 0);
        return {&texture, vr::TextureType_DirectX, vr::ColorSpace_Auto};
    }

private:
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    std::array<gpu::CRef<gpu::ITexture>, 2> m_textures;
    uint32_t m_unWidth = 0;
    support::Pixels m_pixels;
};

} // namespace

std::unique_ptr<IPainter> CreateGpuPainter() {
    return std::make_unique<CGpuPainter>();
}
