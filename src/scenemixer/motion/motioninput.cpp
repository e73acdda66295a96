/*
 * Prepares, for each eye, the pair of small images that a motion estimator compares: the current
 * scene and the previous one reprojected to match it. Create allocates everything and must succeed
 * before the other methods are used; BuildEyeMasks then fits the meshes and masks to the visible
 * area and can be run again with a reprojection. Each frame, Prepare fills a slot from the scene
 * and from the slot before it, and Convert draws either image into a surface of the estimator's.
 * The slots are used in turn, so a frame's downsampled image outlives it by at least one Prepare.
 */
#include "scenemixer/motion/motioninput.h"

#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/vrrenderer/visibleareagrid.h"
#include "vrcore/log.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

const char* const k_eyeNames[] = {"L", "R"};
/// Rows of the attenuation texture per radian of vertical field of view: one per 6°.
constexpr float k_flAttenuationRowsPerRadian = 9.549296f;

/// The primary constants of the preparation draws; motionprepareconstants.glsl reads them.
struct MotionPrepareConstants_t {
    // The layout has to match the shader's byte for byte. The unused arrays only hold the offsets:
    // two matrices take 128 bytes and 18 floats 72, which puts halfTexel at 200; its 8 bytes and
    // 12 more floats put unPreparation at 256.
    vr::HmdMatrix44_t matReferenceWorldToEye;
    vr::HmdMatrix44_t matReferenceInverseProjection;
    std::array<float, 18> unused0;
    std::array<float, 2> halfTexel;
    std::array<float, 12> unused1;
    uint32_t unPreparation;
    std::array<uint32_t, 3> unused2;
};
static_assert(offsetof(MotionPrepareConstants_t, halfTexel) == 200);
static_assert(offsetof(MotionPrepareConstants_t, unPreparation) == 256);
// 17 registers of 16 bytes; a constant buffer's size has to be a multiple of 16 in Direct3D 11.
static_assert(sizeof(MotionPrepareConstants_t) == 272);

/// Of a triangle strip or list drawn with the unlit shaders.
struct StripVertex_t {
    float x, y; ///< Clip space, y up.
    float u, v; ///< y down.
    float flUnused;
};
static_assert(sizeof(StripVertex_t) == 20);

// Takes a point in 0 to 1 with y down: (0, 0) becomes the clip space corner (-1, 1), and (1, 1)
// becomes (1, -1).
StripVertex_t ToVertex(const vr::HmdVector2_t& point, float u, float v) {
    return {2 * point.v[0] - 1, 1 - 2 * point.v[1], u, v, 0};
}

/// The outline, in the order of a triangle strip: from both ends towards the middle.
std::vector<StripVertex_t> ZigZag(const std::vector<vr::HmdVector2_t>& loop) {
    std::vector<StripVertex_t> strip;
    const size_t n = loop.size();
    strip.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Even steps walk forwards from the start and odd ones backwards from the end: six points
        // come out as 0, 5, 1, 4, 2, 3. Each new point forms a triangle with the two before it,
        // which fills a convex outline without a centre vertex or indices.
        const vr::HmdVector2_t& point = loop[i % 2 == 0 ? i / 2 : n - (i + 1) / 2];
        strip.push_back(ToVertex(point, point.v[0], point.v[1]));
    }
    return strip;
}

/// The tangents of eye 0's half angles up and down; 45° each without a headset to ask.
std::pair<float, float> GetVerticalTangents() {
    // The left and right tangents are fetched only because the call fills in all four.
    float flLeft = -1, flRight = 1, flTop = -1, flBottom = 1;
    if (vr::IVRSystem* pSystem = vr_internal::VRSystem())
        pSystem->GetProjectionRaw(vr::Eye_Left, &flLeft, &flRight, &flTop, &flBottom);
    return {flTop, flBottom};
}

} // namespace

// The result is empty when the renderer fails, and every caller has to test it. Only the textures
// that are drawn to or handed to another API ask for the renderable and shareable flags.
COwnedTexture CMotionInput::CreateTexture(const char* pchName, uint32_t unWidth, uint32_t unHeight,
                                          ETextureFormat eFormat, bool bRenderable,
                                          bool bShareable) {
    TextureCreateInfo info{.eFormat = eFormat, .pchDebugName = pchName};
    info.flags.bRenderable = bRenderable;
    info.flags.bShareable = bShareable;
    return {*m_pRenderer, m_pRenderer->CreateTexture(unWidth, unHeight, &info)};
}

bool CMotionInput::Create(IVRRenderer& renderer, uint32_t unWidth, uint32_t unHeight,
                          uint32_t unGridWidth, uint32_t unGridHeight) {
    // Set first, because the helpers below take the renderer and the sizes from the members.
    m_pRenderer = &renderer;
    m_unWidth = unWidth;
    m_unHeight = unHeight;
    m_unGridWidth = unGridWidth;
    m_unGridHeight = unGridHeight;
    if (!CreateSlotTextures() || !CreatePipelineObjects())
        return false;

    // Sizes the attenuation texture by angle, not by pixels: half angles of 50° and 55° make 105°,
    // which is 17.5 rows, cut to 17. The absolute values make the signs of the tangents
    // irrelevant.
    const auto [flTop, flBottom] = GetVerticalTangents();
    const auto unAttenuationHeight =
        static_cast<uint32_t>((std::atan(std::abs(flTop)) + std::atan(std::abs(flBottom))) *
                              k_flAttenuationRowsPerRadian);
    // Keeps the vector grid's aspect ratio: a 100×120 grid with 17 rows gives 14.17, cut to 14
    // columns.
    const auto unAttenuationWidth =
        static_cast<uint32_t>(static_cast<float>(unGridWidth) / static_cast<float>(unGridHeight) *
                              static_cast<float>(unAttenuationHeight));
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
        if (!CreateEyeTextures(unEye, unAttenuationWidth, unAttenuationHeight))
            return false;
        // Runs after the textures and pipeline objects exist, as it draws the hidden area mask
        // with them and clears the slots. Null means no reprojection.
        if (!BuildEyeMasks(unEye, nullptr))
            return false;
    }
    return true;
}

bool CMotionInput::CreateSlotTextures() {
    for (uint32_t unSlot = 0; unSlot < k_unSlots; ++unSlot)
        for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
            SlotEye_t& slot = m_slots[unSlot][unEye];
            // The names are for debugging only, for example "Texture[MV0]MaskedRGB(L1)" for slot
            // 0, left eye, second image.
            const std::string sSlot = "Texture[MV" + std::to_string(unSlot) + "]";
            slot.downsampled =
                CreateTexture((sSlot + "DownsampleRGB(" + k_eyeNames[unEye] + ")").c_str(),
                              m_unWidth, m_unHeight, TextureFormat_R8G8B8A8_SRGB, true, true);
            if (!slot.downsampled) {
                LogWithLevel(LogLevel_Error,
                             "Failed to create motion vector downsampled rgb texture!\n");
                return false;
            }
            // Prepare draws only inside the visible strip, so whatever lies outside it keeps this
            // cleared value.
            m_pRenderer->ClearTexture(slot.downsampled, nullptr);
            // Image 0 is the current frame with its hidden area masked, image 1 the previous frame
            // reprojected.
            for (uint32_t k = 0; k < 2; ++k) {
                const std::string sName =
                    sSlot + "MaskedRGB(" + k_eyeNames[unEye] + std::to_string(k) + ")";
                slot.masked[k] = CreateTexture(sName.c_str(), m_unWidth, m_unHeight,
                                               TextureFormat_R8G8B8A8_SRGB, true, true);
                if (!slot.masked[k]) {
                    LogWithLevel(LogLevel_Error,
                                 "Failed to create motion vector masked rgb texture!\n");
                    return false;
                }
                m_pRenderer->ClearTexture(slot.masked[k], nullptr);
                slot.maskedHandles[k] = m_pRenderer->GetTextureSharedHandle(slot.masked[k]);
                // A second view of the same texels, not a copy: it is imported as linear colour,
                // and Convert samples it for NV12 in place of the sRGB texture. It has to be made
                // anew whenever the masked texture is.
                slot.maskedEncoded[k] = {
                    *m_pRenderer,
                    m_pRenderer->ImportTextureFromNativeTexture(
                        m_pRenderer->GetNativeTexture(slot.masked[k]), vr::ColorSpace_Linear)};
                if (!slot.maskedEncoded[k]) {
                    LogWithLevel(LogLevel_Error,
                                 "Failed to create motion vector masked rgb texture!\n");
                    return false;
                }
            }
        }
    return true;
}

// The state shared by all draws of this class. Each object is tested on its own, so that the log
// tells which one failed.
bool CMotionInput::CreatePipelineObjects() {
    IVRRenderer& renderer = *m_pRenderer;
    m_constants = {renderer, renderer.CreateConstantBuffer(sizeof(MotionPrepareConstants_t))};
    if (!m_constants) {
        LogWithLevel(LogLevel_Error, "Failed to create primary constant buffer!\n");
        return false;
    }
    m_defaultBlend = {renderer, renderer.CreateBlendState({})};
    if (!m_defaultBlend) {
        LogWithLevel(LogLevel_Error, "Failed to create default blend state!\n");
        return false;
    }
    // Blending for premultiplied alpha: the result is the source plus the target times one minus
    // the source's alpha. A source texel of all zeros leaves the target alone, and one with alpha
    // 1 replaces it.
    m_alphaBlend = {renderer, renderer.CreateBlendState({.bBlendEnable = true,
                                                         .eSrcColor = BlendFactor_One,
                                                         .eDstColor = BlendFactor_InvSrcAlpha,
                                                         .eSrcAlpha = BlendFactor_One,
                                                         .eDstAlpha = BlendFactor_InvSrcAlpha})};
    if (!m_alphaBlend) {
        LogWithLevel(LogLevel_Error, "Failed to create alpha blend state!\n");
        return false;
    }
    // Nothing is culled, so neither the outlines nor the strips made from them need a particular
    // winding.
    m_rasterizer = {renderer, renderer.CreateRasterizerState({.eCullMode = CullMode_None})};
    if (!m_rasterizer) {
        LogWithLevel(LogLevel_Error, "Failed to create rasterizer state!\n");
        return false;
    }
    m_noDepth = {renderer, renderer.CreateDepthStencilState({})};
    if (!m_noDepth) {
        LogWithLevel(LogLevel_Error, "Failed to create depth stencil state no depth test!\n");
        return false;
    }
    // Sampling outside the texture gives black instead of smearing the edge texels, which matters
    // when a reprojected position falls beyond the previous image.
    m_sampler = {renderer, renderer.CreateSampler({.eFilter = Filter_Linear,
                                                   .eAddressU = AddressMode_Border,
                                                   .eAddressV = AddressMode_Border,
                                                   .eBorderColor = BorderColor_OpaqueBlack,
                                                   .flMaxLOD = 16,
                                                   .flLODBias = 0})};
    if (!m_sampler) {
        LogWithLevel(LogLevel_Error, "Failed to create sampler state!\n");
        return false;
    }
    return true;
}

bool CMotionInput::CreateEyeTextures(uint32_t unEye, uint32_t unAttenuationWidth,
                                     uint32_t unAttenuationHeight) {
    Eye_t& eye = m_eyes[unEye];
    for (uint32_t k = 0; k < 2; ++k) {
        const std::string sName =
            "Texture[MV" + std::to_string(k) + "]Scratch(" + k_eyeNames[unEye] + ")";
        // One texel per cell of the vector grid, in signed 16-bit integers. It is not shareable,
        // unlike the masked images.
        eye.scratch[k] = CreateTexture(sName.c_str(), m_unGridWidth, m_unGridHeight,
                                       TextureFormat_R16G16B16A16_SInt, true, false);
        if (!eye.scratch[k]) {
            LogWithLevel(LogLevel_Error, "Failed to create motion vector scratch texture!\n");
            return false;
        }
    }
    const std::string sName = std::string("Texture[MV]Attenuation(") + k_eyeNames[unEye] + ")";
    eye.attenuation = CreateTexture(sName.c_str(), unAttenuationWidth, unAttenuationHeight,
                                    TextureFormat_R8G8B8A8, true, false);
    if (!eye.attenuation) {
        LogWithLevel(LogLevel_Error,
                     "Failed to create motion vector attenuation texture! (w=%d,h=%d)\n",
                     unAttenuationWidth, unAttenuationHeight);
        return false;
    }
    m_pRenderer->ClearTexture(eye.attenuation, nullptr);
    // The starting parameters go with the freshly cleared texture; GetEyeResources hands out both
    // together.
    eye.attenuationParameters = {k_flInitialAttenuation, k_flInitialAttenuation};
    return true;
}

// Replaces the whole object by a new one, so a member added later is reset without a line here.
// Create has to run again before any other method.
void CMotionInput::Release() {
    *this = {};
}

// Rebuilds all that depends on the eye's visible outline: the coarse grid for masking and
// reprojecting, the hidden area texture, the strip and the grid for the vectors. When it returns
// false, some of these may be new and others old or empty.
bool CMotionInput::BuildEyeMasks(uint32_t unEye, const Reprojection_t* pReprojection) {
    Eye_t& eye = m_eyes[unEye];
    IVRRenderer& renderer = *m_pRenderer;
    BuildVisibleAreaGridMesh(renderer, static_cast<vr::EVREye>(unEye), k_unMaskGridSize,
                             k_unMaskGridSize, eye.maskGrid.vertices.Slot(renderer),
                             eye.maskGrid.indices.Slot(renderer), eye.maskGrid.unCount,
                             pReprojection);
    if (!DrawHiddenAreaMask(unEye, pReprojection) || !BuildVisibleStrip(unEye, pReprojection))
        return false;
    // As fine as the vector grid, where the mask grid has a fixed size. This class does not draw
    // with it but hands it out through GetEyeResources.
    BuildVisibleAreaGridMesh(renderer, static_cast<vr::EVREye>(unEye), m_unGridWidth,
                             m_unGridHeight, eye.vectorGrid.vertices.Slot(renderer),
                             eye.vectorGrid.indices.Slot(renderer), eye.vectorGrid.unCount,
                             pReprojection);

    // The strip may have shrunk, and texels that only the old one covered would never be drawn
    // again, so every slot is cleared. The second masked image needs no clearing here because
    // Prepare clears it for each frame.
    for (std::array<SlotEye_t, k_unEyes>& slot : m_slots) {
        renderer.ClearTexture(slot[unEye].downsampled, nullptr);
        renderer.ClearTexture(slot[unEye].masked[0], nullptr);
    }
    return true;
}

// Renders the hidden area once into a texture, so that each frame only has to blend that texture
// over the image instead of drawing the triangles.
bool CMotionInput::DrawHiddenAreaMask(uint32_t unEye, const Reprojection_t* pReprojection) {
    Eye_t& eye = m_eyes[unEye];
    IVRRenderer& renderer = *m_pRenderer;
    const std::vector<vr::HmdVector2_t> points = GetHiddenAreaPoints(
        static_cast<vr::EVREye>(unEye), vr::HiddenAreaMesh_Standard, pReprojection);
    // Reset before the test for no points: an eye without a hidden area ends up with an empty
    // mask, which Prepare takes as a sign to skip the masking.
    eye.hiddenAreaMask.Reset();
    if (points.empty())
        return true;

    // The unlit pixel shader is given a texture to sample, so plain white is supplied as a single
    // texel.
    const COwnedTexture white =
        CreateTexture("Texture[MV]White1x1", 1, 1, TextureFormat_R8G8B8A8, false, false);
    if (!white) {
        LogWithLevel(LogLevel_Error, "Failed to create motion vector white 1x1 texture!\n");
        return false;
    }
    constexpr std::array<uint8_t, 4> k_white = {0xff, 0xff, 0xff, 0xff};
    renderer.UpdateTexture(white, k_white.data());

    std::vector<StripVertex_t> vertices;
    vertices.reserve(points.size());
    // Every vertex samples the middle of the white texel, clear of the sampler's black border.
    for (const vr::HmdVector2_t& point : points)
        vertices.push_back(ToVertex(point, 0.5f, 0.5f));
    const auto unBytes = static_cast<uint32_t>(vertices.size() * sizeof(StripVertex_t));
    const COwnedVertexBuffer triangles(renderer, renderer.CreateVertexBuffer(unBytes));
    if (!triangles) {
        LogWithLevel(LogLevel_Error, "Failed to create motion vector temp vertex buffer!\n");
        return false;
    }
    renderer.UpdateVertexBuffer(triangles, vertices.data(), unBytes);

    eye.hiddenAreaMask = CreateTexture("Texture[MV]HiddenAreaMask", m_unWidth, m_unHeight,
                                       TextureFormat_R8G8B8A8, true, false);
    if (!eye.hiddenAreaMask) {
        LogWithLevel(LogLevel_Error, "Failed to create motion vector hidden area mask texture!\n");
        return false;
    }
    // Texels that no triangle covers keep the cleared value, so the clear has to come before the
    // draw.
    renderer.ClearTexture(eye.hiddenAreaMask, nullptr);
    Target(eye.hiddenAreaMask);
    // The points come as a plain list, three to a triangle, so there is no index buffer and the
    // count is that of the points.
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleList,
                  .pBlendState = m_defaultBlend,
                  .pRasterizerState = m_rasterizer,
                  .pDepthStencilState = m_noDepth,
                  .eVertexShader = VS_Unlit,
                  .ePixelShader = PS_Unlit,
                  .pVertexBuffer = triangles,
                  .unVertexStride = sizeof(StripVertex_t),
                  .unCount = static_cast<uint32_t>(vertices.size())};
    draw.pTextures[0] = white;
    draw.pSamplers[0] = m_sampler;
    renderer.Draw(draw, "Motion Smoothing Hidden Area Mask");
    return true;
}

bool CMotionInput::BuildVisibleStrip(uint32_t unEye, const Reprojection_t* pReprojection) {
    std::vector<vr::HmdVector2_t> loop = GetHiddenAreaPoints(
        static_cast<vr::EVREye>(unEye), vr::HiddenAreaMesh_LineLoop, pReprojection);
    // Without an outline the whole eye is visible. ZigZag turns these corners into (0, 1), (0, 0),
    // (1, 1), (1, 0), two triangles that cover the full square.
    if (loop.empty())
        loop = {{{0, 1}}, {{1, 1}}, {{1, 0}}, {{0, 0}}};
    const std::vector<StripVertex_t> strip = ZigZag(loop);
    Mesh_t& mesh = m_eyes[unEye].visibleStrip;
    const auto unBytes = static_cast<uint32_t>(strip.size() * sizeof(StripVertex_t));
    // Resizes the buffer in its owner's slot, so success is judged by whether the owner holds a
    // buffer afterwards.
    m_pRenderer->ResizeVertexBuffer(mesh.vertices.Slot(*m_pRenderer), unBytes);
    if (!mesh.vertices) {
        LogWithLevel(LogLevel_Error, "Failed to create motion vector temp vertex buffer!\n");
        return false;
    }
    m_pRenderer->UpdateVertexBuffer(mesh.vertices, strip.data(), unBytes);
    // Kept with the buffer it belongs to: DescribeStrip passes both to the draw, and a larger
    // count would read past the vertices.
    mesh.unCount = static_cast<uint32_t>(strip.size());
    return true;
}

// Sets the viewport to the whole target, whatever its size. Convert does not use this, as its
// target can be taller than the image.
void CMotionInput::Target(IVRRenderer::Texture* pTarget) {
    m_pRenderer->SetRenderTarget(
        pTarget, nullptr,
        {0, 0, static_cast<float>(pTarget->unWidth), static_cast<float>(pTarget->unHeight)});
}

// Fills in what all strip draws share; the caller adds the textures and any constant buffers.
// Using the strip means that no pixels are shaded in the hidden area.
DrawDesc CMotionInput::DescribeStrip(uint32_t unEye, EVertexShader eVertexShader,
                                     EPixelShader ePixelShader) const {
    const Mesh_t& strip = m_eyes[unEye].visibleStrip;
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleStrip,
                  .pBlendState = m_defaultBlend,
                  .pRasterizerState = m_rasterizer,
                  .pDepthStencilState = m_noDepth,
                  .eVertexShader = eVertexShader,
                  .ePixelShader = ePixelShader,
                  .pVertexBuffer = strip.vertices,
                  .unVertexStride = sizeof(StripVertex_t),
                  .unCount = strip.unCount};
    draw.pSamplers[0] = m_sampler;
    return draw;
}

// Leaves both shaders and the textures to the caller, who must set them before drawing. The blend
// state is a parameter because masking blends over the image while reprojecting overwrites it.
DrawDesc CMotionInput::DescribeMaskGrid(uint32_t unEye, IVRRenderer::BlendState* pBlend) const {
    const Mesh_t& grid = m_eyes[unEye].maskGrid;
    DrawDesc draw{.ePrimitiveTopology = PrimitiveTopology_TriangleList,
                  .pBlendState = pBlend,
                  .pRasterizerState = m_rasterizer,
                  .pDepthStencilState = m_noDepth,
                  .pVertexBuffer = grid.vertices,
                  .pIndexBuffer = grid.indices,
                  .unVertexStride = sizeof(VisibleAreaGrid_t::Vertex_t),
                  .unCount = grid.unCount,
                  .b32BitIndices = true};
    draw.pSamplers[0] = m_sampler;
    return draw;
}

// Fills three textures of the slot in a fixed order: the downsampled scene, its masked copy, then
// the previous slot's scene reprojected. The next frame reads this slot's downsampled texture, so
// the slots have to be prepared in sequence.
void CMotionInput::Prepare(uint32_t unEye, uint32_t unSlot, const Frame_t& frame) {
    IVRRenderer& renderer = *m_pRenderer;
    // The slot number is a running count, and its remainder picks the textures: were there 4
    // slots, count 6 would use slot 2 and read slot 1 as the previous.
    const SlotEye_t& current = m_slots[unSlot % k_unSlots][unEye];
    const SlotEye_t& previous = m_slots[(unSlot - 1) % k_unSlots][unEye];
    const Eye_t& eye = m_eyes[unEye];

    // Zeroed as a whole, so the unused ranges never carry stray memory to the GPU.
    MotionPrepareConstants_t constants{};
    constants.matReferenceWorldToEye = frame.matReferenceWorldToEye;
    constants.matReferenceInverseProjection = frame.matReferenceInverseProjection;
    // In texture coordinates of the full-size scene: half a texel of a 2000 pixel wide scene is
    // 0.00025.
    constants.halfTexel = {0.5f / static_cast<float>(frame.pScene->unWidth),
                           0.5f / static_cast<float>(frame.pScene->unHeight)};
    constants.unPreparation = frame.unPreparation;
    // Uploaded once, before the first draw; the downsampling and the reprojection both read it.
    renderer.UpdateConstantBuffer(m_constants, &constants);

    DrawDesc downsample = DescribeStrip(unEye, VS_DistortLatestNd, PS_DistortSceneBlur);
    // The positions are the shaders' register numbers, so the unused second one is passed as null
    // to keep the others in place.
    downsample.pVSConstantBuffers = {m_constants, nullptr, frame.pEyeRecord, frame.pLatched};
    downsample.pPSConstantBuffers = downsample.pVSConstantBuffers;
    downsample.pTextures[0] = frame.pScene;
    Target(current.downsampled);
    renderer.Draw(downsample, "Motion Smoothing Downsample Input");

    // A copy rather than a draw along the strip: the two textures are of one format and size,
    // and the downsampled one holds nothing outside the strip, so the texels are the same, without
    // a shader reading and writing each of them through the sRGB curve.
    renderer.BeginEvent("Motion Smoothing Copy Input");
    renderer.CopyTextureRegion(current.masked[0], 0, 0, current.downsampled, 0, 0, m_unWidth,
                               m_unHeight);
    renderer.EndEvent();
    // Bound only after the copy, so that the masking blends over the copied image.
    Target(current.masked[0]);

    // Blended over the copy only. The downsampled texture stays unmasked, since the next frame
    // reprojects from it.
    if (eye.hiddenAreaMask) {
        DrawDesc mask = DescribeMaskGrid(unEye, m_alphaBlend);
        mask.eVertexShader = VS_Unlit;
        mask.ePixelShader = PS_Unlit;
        mask.pTextures[0] = eye.hiddenAreaMask;
        renderer.Draw(mask, "Motion Smoothing Masking");
    }

    // The reprojected grid need not cover the whole target, and without this clear an older frame
    // would show through in the gaps.
    renderer.ClearTexture(current.masked[1], nullptr);
    DrawDesc reproject = DescribeMaskGrid(unEye, m_defaultBlend);
    reproject.eVertexShader = VS_DistortReprojectMv;
    reproject.ePixelShader = PS_Unlit;
    reproject.pVSConstantBuffers = {m_constants, nullptr, frame.pEyeRecord, frame.pLatched};
    // The previous frame before masking; for the first frame it is still the cleared texture, so
    // the reference is blank.
    reproject.pTextures[0] = previous.downsampled;
    Target(current.masked[1]);
    renderer.Draw(reproject, "Motion Smoothing Reproject Reference");
}

// Draws one of the slot's two images, 0 for the current and 1 for the reprojected reference, into
// the caller's surface. Prepare must have filled the slot first.
void CMotionInput::Convert(uint32_t unEye, uint32_t unSlot, uint32_t unWhich,
                           IVRRenderer::Texture* pTarget, bool bNV12) {
    DrawDesc convert = DescribeStrip(unEye, VS_Unlit, bNV12 ? PS_UnlitConvertToNv12 : PS_Unlit);
    const SlotEye_t& slot = m_slots[unSlot % k_unSlots][unEye];
    // NV12 conversion reads the view imported as linear, the plain copy the sRGB texture itself.
    convert.pTextures[0] = bNV12 ? slot.maskedEncoded[unWhich % 2] : slot.masked[unWhich % 2];
    // A surface shared as NV12 is a single plane with the chroma rows below the luma.
    m_pRenderer->SetRenderTarget(
        pTarget, nullptr, {0, 0, static_cast<float>(m_unWidth), static_cast<float>(m_unHeight)});
    m_pRenderer->Draw(convert, "Motion Smoothing Conversion");
}

// Everything returned stays owned here, and a later BuildEyeMasks or Release may replace it, so
// callers should fetch it afresh instead of storing it. The filter texture is given as the address
// of its slot, which lets the user create or replace the texture while this class keeps the
// ownership.
CMotionInput::EyeResources_t CMotionInput::GetEyeResources(uint32_t unEye) {
    Eye_t& eye = m_eyes[unEye % k_unEyes];
    return {.pGridVertices = eye.vectorGrid.vertices,
            .pGridIndices = eye.vectorGrid.indices,
            .unGridIndexCount = eye.vectorGrid.unCount,
            .ppFilterTexture = &eye.filter.Slot(*m_pRenderer),
            .scratch = {eye.scratch[0], eye.scratch[1]},
            .pAttenuation = eye.attenuation,
            .attenuation = eye.attenuationParameters};
}

// All three indices wrap, so a running frame count can be passed as the slot, just as in Prepare.
IVRRenderer::Texture* CMotionInput::GetMaskedTexture(uint32_t unSlot, uint32_t unEye,
                                                     uint32_t unWhich) const {
    return m_slots[unSlot % k_unSlots][unEye % k_unEyes].masked[unWhich % 2];
}
