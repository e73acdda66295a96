/*
 * Sets up a renderer for one API with a quad, and reads textures and buffers back for the tests to
 * compare. The constructor makes the renderer first, then the resources that Describe puts into
 * each draw. Drawing goes from Bind through Describe to the renderer's Draw, and reading from Read
 * through ReadBytes, which waits for the GPU before it maps anything on Vulkan. The two APIs part
 * ways in CreateRenderer, GetSlice, GetImportable and ReadBytes; m_pVulkan being null means D3D11.
 */
#include "rendererfixture.h"

#include "vrcore/files.h"

#include <cstring>

// Runs every EitherRenderer test of the program once for each API. The empty prefix leaves the
// test names without one.
INSTANTIATE_TEST_SUITE_P(, EitherRenderer, testing::Values(EApi::D3D11, EApi::Vulkan),
                         [](const auto& info) {
                             return info.param == EApi::D3D11 ? "D3D11" : "Vulkan";
                         });

// The plus signs promote the bytes to int; a stream would print them as characters.
void PrintTo(const Pixel_t& pixel, std::ostream* pStream) {
    *pStream << '(' << +pixel.r << ' ' << +pixel.g << ' ' << +pixel.b << ' ' << +pixel.a << ')';
}

uint32_t CShaderFiles::LoadSharedResource(const char* pchName, char* pchBuffer, uint32_t unSize) {
    const std::string sName = pchName;
    // A false size is returned without touching the buffer, so the caller sees a file whose length
    // does not fit its contents. If several keys match, the first in alphabetical order wins.
    for (const auto& [sPart, unFalseSize] : falseSizes) {
        if (sName.find(sPart) != std::string::npos)
            return unFalseSize;
    }
    const std::string sOwn = support::BuildPath("tests/common/vrcommon/vrrenderer/" + sName);
    return ReadFileToBuffer(FileExists(sOwn) ? sOwn : support::RuntimePath("resources/" + sName),
                            pchBuffer, unSize);
}

// CreateRenderer runs while m_renderer is being initialized and uses the log, the shaders, the
// device and the renderer pointers. They must therefore stay declared before m_renderer, and the
// resources after it, so that they are released while the renderer still exists.
RendererTest::RendererTest(EApi eApi) : m_renderer(CreateRenderer(eApi)) {
    // Position, then texture coordinates with v down: top left, top right, bottom left, bottom
    // right. The first three make the upper left triangle that DrawMultisampledTriangle relies on.
    constexpr Vertex_t k_quad[] = {
        {-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    m_vertices = {m_renderer, m_renderer.CreateVertexBuffer(sizeof(k_quad))};
    m_renderer.UpdateVertexBuffer(m_vertices, k_quad);
    m_placement = {m_renderer, m_renderer.CreateConstantBuffer(sizeof(Color))};
    m_material = {m_renderer, m_renderer.CreateConstantBuffer(sizeof(Color))};
    m_white = CreateTexture(1, 1, {}, {k_white});
    // Point filtering keeps neighbouring texels from blending, so pixels can be compared exactly.
    m_sampler = {m_renderer, m_renderer.CreateSampler({.eFilter = Filter_Point})};
}

RendererTest::~RendererTest() {
    if (HasFailure())
        std::cerr << m_log.Text();
}

IVRRenderer& RendererTest::CreateRenderer(EApi eApi) {
    if (eApi != EApi::D3D11) {
        m_application.emplace(true, "",
                              eApi == EApi::Vulkan11 ? VK_API_VERSION_1_1 : VK_API_VERSION_1_0);
        m_pVulkan = std::make_unique<CVulkanVRRenderer>();
        // If the constructor throws, the destructor does not run and prints no log, so the
        // exception carries it.
        if (!m_pVulkan->Init({.graphics = m_application->GetQueue(), .pResources = &m_shaders}))
            throw std::runtime_error(m_log.Text());
        return *m_pVulkan;
    }

    m_pD3D11 = std::make_unique<CD3D11VRRenderer>();
    m_pDevice = gpu::CreateDevice();
    if (!m_pDevice ||
        !m_pD3D11->Init(*m_pDevice, m_pDevice->GetImmediateContext(), nullptr, &m_shaders, true))
        throw std::runtime_error(m_log.Text());
    return *m_pD3D11;
}

// Without pixels, nothing is written and the contents are not to be relied on; CreateTarget clears
// its texture for that reason.
COwnedTexture RendererTest::CreateTexture(uint32_t unWidth, uint32_t unHeight,
                                          TextureCreateInfo info, const Pixels& pixels) {
    COwnedTexture texture(m_renderer, m_renderer.CreateTexture(unWidth, unHeight, &info));
    if (!pixels.empty())
        m_renderer.UpdateTexture(texture, pixels.data());
    return texture;
}

COwnedTexture RendererTest::CreateTarget(uint32_t unWidth, uint32_t unHeight,
                                         TextureCreateInfo info) {
    info.flags.bRenderable = true;
    COwnedTexture texture = CreateTexture(unWidth, unHeight, info);
    m_renderer.ClearTexture(texture, nullptr, true);
    return texture;
}

// Vulkan hands out a view of one layer directly, while on D3D11 the slice is imported anew from
// the native array. Either way the caller owns the result and it shows mip level 0.
COwnedTexture RendererTest::GetSlice(IVRRenderer::Texture* pArray, uint32_t unSlice) {
    return {m_renderer, m_pVulkan ? m_pVulkan->GetTextureLODLayer(pArray, 0, unSlice)
                                  : m_renderer.ImportTextureFromNativeTexture(
                                        GetImportable(pArray), vr::ColorSpace_Linear, 0, unSlice)};
}

void* RendererTest::GetImportable(IVRRenderer::Texture* pTexture) {
    if (!m_pVulkan)
        return m_renderer.GetNativeTexture(pTexture);

    // The description below names a layout, so the image has to be brought into it first.
    m_renderer.SetTextureLayout(pTexture, TextureLayout_TransferSrc, QueueMode_Graphics);
    const VulkanVRRenderer::Image_t& image = *pTexture->AsVulkan()->pImage;
    // The caller gets a pointer into the deque, which does not move its elements when it grows. It
    // stays valid until the fixture is destroyed.
    return &m_natives.emplace_back(NativeVulkanTexture_t{image.image, image.eFormat,
                                                         pTexture->unWidth, pTexture->unHeight,
                                                         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL});
}

void RendererTest::Bind(IVRRenderer::Texture* pTarget, IVRRenderer::Texture* pDepth) {
    m_renderer.SetRenderTarget(pTarget, pDepth,
                               {0, 0, float(pTarget->unWidth), float(pTarget->unHeight)});
}

// The result points to members that the next call fills anew, so it has to be drawn before
// Describe is called again.
DrawDesc RendererTest::Describe(const Quad_t& quad) {
    // The depth goes into the first float and the other three are zero.
    m_renderer.UpdateConstantBuffer(m_placement, Color{quad.flDepth}.data());
    m_renderer.UpdateConstantBuffer(m_material, quad.tint.data());
    m_blendState = {m_renderer, m_renderer.CreateBlendState(quad.blend)};
    m_rasterizerState = {m_renderer, m_renderer.CreateRasterizerState(quad.rasterizer)};
    m_depthStencilState = {m_renderer, m_renderer.CreateDepthStencilState(quad.depthStencil)};
    return {.ePrimitiveTopology = PrimitiveTopology_TriangleStrip,
            .pBlendState = m_blendState,
            .pRasterizerState = m_rasterizerState,
            .pDepthStencilState = m_depthStencilState,
            .eVertexShader = VS_Geom,
            .ePixelShader = PS_Unlit,
            .pVSConstantBuffers = {nullptr, m_placement},
            .pPSConstantBuffers = {nullptr, m_material},
            .pTextures = {nullptr, nullptr, quad.pTexture ? quad.pTexture : m_white.Get()},
            .pSamplers = {nullptr, nullptr, nullptr, m_sampler},
            .pVertexBuffer = m_vertices,
            .unVertexStride = sizeof(Vertex_t),
            .unCount = 4};
}

COwnedTexture RendererTest::DrawMultisampledTriangle(uint32_t unSize, ETextureFormat eFormat) {
    COwnedTexture texture = CreateTarget(
        unSize, unSize, {.eFormat = eFormat, .unSampleCount = 4, .flags = {.bTypedFormat = true}});
    Bind(texture);
    DrawDesc triangle = Describe({});
    // Three vertices of the strip are its first triangle alone. Its long side crosses the pixels
    // on the diagonal, which end up with only some of their samples white.
    triangle.unCount = 3;
    m_renderer.Draw(triangle);
    return texture;
}

void RendererTest::WaitForGpu() {
    const COwnedEventQuery query(m_renderer, m_renderer.CreateEventQuery());
    m_renderer.IssueEventQuery(query);
    // The query comes before the end of the frame, so it belongs to the work being waited for.
    m_renderer.EndFrame();
    // A failed ASSERT leaves only this function: the caller reads on, with the test marked as
    // failed.
    ASSERT_TRUE(support::WaitFor([&] { return m_renderer.IsEventQueryDone(query); }));
}

std::vector<uint8_t> RendererTest::ReadBytes(IVRRenderer::ConstantBuffer* pBuffer) {
    const uint32_t unSize = pBuffer->unSize;
    // The GPU copies into a staging buffer that the CPU may read, and the wait has to lie between
    // copy and mapping. If mapping fails, the bytes stay zero.
    const COwnedConstantBuffer staging(
        m_renderer,
        m_renderer.CreateConstantBuffer(unSize, nullptr, BufferUsage_Staging, CPUAccess_Read));
    m_renderer.CopyConstantBufferRegion(pBuffer, staging, 0, 0, unSize);
    WaitForGpu();

    std::vector<uint8_t> bytes(unSize);
    void* pData = nullptr;
    if (m_renderer.MapConstantBuffer(staging, MapType_Read, &pData)) {
        std::memcpy(bytes.data(), pData, unSize);
        m_renderer.UnmapConstantBuffer(staging);
    }
    return bytes;
}

std::vector<uint8_t> RendererTest::ReadBytes(IVRRenderer::Texture* pTexture, size_t unSize) {
    if (!m_pVulkan) {
        // Bytes that the read leaves unwritten stay 0xCD and cannot pass for a cleared target.
        std::vector<uint8_t> bytes(unSize, 0xCD);
        m_renderer.ReadTexture(pTexture, bytes.data(), unSize);
        return bytes;
    }

    const VulkanVRRenderer::Texture& texture = *pTexture->AsVulkan();
    // On Vulkan the texture goes through a buffer and the overload above. The region takes the mip
    // level and first layer of this view, not of the whole image, and leaves the row length at 0,
    // which packs the rows tightly.
    const COwnedConstantBuffer buffer(m_renderer, m_renderer.CreateConstantBuffer(unSize));
    const VkBufferImageCopy region{.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT,
                                                        texture.unMipLevel, texture.unFirstLayer,
                                                        1},
                                   .imageExtent = {texture.unWidth, texture.unHeight, 1}};
    // The copy needs the image in this layout, so the change has to be recorded first.
    m_renderer.SetTextureLayout(pTexture, TextureLayout_TransferSrc, QueueMode_Graphics);
    (*m_application)
        ->vkCmdCopyImageToBuffer(m_pVulkan->GetCurrentCommandBuffer(), texture.pImage->image,
                                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                 buffer->AsVulkan()->buffer.get(), 1, &region);
    return ReadBytes(buffer);
}

// Takes four bytes per pixel, so it suits only textures of such formats; for others, call
// ReadBytes with their size.
Pixels RendererTest::Read(IVRRenderer::Texture* pTexture) {
    Pixels pixels(pTexture->unWidth * pTexture->unHeight);
    const std::vector<uint8_t> bytes = ReadBytes(pTexture, std::span(pixels).size_bytes());
    std::memcpy(pixels.data(), bytes.data(), bytes.size());
    return pixels;
}
