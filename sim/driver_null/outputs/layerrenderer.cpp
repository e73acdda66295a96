/*
 * Warps layers into the picture that the lens needs, by drawing a grid over one half of the panel
 * for each eye. The constructor makes the shaders, the state and the grid once; the grid's
 * vertices carry separate places to sample for red, green and blue, and both eyes share it. Begin
 * binds the state and the target, so it must come before a frame's Draw calls, which change just
 * the constants, the texture and the viewport. Coordinates go from the rendered image to the
 * layer's view, and from there to the part of the texture within the bounds.
 */
#include "driver_null/outputs/layerrenderer.h"

#include "vrcommon/vrrenderer/textureformats.h"

using namespace vr;

namespace {

constexpr uint32_t k_vertexShader[] = {
#include "layer.vert.inc"
};
constexpr uint32_t k_pixelShader[] = {
#include "layer.frag.inc"
};

constexpr int k_nMeshCells = 32; ///< Along each side.
constexpr uint32_t k_unMeshVertices = k_nMeshCells * k_nMeshCells * 6;

struct Vertex_t {
    HmdVector2_t position;
    DistortionCoordinates_t source;
};

constexpr gpu::InputElement_t k_vertexLayout[] = {
    {0, gpu::EFormat::R32G32_Float, offsetof(Vertex_t, position)},
    {1, gpu::EFormat::R32G32_Float, offsetof(Vertex_t, source.red)},
    {2, gpu::EFormat::R32G32_Float, offsetof(Vertex_t, source.green)},
    {3, gpu::EFormat::R32G32_Float, offsetof(Vertex_t, source.blue)},
};

struct Mapping_t {
    float flScaleU, flScaleV, flOffsetU, flOffsetV;
};

// The fields fill 36 bytes and the alignment pads them to 48, whole rows of 16. Their order must
// match the shaders' constant block.
struct alignas(16) Constants_t {
    Mapping_t viewFromImage;
    Mapping_t textureFromView;
    uint32_t bEncode;
};

/// A layer may have been rendered with another field of view than the lens's.
Mapping_t GetViewFromImage(const HmdMatrix44_t& projection, HmdVector2_t lensExtent) {
    // A projection that was left at zero spreads the layer across the whole rendered image.
    if (projection.m[0][0] == 0 || projection.m[1][1] == 0)
        return {1, 1, 0, 0};
    const float flScaleU = projection.m[0][0] * lensExtent.v[0];
    const float flScaleV = projection.m[1][1] * lensExtent.v[1];
    // With a lens extent of 1 and a projection scale of 0.8, a centred image from 0 to 1 covers
    // 0.1 to 0.9 of the layer's view. An off-centre projection shifts this; the sign differs for v
    // because it runs downwards.
    return {flScaleU, flScaleV, (1 - flScaleU - projection.m[0][2]) / 2,
            (1 - flScaleV + projection.m[1][2]) / 2};
}

/// Eight and ten bits without a curve hold colours that are ready for the panel.
bool ReadsAsLinearLight(gpu::EFormat eFormat) {
    const gpu::FormatInfo_t& info = *gpu::GetFormatInfo(eFormat);
    return info.eKind == gpu::EFormatKind::sRGB || info.unBlockBytes > 4;
}

} // namespace

// The initialisers rely on the order of the members: the lens takes the eye size computed before
// it. A panel 2000 pixels wide gives each eye 1000.
CLayerRenderer::CLayerRenderer(gpu::IDevice& device, uint32_t unPanelWidth, uint32_t unPanelHeight)
    : m_device(device), m_unEyeWidth(unPanelWidth / 2), m_unEyeHeight(unPanelHeight),
      m_lens(m_unEyeWidth, m_unEyeHeight),
      m_pConstants(device.CreateBuffer(
          {.unSize = sizeof(Constants_t), .unBindFlags = gpu::Bind_ConstantBuffer})) {
    const auto setUpStage = [&](gpu::EShaderStage eStage, std::span<const uint32_t> code) {
        gpu::PipelineState_t::Stage_t& stage = m_state.stages[static_cast<size_t>(eStage)];
        stage.pShader = device.CreateShader(eStage, std::as_bytes(code));
        stage.constantBuffers[0] = m_pConstants;
        stage.samplers[0] = device.CreateSamplerState({});
    };
    setUpStage(gpu::EShaderStage::Vertex, k_vertexShader);
    setUpStage(gpu::EShaderStage::Pixel, k_pixelShader);
    // What lies beneath keeps one minus the layer's alpha: at an alpha of 0.25, three quarters of
    // it remain.
    m_state.pBlendState =
        device.CreateBlendState({.bEnable = true, .eDstColor = gpu::EBlendFactor::InvSrcAlpha});
    m_state.pRasterizerState = device.CreateRasterizerState({.eCullMode = gpu::ECullMode::Nothing});
    m_state.pInputLayout = device.CreateInputLayout(k_vertexLayout);
    m_state.unVertexStride = sizeof(Vertex_t);
    m_state.pVertexBuffer = device.CreateBuffer(
        {.unSize = k_unMeshVertices * sizeof(Vertex_t), .unBindFlags = gpu::Bind_VertexBuffer});
    if (m_state.pVertexBuffer)
        UploadMesh(device.GetImmediateContext());
}

bool CLayerRenderer::IsValid() const {
    return m_pConstants && m_state.pVertexBuffer &&
           m_state.stages[static_cast<size_t>(gpu::EShaderStage::Vertex)].pShader &&
           m_state.stages[static_cast<size_t>(gpu::EShaderStage::Pixel)].pShader;
}

void CLayerRenderer::Begin(gpu::IContext& context, gpu::ITexture& surface) {
    m_state.renderTargets[0] = m_device.CreateRenderTargetView(surface);
    // Set in full for each frame, as the output clears the context's state after its last layer.
    context.SetState(m_state);
    context.ClearRenderTarget(*m_state.renderTargets[0], {0, 0, 0, 1});
}

void CLayerRenderer::Draw(gpu::IContext& context, EVREye eEye, const DriverDirectEye_t& layer,
                          gpu::ITexture& texture) {
    const gpu::EFormat eFormat = TypedFormatFromTypeless(texture.GetDesc().eFormat, true);
    gpu::ITexture* const pSource = Resolve(context, texture, eFormat);
    // The right eye reads slice 1 of an array; a texture with a single slice gives slice 0 to both
    // eyes.
    const uint32_t unSlice = std::min<uint32_t>(eEye, texture.GetDesc().unArraySize - 1);
    const auto pView = pSource ? m_device.CreateShaderResourceView(
                                     *pSource, {.eFormat = eFormat, .unFirstSlice = unSlice})
                               : nullptr;
    if (!pView)
        return;

    // For bounds from 0.5 to 1 in u the scale and the offset are both 0.5, so the view's 0 to 1
    // lands on the texture's right half. Swapped bounds give a negative scale and mirror the
    // picture.
    const auto [flMinU, flMinV, flMaxU, flMaxV] = layer.bounds;
    const Constants_t constants{GetViewFromImage(layer.matProjection, m_lens.GetHalfExtent()),
                                {flMaxU - flMinU, flMaxV - flMinV, flMinU, flMinV},
                                ReadsAsLinearLight(eFormat)};
    context.UpdateBuffer(*m_pConstants, 0, std::as_bytes(std::span(&constants, 1)));
    context.SetShaderResources(gpu::EShaderStage::Pixel, 0, std::array{pView.Get()});
    const auto flWidth = static_cast<float>(m_unEyeWidth);
    context.SetViewport(
        {eEye == Eye_Left ? 0 : flWidth, 0, flWidth, static_cast<float>(m_unEyeHeight)});
    context.Draw(k_unMeshVertices);
}

void CLayerRenderer::UploadMesh(gpu::IContext& context) {
    constexpr std::pair<int, int> k_cellCorners[] = {{0, 0}, {1, 0}, {0, 1},
                                                     {0, 1}, {1, 0}, {1, 1}};
    std::vector<Vertex_t> vertices;
    for (int nCell = 0; nCell < k_nMeshCells * k_nMeshCells; ++nCell) {
        for (const auto& [nRight, nDown] : k_cellCorners) {
            // Cell 33 is column 1 of row 1, and its first corner has u and v of 1/32 and the
            // position (-0.9375, 0.9375). v runs down and the position's y up, hence the opposite
            // signs.
            const float u = static_cast<float>(nCell % k_nMeshCells + nRight) / k_nMeshCells;
            const float v = static_cast<float>(nCell / k_nMeshCells + nDown) / k_nMeshCells;
            vertices.push_back({{{2 * u - 1, 1 - 2 * v}}, m_lens.Distort({u, v})});
        }
    }
    context.UpdateBuffer(*m_state.pVertexBuffer, 0, std::as_bytes(std::span(vertices)));
}

// A texture with one sample is returned as it is. Otherwise the result is a copy that the next
// multisampled layer overwrites or replaces, so it must be drawn before the following call. Null
// when the copy could not be created.
gpu::ITexture* CLayerRenderer::Resolve(gpu::IContext& context, gpu::ITexture& texture,
                                       gpu::EFormat eFormat) {
    gpu::TextureDesc_t desc = texture.GetDesc();
    if (desc.unSampleCount == 1)
        return &texture;
    desc.unSampleCount = 1;
    desc.unMiscFlags = 0;
    if (!m_pResolved || m_pResolved->GetDesc() != desc)
        m_pResolved = m_device.CreateTexture(desc);
    for (uint32_t unSlice = 0; m_pResolved && unSlice < desc.unArraySize; ++unSlice)
        context.ResolveSubresource(*m_pResolved, unSlice, texture, unSlice, eFormat);
    return m_pResolved.Get();
}
