/*
 * Draws up to two textured quads per frame into a window: a picture opened from a shared texture
 * handle, and over it an image copied from the caller's memory. Init brings up the device, shaders
 * and projection, and has to succeed before pictures or frames are accepted. The setters open or
 * fill textures and place the quads, and Render later combines them with the pan, zoom and flags
 * held by the base class. Opened pictures live in a small cache that owns their views, while the
 * current picture is a borrowed pointer into it, so each eviction has to keep the two in step.
 */
#include "vrcommon/d3drenderer/d3drenderer.h"

#include "tandril/resources.h"
#include "tandril/tandril_api.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcore/log.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Both the size of the load buffer and the largest shader accepted.
constexpr uint32_t k_unMaxShaderSize = 65536;
constexpr char k_szVertexShader[] = "shaders/d3d11/layerscope_vs.fxo";
constexpr char k_szPixelShader[] = "shaders/d3d11/layerscope_ps.fxo";
// The view puts the plane z = 0 at depth 1, which lies between these two.
constexpr float k_flNearPlane = 0.1f;
constexpr float k_flFarPlane = 1000.0f;

/// POSITION, COLOR and TEXCOORD, one after the other.
constexpr std::array<gpu::InputElement_t, 3> k_inputLayout{{
    {0, gpu::EFormat::R32G32B32_Float, offsetof(RendererVertex_t, position)},
    {1, gpu::EFormat::R32G32B32A32_Float, offsetof(RendererVertex_t, color)},
    {2, gpu::EFormat::R32G32_Float, offsetof(RendererVertex_t, texCoord)},
}};

/// The shader's byte code, empty for a missing file; nothing, and a log line, for one that is too
/// large.
std::optional<std::span<const std::byte>> LoadShader(vr::IVRResources& resources,
                                                     const char* pchName, bool bVertex,
                                                     std::vector<char>& buffer) {
    // The returned size is that of the resource, so a value above the limit means it did not fit
    // the buffer. The span handed back points into that buffer and lasts only until the next load
    // into it.
    const uint32_t unSize = resources.LoadSharedResource(pchName, buffer.data(), k_unMaxShaderSize);
    if (unSize > k_unMaxShaderSize) {
        if (bVertex)
            LogWithLevel(
                LogLevel_Error,
                "CD3DRenderer::CreateShaders: Failed to load vertex shader %s! (size=%d)\n",
                pchName, int(unSize));
        else
            LogWithLevel(LogLevel_Error,
                         "CD3DRenderer::CreateShaders: Failed to load pixel shader %s! (size=%d)\n",
                         pchName, int(unSize));
        // Nothing, unlike an empty span, tells the caller that the failure is already logged.
        return std::nullopt;
    }
    return std::as_bytes(std::span(buffer).first(unSize));
}

} // namespace

// The renderer comes back idle; Init has to succeed before it draws.
std::unique_ptr<IRenderer> CreateD3DRenderer() {
    return std::make_unique<CD3DRenderer>();
}

CD3DRenderer::~CD3DRenderer() {
    Shutdown();
}

// Refuses a second call until Shutdown has run, and a window of 0. A size of zero is filled in
// from the window, as both members are passed by reference.
bool CD3DRenderer::Init(int32_t nWidth, int32_t nHeight, uint64_t ulWindow) {
    if (m_bInitialized || ulWindow == 0)
        return false;
    m_nWindowWidth = nWidth;
    m_nWindowHeight = nHeight;
    auto pD3D11 = std::make_unique<CD3D11>();
    if (!pD3D11->Init(m_nWindowWidth, m_nWindowHeight, ulWindow) ||
        !CreateShaders(*pD3D11->GetDevice())) {
        // The shader objects go while the local device is still alive; it is destroyed on return.
        // The renderer is then back in its idle state and Init may be tried again.
        m_pVertexShader = m_pPixelShader = nullptr;
        m_pInputLayout = nullptr;
        m_pConstantBuffer = nullptr;
        m_pSampler = nullptr;
        m_nWindowWidth = m_nWindowHeight = 0;
        return false;
    }
    m_pD3D11 = std::move(pD3D11);
    m_projection = MakeOrthographicProjection(float(m_nWindowWidth), float(m_nWindowHeight));
    // Drops any pan and zoom set before Init.
    SetTransform(0, 0, 1);
    UpdateTransforms();
    m_nativeDevice = {m_pD3D11->GetDevice(), vr::TextureType_DirectX};
    m_bInitialized = true;
    return true;
}

// Stops at the first failure and leaves earlier objects in the members for Init to drop. Both
// shaders share one load buffer, so the vertex code has to be used up before the pixel shader is
// loaded over it.
bool CD3DRenderer::CreateShaders(gpu::IDevice& device) {
    vr::IVRResources* pResources = vr::VRResources();
    if (!pResources)
        return false;
    std::vector<char> buffer(k_unMaxShaderSize);
    const std::optional<std::span<const std::byte>> vertexCode =
        LoadShader(*pResources, k_szVertexShader, true, buffer);
    if (!vertexCode)
        return false;
    // The layout is made for the vertex stage's code, so without code there is no layout.
    m_pInputLayout = vertexCode->empty() ? nullptr : device.CreateInputLayout(k_inputLayout);
    if (!m_pInputLayout) {
        LogWithLevel(LogLevel_Error,
                     "CD3DRenderer::CreateShaders: Failed to create input layout for vertex "
                     "shader %s!\n",
                     k_szVertexShader);
        return false;
    }
    m_pVertexShader = device.CreateShader(gpu::EShaderStage::Vertex, *vertexCode);
    if (!m_pVertexShader) {
        LogWithLevel(LogLevel_Error,
                     "CD3DRenderer::CreateShaders: Failed to create vertex shader %s!\n",
                     k_szVertexShader);
        return false;
    }
    const std::optional<std::span<const std::byte>> pixelCode =
        LoadShader(*pResources, k_szPixelShader, false, buffer);
    if (!pixelCode)
        return false;
    m_pPixelShader =
        pixelCode->empty() ? nullptr : device.CreateShader(gpu::EShaderStage::Pixel, *pixelCode);
    if (!m_pPixelShader) {
        LogWithLevel(LogLevel_Error,
                     "CD3DRenderer::CreateShaders: Failed to create pixel shader %s!\n",
                     k_szPixelShader);
        return false;
    }
    // Dynamic and writable by the CPU, because SetShaderParameters refills it for each draw.
    m_pConstantBuffer = device.CreateBuffer({.unSize = sizeof(RendererConstants_t),
                                             .eUsage = gpu::EUsage::Dynamic,
                                             .unBindFlags = gpu::Bind_ConstantBuffer,
                                             .unCpuAccessFlags = gpu::CpuAccess_Write});
    if (!m_pConstantBuffer) {
        LogWithLevel(LogLevel_Error, "CD3DRenderer::CreateShaders: Failed to constant buffer!\n");
        return false;
    }
    m_pSampler = device.CreateSamplerState({.eFilter = gpu::EFilter::LinearMipPoint,
                                            .eAddressU = gpu::EAddressMode::Wrap,
                                            .eAddressV = gpu::EAddressMode::Wrap,
                                            .unMaxAnisotropy = 1,
                                            .flMaxLOD = std::numeric_limits<float>::max()});
    if (!m_pSampler) {
        LogWithLevel(LogLevel_Error, "CD3DRenderer::CreateShaders: Failed to sampler state!\n");
        return false;
    }
    return true;
}

// The origin is the window's centre and one unit is one pixel. For a width of 800, x = 400 maps to
// 400 * 2 / 800 = 1, the right edge. Depth maps 0.1 to 0 and 1000 to 1, and w stays 1, so there is
// no perspective. Neither side may be zero.
CD3DRenderer::Matrix_t CD3DRenderer::MakeOrthographicProjection(float flWidth, float flHeight) {
    Matrix_t projection = Matrix_t::Zero();
    projection(0, 0) = 2.0f / flWidth;
    projection(1, 1) = 2.0f / flHeight;
    projection(2, 2) = 1.0f / (k_flFarPlane - k_flNearPlane);
    projection(2, 3) = k_flNearPlane / (k_flNearPlane - k_flFarPlane);
    projection(3, 3) = 1.0f;
    return projection;
}

// Here the axes come out as plain x, y and z, so the matrix only moves: view(2, 3) is 1, and a
// point at z = 0 lands at depth 1. That is beyond the near plane at 0.1, so the quads are not
// clipped.
CD3DRenderer::Matrix_t CD3DRenderer::MakeView() {
    const Eigen::Vector3f eye(0, 0, -1);
    const Eigen::Vector3f zAxis = (Eigen::Vector3f::Zero() - eye).normalized();
    const Eigen::Vector3f xAxis = Eigen::Vector3f::UnitY().cross(zAxis).normalized();
    const Eigen::Vector3f yAxis = zAxis.cross(xAxis);
    Matrix_t view = Matrix_t::Identity();
    view.block<1, 3>(0, 0) = xAxis.transpose();
    view.block<1, 3>(1, 0) = yAxis.transpose();
    view.block<1, 3>(2, 0) = zAxis.transpose();
    view(0, 3) = -xAxis.dot(eye);
    view(1, 3) = -yAxis.dot(eye);
    view(2, 3) = -zAxis.dot(eye);
    return view;
}

// The product applies its right side first, so the zoom does not scale the pan: with scale 2 and
// offset 10, x = 5 becomes 5 * 2 + 10 = 20.
CD3DRenderer::Matrix_t CD3DRenderer::MakeWorld(float flOffsetX, float flOffsetY, float flScale) {
    const Eigen::Affine3f world =
        Eigen::Translation3f(flOffsetX, flOffsetY, 0) * Eigen::Scaling(flScale, flScale, 1.0f);
    return world.matrix();
}

RendererConstants_t CD3DRenderer::MakeConstants(const Matrix_t& world, const Matrix_t& view,
                                                const Matrix_t& projection, bool bLinear) {
    // Row by row: each matrix transposed, as the shaders multiply a row vector from the left.
    const auto store = [](const Matrix_t& matrix, std::array<float, 16>& out) {
        // Eigen converts between the storage orders on assignment, so element (0, 3), the x
        // offset, lands at index 3 of the array.
        Eigen::Map<Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(out.data()) = matrix;
    };
    RendererConstants_t constants{};
    store(world, constants.world);
    store(view, constants.view);
    store(projection, constants.projection);
    constants.unLinear = bLinear ? 1 : 0;
    return constants;
}

// Recomputed from the pan and zoom of the base class, whose setter only stores them.
void CD3DRenderer::UpdateTransforms() {
    m_world = MakeWorld(m_flOffsetX, m_flOffsetY, m_flScale);
    m_view = MakeView();
}

// Makes the shared texture behind the view the current picture, from the cache if its handle is
// known. False means there is nothing to draw from, and both callers then leave their quad as it
// was.
bool CD3DRenderer::OpenOverlayViewTexture(const vr::OverlayView_t& view) {
    if (!m_bInitialized || view.texture.eType != vr::TextureType_DXGISharedHandle)
        return false;
    const auto ulHandle = uint64_t(reinterpret_cast<uintptr_t>(view.texture.pHandle));
    // A hit keeps the view format chosen when the handle was first opened. The image size needs no
    // update either: eviction leaves only pictures of the size opened last, so each entry shares
    // it.
    if (const auto cached = m_textureCache.find(ulHandle); cached != m_textureCache.end()) {
        m_pCurrentPictureView = cached->second.pView.Get();
        m_bCurrentPictureDecodesSrgb = cached->second.bDecodesSrgb;
    } else {
        if (ulHandle == 0)
            return false;
        gpu::IDevice& device = *m_pD3D11->GetDevice();
        const gpu::CRef<gpu::ITexture> pTexture =
            device.OpenSharedTexture(gpu::SharedHandle_t(ulHandle));
        if (!pTexture)
            return false;
        const gpu::TextureDesc_t& desc = pTexture->GetDesc();
        const bool bLinear = view.texture.eColorSpace == vr::ColorSpace_Linear;
        const gpu::EFormat eViewFormat = TypedFormatFromTypeless(desc.eFormat, bLinear);
        gpu::CRef<gpu::IShaderResourceView> pView =
            device.CreateShaderResourceView(*pTexture, {.eFormat = eViewFormat});
        if (!pView)
            return false;
        // Remembered because the format picked may decode sRGB even for a picture declared linear,
        // and Render has to know. An unknown format counts as not decoding.
        const gpu::FormatInfo_t* pFormat = gpu::GetFormatInfo(eViewFormat);
        const bool bDecodesSrgb = pFormat && pFormat->eKind == gpu::EFormatKind::sRGB;
        m_nImageWidth = int32_t(desc.unWidth);
        m_nImageHeight = int32_t(desc.unHeight);
        // Has to come before the new picture becomes current, since evicting the old current one
        // sets that pointer to null.
        EvictForNewTexture(desc.unWidth, desc.unHeight);
        // Taken before the reference moves into the cache, which then owns the view and keeps this
        // pointer valid.
        m_pCurrentPictureView = pView.Get();
        m_bCurrentPictureDecodesSrgb = bDecodesSrgb;
        m_textureCache[ulHandle] = {std::move(pView), desc.unWidth, desc.unHeight, bDecodesSrgb};
        m_cacheOrder.push_back(ulHandle);
    }
    m_pictureBounds = view.bounds;
    return m_nImageWidth != 0 && m_nImageHeight != 0 && m_pCurrentPictureView;
}

// Keeps the map and the order list holding the same handles, each once.
void CD3DRenderer::EvictForNewTexture(uint32_t unWidth, uint32_t unHeight) {
    // Removes the map entry only; the order list is left to the callers, as one of them is walking
    // it at that moment. A current picture that goes is forgotten, so no draw uses a released
    // view.
    const auto evict = [&](uint64_t ulHandle) {
        const auto entry = m_textureCache.find(ulHandle);
        if (entry->second.pView.Get() == m_pCurrentPictureView)
            m_pCurrentPictureView = nullptr;
        m_textureCache.erase(entry);
    };
    std::erase_if(m_cacheOrder, [&](uint64_t ulHandle) {
        const CachedView_t& cached = m_textureCache.at(ulHandle);
        if (cached.unWidth == unWidth && cached.unHeight == unHeight)
            return false;
        evict(ulHandle);
        return true;
    });
    // Stops one below the limit to leave room for the caller's entry: with 5 held, the oldest
    // goes, 4 remain and the new one makes 5 again.
    while (m_cacheOrder.size() >= k_unMaxCachedViews) {
        evict(m_cacheOrder.front());
        m_cacheOrder.erase(m_cacheOrder.begin());
    }
}

// Places the picture in a rectangle of window pixels, stretched to fill it whatever its aspect.
// The rectangle is converted with the present window size, so it has to be set again after a
// resize.
bool CD3DRenderer::SetOverlayViewRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                                      const vr::OverlayView_t* pView) {
    if (!pView || !OpenOverlayViewTexture(*pView))
        return false;
    if (!m_pPictureQuad)
        m_pPictureQuad = std::make_unique<CTexturedQuad>();
    CTexturedQuad::Geometry_t geometry =
        CTexturedQuad::FromPixels(nX, nY, nWidth, nHeight, m_nWindowWidth, m_nWindowHeight);
    geometry.bounds = m_pictureBounds;
    return m_pPictureQuad->Update(m_pD3D11.get(), geometry);
}

// Centres the picture at its own aspect. A 1600 by 900 picture in an 800 by 600 window is fitted
// to 800 by 450, so the quad runs from -400 to 400 and from 225 down to -225. The texture is
// opened first because the fit depends on its size.
bool CD3DRenderer::SetOverlayView(const vr::OverlayView_t* pView) {
    if (!pView || !OpenOverlayViewTexture(*pView))
        return false;
    if (!m_pPictureQuad)
        m_pPictureQuad = std::make_unique<CTexturedQuad>();
    float flWidth = 0;
    float flHeight = 0;
    GetFittedImageSize(&flWidth, &flHeight);
    return m_pPictureQuad->Update(m_pD3D11.get(), {.flLeft = -flWidth / 2,
                                                   .flRight = flWidth / 2,
                                                   .flTop = flHeight / 2,
                                                   .flBottom = -flHeight / 2,
                                                   .bounds = m_pictureBounds});
}

// The picture quad stays, but with no current view SetShaderParameters turns its draw away until a
// picture is set again.
void CD3DRenderer::ClearTextureCache() {
    m_textureCache.clear();
    m_cacheOrder.clear();
    m_pCurrentPictureView = nullptr;
}

// False means that the draw has to be skipped, because there is no picture or the constants could
// not be written.
bool CD3DRenderer::SetShaderParameters(gpu::IContext& context, gpu::IShaderResourceView* pView,
                                       bool bLinear) {
    if (!pView)
        return false;
    gpu::Mapped_t mapped;
    // Discarding hands out fresh memory, so the constants of an earlier draw in the same frame
    // stay intact for the GPU, although both quads use this one buffer.
    if (context.Map(*m_pConstantBuffer, 0, gpu::EMapType::WriteDiscard, mapped) != gpu::EResult::Ok)
        return false;
    const RendererConstants_t constants = MakeConstants(m_world, m_view, m_projection, bLinear);
    std::memcpy(mapped.pData, &constants, sizeof(constants));
    context.Unmap(*m_pConstantBuffer, 0);
    gpu::IBuffer* const pBuffer = m_pConstantBuffer.Get();
    context.SetConstantBuffers(gpu::EShaderStage::Vertex, 0, {&pBuffer, 1});
    context.SetConstantBuffers(gpu::EShaderStage::Pixel, 0, {&pBuffer, 1});
    context.SetShaderResources(gpu::EShaderStage::Pixel, 0, {&pView, 1});
    return true;
}

// Sets up the pipeline for one quad and draws it. A null blend state turns blending off, so the
// quad overwrites what is behind it.
void CD3DRenderer::DrawQuad(gpu::IContext& context, const CTexturedQuad& quad,
                            gpu::IBlendState* pBlend, gpu::IShaderResourceView* pView,
                            bool bLinear) {
    context.SetVertexBuffer(quad.GetVertexBuffer(), sizeof(RendererVertex_t));
    context.SetIndexBuffer(quad.GetIndexBuffer(), gpu::EIndexFormat::UInt32);
    context.SetTopology(gpu::ETopology::TriangleList);
    context.SetBlendState(pBlend);
    if (!SetShaderParameters(context, pView, bLinear))
        return;
    context.SetInputLayout(m_pInputLayout.Get());
    context.SetShader(gpu::EShaderStage::Vertex, m_pVertexShader.Get());
    context.SetShader(gpu::EShaderStage::Pixel, m_pPixelShader.Get());
    gpu::ISamplerState* const pSampler = m_pSampler.Get();
    context.SetSamplers(gpu::EShaderStage::Pixel, 0, {&pSampler, 1});
    context.DrawIndexed(CTexturedQuad::k_unIndexCount);
}

// True means a frame was presented, even if it holds only the clear colour. The picture has to be
// drawn before the image, as only the order puts one over the other, and both share the world
// matrix, so the image pans and zooms along with the picture.
bool CD3DRenderer::Render() {
    if (!m_bInitialized)
        return false;
    // Picks up a SetTransform made since the last frame.
    UpdateTransforms();
    m_pD3D11->BeginScene(m_clearColor);
    gpu::IContext& context = *m_pD3D11->GetContext();
    if (m_pPictureQuad && m_pPictureQuad->HasBuffers())
        // Linear texels behind a view that decodes them as sRGB are decoded once too often; a
        // view that reads them as they are needs nothing.
        DrawQuad(context, *m_pPictureQuad, m_bOpaque ? nullptr : m_pD3D11->GetAlphaBlendState(),
                 m_pCurrentPictureView, m_bLinear && m_bCurrentPictureDecodesSrgb);
    // The image's colours are already multiplied by its alpha, and the opacity scales all four.
    if (m_pOverlayQuad && m_pOverlayQuad->HasBuffers() && m_pOverlayTextureView)
        DrawQuad(context, *m_pOverlayQuad, m_pD3D11->GetPremultipliedBlendState(),
                 m_pOverlayTextureView.Get(), false);
    m_pD3D11->EndScene();
    return true;
}

// The current size succeeds at once without touching the swap chain, and an empty one, such as
// that of a minimised window, is refused. The new size is stored only after the targets exist.
// Quads are not rebuilt here and keep their geometry until the next setter call.
bool CD3DRenderer::Resize(int32_t nWidth, int32_t nHeight) {
    if (!m_bInitialized)
        return false;
    if (nWidth == m_nWindowWidth && nHeight == m_nWindowHeight)
        return true;
    if (nWidth <= 0 || nHeight <= 0 || !m_pD3D11->Resize(nWidth, nHeight))
        return false;
    m_nWindowWidth = nWidth;
    m_nWindowHeight = nHeight;
    m_projection = MakeOrthographicProjection(float(nWidth), float(nHeight));
    UpdateTransforms();
    return true;
}

// Presents a whole frame of one colour without any quad. The colour is taken as linear, and the
// alpha is ignored because BeginScene clears to opaque.
void CD3DRenderer::Clear(float flRed, float flGreen, float flBlue, float) {
    if (!m_bInitialized)
        return;
    m_pD3D11->BeginScene({flRed, flGreen, flBlue});
    m_pD3D11->EndScene();
}

// Copies the pixels, so the caller's memory is free again on return. They have to be tightly
// packed rows of four bytes per pixel, in the order red, green, blue, alpha.
void CD3DRenderer::SetOverlayImage(uint32_t unWidth, uint32_t unHeight, const void* pPixels) {
    if (!m_bInitialized || !pPixels || unWidth == 0 || unHeight == 0)
        return;
    // A texture cannot change its size, so another size drops it together with its view; the same
    // size is refilled in place.
    if (m_pOverlayTexture && (m_pOverlayTexture->GetDesc().unWidth != unWidth ||
                              m_pOverlayTexture->GetDesc().unHeight != unHeight)) {
        m_pOverlayTextureView = nullptr;
        m_pOverlayTexture = nullptr;
    }
    gpu::IDevice& device = *m_pD3D11->GetDevice();
    if (!m_pOverlayTexture) {
        m_pOverlayTexture = device.CreateTexture({.unWidth = unWidth,
                                                  .unHeight = unHeight,
                                                  .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                                                  .eUsage = gpu::EUsage::Dynamic,
                                                  .unBindFlags = gpu::Bind_ShaderResource,
                                                  .unCpuAccessFlags = gpu::CpuAccess_Write});
        if (!m_pOverlayTexture)
            return;
        m_pOverlayTextureView = device.CreateShaderResourceView(*m_pOverlayTexture);
    }
    gpu::IContext& context = *m_pD3D11->GetContext();
    gpu::Mapped_t mapped;
    if (context.Map(*m_pOverlayTexture, 0, gpu::EMapType::WriteDiscard, mapped) != gpu::EResult::Ok)
        return;
    const size_t unRowBytes = size_t(unWidth) * 4;
    const auto* pSource = static_cast<const std::byte*>(pPixels);
    auto* pTarget = static_cast<std::byte*>(mapped.pData);
    // Rows in the mapped texture may be padded. At width 100 a source row has 400 bytes; with a
    // pitch of 512, row 2 is read from offset 800 and written at 1024. Without padding one copy
    // does it all.
    if (mapped.unRowPitch == unRowBytes) {
        std::memcpy(pTarget, pSource, unRowBytes * unHeight);
    } else {
        for (uint32_t unRow = 0; unRow < unHeight; ++unRow)
            std::memcpy(pTarget + size_t(unRow) * mapped.unRowPitch, pSource + unRow * unRowBytes,
                        unRowBytes);
    }
    context.Unmap(*m_pOverlayTexture, 0);
}

// Independent of SetOverlayImage, in either order: Render draws the image only once both the quad
// and the texture view exist. The opacity travels in the quad's geometry, so changing it means
// another call.
void CD3DRenderer::SetOverlayImageRect(int32_t nX, int32_t nY, int32_t nWidth, int32_t nHeight,
                                       float flAlpha) {
    if (!m_pOverlayQuad)
        m_pOverlayQuad = std::make_unique<CTexturedQuad>();
    CTexturedQuad::Geometry_t geometry =
        CTexturedQuad::FromPixels(nX, nY, nWidth, nHeight, m_nWindowWidth, m_nWindowHeight);
    geometry.flAlpha = flAlpha;
    // Without its quad the image is left out of the frame, instead of being shown at an outdated
    // place.
    if (!m_pOverlayQuad->Update(m_pD3D11.get(), geometry))
        m_pOverlayQuad.reset();
}

void CD3DRenderer::ReleaseQuads() {
    m_pPictureQuad.reset();
    m_pOverlayQuad.reset();
}

// Runs from the destructor too, and also when Init never succeeded: each step copes with members
// that are already null.
void CD3DRenderer::Shutdown() {
    if (m_pD3D11 && m_pD3D11->GetContext()) {
        gpu::IContext& context = *m_pD3D11->GetContext();
        // Empties the slots that SetShaderParameters and DrawQuad filled, so the context holds no
        // reference to the objects released next.
        context.SetConstantBuffers(gpu::EShaderStage::Vertex, 0, std::array<gpu::IBuffer*, 1>{});
        context.SetShaderResources(gpu::EShaderStage::Pixel, 0,
                                   std::array<gpu::IShaderResourceView*, 1>{});
        context.SetSamplers(gpu::EShaderStage::Pixel, 0, std::array<gpu::ISamplerState*, 1>{});
    }
    m_pOverlayTextureView = nullptr;
    m_pOverlayTexture = nullptr;
    m_pSampler = nullptr;
    m_pConstantBuffer = nullptr;
    m_pInputLayout = nullptr;
    m_pPixelShader = nullptr;
    m_pVertexShader = nullptr;
    ClearTextureCache();
    ReleaseQuads();
    // The device goes after everything that was made from it.
    m_pD3D11.reset();
    m_nativeDevice = {nullptr, vr::TextureType_DirectX};
    m_pictureBounds = {0, 0, 1, 1};
    // Last, as it clears the initialized flag, after which Init is accepted again.
    CBaseRenderer::Shutdown();
}
