/*
 * Draws tinted, textured quads for the tests through one prepared pipeline state. The constructor
 * fills that state with shaders, buffers, sampler and layout, which stay the same afterwards.
 * Begin binds a copy of it with the target, depth view and viewport added, so it has to come
 * before Draw, which rewrites the contents of the constant buffers and the picture slot for each
 * quad. The destructor turns leftover errors in the log into a test failure.
 */
#include "painter.h"

namespace {

constexpr uint32_t k_vertexCode[] = {
#include "quad.vert.inc"
};
constexpr uint32_t k_pixelCode[] = {
#include "tinted.frag.inc"
};
constexpr uint32_t k_computeCode[] = {
#include "pattern.comp.inc"
};

// Clip-space x and y, then u and v, where y = 1 goes with v = 0. A row is 16 bytes, which is the
// stride.
constexpr float k_vertices[][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};

// The third element is one that the shader does not read, and that lies beyond the stride.
constexpr InputElement_t k_layout[] = {
    {0, EFormat::R32G32_Float, 0}, {1, EFormat::R32G32_Float, 8}, {2, EFormat::R32_Float, 16}};

// Has to match the vertex shader's constants. The depth takes four floats to fill a 16-byte row,
// and only the first is set.
struct Placement_t {
    std::array<float, 4> scaleAndOffset;
    std::array<float, 4> depth;
};

} // namespace

CPainter::CPainter() {
    m_pComputeShader = m_pDevice->CreateShader(EShaderStage::Compute, Bytes(k_computeCode));
    m_pMaterial = CreateBuffer(Bind_ConstantBuffer, Bytes(Color_t{}));
    m_pWhite = m_pDevice->CreateShaderResourceView(*CreateTexture({1, 1}, {k_white}));

    auto& [vertex, pixel, compute] = m_state.stages;
    vertex.pShader = m_pDevice->CreateShader(EShaderStage::Vertex, Bytes(k_vertexCode));
    vertex.constantBuffers[0] = CreateBuffer(Bind_ConstantBuffer, Bytes(Placement_t{}));
    pixel.pShader = m_pDevice->CreateShader(EShaderStage::Pixel, Bytes(k_pixelCode));
    // The same buffer as m_pMaterial, so what Draw or a test writes there reaches the bound
    // pipeline.
    pixel.constantBuffers[0] = m_pMaterial;
    pixel.samplers[2] = m_pDevice->CreateSamplerState({.eFilter = EFilter::Point});
    m_state.pInputLayout = m_pDevice->CreateInputLayout(k_layout);
    m_state.pVertexBuffer = CreateBuffer(Bind_VertexBuffer, Bytes(k_vertices));
    m_state.unVertexStride = sizeof k_vertices[0];
    m_state.eTopology = ETopology::TriangleStrip;
}

CPainter::~CPainter() {
    EXPECT_THAT(m_log.TakeErrors(), testing::IsEmpty());
}

CRef<ITexture> CPainter::CreateTexture(TextureDesc_t desc, const Pixels& pixels) {
    if (desc.eFormat == EFormat::Unknown)
        desc.eFormat = EFormat::R8G8B8A8_UNorm;
    // Zero is replaced here, so a texture that needs no bind flags, such as a staging one, has to
    // be made on the device directly.
    if (desc.unBindFlags == 0)
        desc.unBindFlags = Bind_ShaderResource | Bind_RenderTarget;
    auto pTexture = m_pDevice->CreateTexture(desc);
    if (!pTexture)
        throw std::runtime_error(m_log.TakeErrors().at(0));
    if (!pixels.empty())
        m_pContext->UpdateTexture(*pTexture, 0, nullptr, pixels.data(), 0);
    return pTexture;
}

CRef<ITexture> CPainter::CreateTarget(uint32_t unWidth, uint32_t unHeight, uint32_t unMiscFlags) {
    return CreateTexture({.unWidth = unWidth, .unHeight = unHeight, .unMiscFlags = unMiscFlags});
}

CRef<IBuffer> CPainter::CreateBuffer(uint32_t unBindFlags, std::span<const std::byte> contents) {
    auto pBuffer =
        m_pDevice->CreateBuffer({.unSize = uint32_t(contents.size()), .unBindFlags = unBindFlags});
    m_pContext->UpdateBuffer(*pBuffer, 0, contents);
    return pBuffer;
}

void CPainter::Begin(ITexture& target, const ViewDesc_t& view, IDepthStencilView* pDepth) {
    // A copy, so that m_state keeps no reference to a target and the next Begin starts without
    // one.
    PipelineState_t state = m_state;
    state.renderTargets[0] = m_pDevice->CreateRenderTargetView(target, view);
    state.pDepthStencilView = pDepth;
    // The viewport covers the viewed mip: a target 64 wide seen from mip 1 gets 64 >> 1 = 32.
    state.viewport = {.flWidth = float(target.GetDesc().unWidth >> view.unFirstMip),
                      .flHeight = float(target.GetDesc().unHeight >> view.unFirstMip)};
    m_pContext->SetState(state);
}

void CPainter::Draw(const Quad_t& quad, uint32_t unVertices) {
    m_pContext->UpdateBuffer(*m_state.stages[0].constantBuffers[0], 0,
                             Bytes(Placement_t{quad.scaleAndOffset, {quad.flDepth}}));
    m_pContext->UpdateBuffer(*m_pMaterial, 0, Bytes(quad.tint.ToColor()));
    m_pContext->SetShaderResources(EShaderStage::Pixel, k_unPictureSlot,
                                   std::array{quad.pPicture ? quad.pPicture : m_pWhite.Get()});
    m_pContext->Draw(unVertices);
}
