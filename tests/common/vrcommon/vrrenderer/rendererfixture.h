#pragma once

#include "support/gpu/gpulog.h"
#include "support/logcapture.h"
#include "support/privatesystem.h"
#include "support/vulkan/vulkanapplication.h"
#include "tandril/resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/ownedresource.h"
#include "vrcommon/vrrenderer/vulkan/vulkanvrrenderer.h"

#include <deque>

struct Pixel_t {
    uint8_t r, g, b, a;

    bool operator==(const Pixel_t&) const = default;
};
void PrintTo(const Pixel_t& pixel, std::ostream* pStream);

using Pixels = std::vector<Pixel_t>;
using Color = std::array<float, 4>;

constexpr Pixel_t k_clear{0, 0, 0, 0};
constexpr Pixel_t k_red{255, 0, 0, 255};
constexpr Pixel_t k_green{0, 255, 0, 255};
constexpr Pixel_t k_blue{0, 0, 255, 255};
constexpr Pixel_t k_white{255, 255, 255, 255};

constexpr Color ToColor(Pixel_t pixel) {
    return {pixel.r / 255.0f, pixel.g / 255.0f, pixel.b / 255.0f, pixel.a / 255.0f};
}

/// The runtime's shaders, but the tests' own where there is one of that name.
class CShaderFiles final : public vr::IVRResources {
public:
    uint32_t LoadSharedResource(const char* pchName, char* pchBuffer, uint32_t unSize) override;
    uint32_t GetResourceFullPath(const char*, const char*, char*, uint32_t) override { return 0; }

    /// The size to report for every file whose name holds the key.
    std::map<std::string, uint32_t> falseSizes;
};

/// Vulkan11 is Vulkan through a device made as an application of Vulkan 1.1 makes it.
enum class EApi { D3D11, Vulkan, Vulkan11 };

/// A renderer under the validation layer, and a quad to draw with it.
class RendererTest : public support::PrivateSystem {
protected:
    struct Vertex_t {
        float x, y, z, u, v;
    };

    struct Quad_t {
        IVRRenderer::Texture* pTexture = nullptr; ///< null: white
        Color tint = ToColor(k_white);
        float flDepth = 0.0f;
        BlendDesc blend;
        RasterizerDesc rasterizer;
        DepthStencilDesc depthStencil;
    };

    explicit RendererTest(EApi eApi);
    ~RendererTest() override;

    COwnedTexture CreateTexture(uint32_t unWidth, uint32_t unHeight, TextureCreateInfo info = {},
                                const Pixels& pixels = {});
    /// Cleared to zeros.
    COwnedTexture CreateTarget(uint32_t unWidth, uint32_t unHeight, TextureCreateInfo info = {});
    COwnedTexture GetSlice(IVRRenderer::Texture* pArray, uint32_t unSlice);
    /// What ImportTextureFromNativeTexture takes for this texture.
    void* GetImportable(IVRRenderer::Texture* pTexture);

    void Bind(IVRRenderer::Texture* pTarget, IVRRenderer::Texture* pDepth = nullptr);
    /// A clockwise quad over the viewport, as a triangle strip; its first triangle is the top left.
    DrawDesc Describe(const Quad_t& quad);
    void Draw(const Quad_t& quad) { m_renderer.Draw(Describe(quad), "quad"); }
    /// Four samples a pixel: black, with white in the triangle at the top left.
    COwnedTexture DrawMultisampledTriangle(uint32_t unSize, ETextureFormat eFormat);

    std::vector<uint8_t> ReadBytes(IVRRenderer::Texture* pTexture, size_t unSize);
    std::vector<uint8_t> ReadBytes(IVRRenderer::ConstantBuffer* pBuffer);
    Pixels Read(IVRRenderer::Texture* pTexture);
    void WaitForGpu();

    support::CLogCapture m_log;
    support::CGpuLog m_validation;
    CShaderFiles m_shaders;
    gpu::CRef<gpu::IDevice> m_pDevice;
    std::optional<support::CVulkanApplication> m_application;
    std::unique_ptr<CD3D11VRRenderer> m_pD3D11;
    std::unique_ptr<CVulkanVRRenderer> m_pVulkan;
    IVRRenderer& m_renderer;

private:
    IVRRenderer& CreateRenderer(EApi eApi);

    std::deque<NativeVulkanTexture_t> m_natives;
    COwnedVertexBuffer m_vertices;
    COwnedConstantBuffer m_placement;
    COwnedConstantBuffer m_material;
    COwnedTexture m_white;
    COwnedSampler m_sampler;
    COwnedBlendState m_blendState;
    COwnedRasterizerState m_rasterizerState;
    COwnedDepthStencilState m_depthStencilState;
};

class D3D11Renderer : public RendererTest {
protected:
    D3D11Renderer() : RendererTest(EApi::D3D11) {}
    gpu::IContext& Context() { return m_pDevice->GetImmediateContext(); }
};

class VulkanRenderer : public RendererTest {
protected:
    VulkanRenderer() : RendererTest(EApi::Vulkan) {}
};

class Vulkan11Renderer : public RendererTest {
protected:
    Vulkan11Renderer() : RendererTest(EApi::Vulkan11) {}
};

class EitherRenderer : public RendererTest, public testing::WithParamInterface<EApi> {
protected:
    EitherRenderer() : RendererTest(GetParam()) {}
};
