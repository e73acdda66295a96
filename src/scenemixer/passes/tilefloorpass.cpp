#include "scenemixer/passes/tilefloorpass.h"

#include "scenemixer/passes/covers.h"
#include "vrcommon/math/vector.h"

#include <cmath>

using namespace vr;

namespace {

/// FloorConstants of floor.frag.
struct FloorConstants_t {
    std::array<float, 4> tiles;     ///< Size, gap, inner and outer radius.
    std::array<float, 4> periphery; ///< Fade distance, tile scale at the rim, centre randomness.
    std::array<float, 4> gains;     ///< Lowest and highest luma gain, the count of lights.
    HmdColor_t color;
    std::array<float, 4> up;
    std::array<float, 4> offset;
    std::array<float, 4> reflection; ///< Strength, lowest and highest gain, sRGB or not.
    std::array<float, 4> glints;     ///< Whether the lighting tables are bound.
    decltype(CTileFloorPass::Lighting_t::corners) lightCorners;
    decltype(CTileFloorPass::Lighting_t::colors) lightColors;
};
static_assert(sizeof(FloorConstants_t) == 128 + 16 * 5 * CTileFloorPass::k_unMaxLights);

std::array<float, 4> ToVec4(const HmdVector3_t& v) {
    return {v.v[0], v.v[1], v.v[2], 0};
}

/// Whether a light can shine at all: a rectangle with a place.
bool IsLight(const LTCQuadDraw_t& light) {
    return Matrix34_IsFinite(light.transform) && light.params.quad.flWidth > 0 &&
           light.params.quad.flHeight > 0 && std::isfinite(light.params.quad.flWidth) &&
           std::isfinite(light.params.quad.flHeight);
}

/// Linear, and never below nothing.
vr::HmdVector3_t Radiance(const LTCQuadDraw_t& light) {
    const float flIntensity = std::fmax(light.params.flIntensity, 0.0f);
    const HmdVector3_t& vColor = light.params.vColor;
    return {{std::fmax(vColor.v[0], 0.0f) * flIntensity, std::fmax(vColor.v[1], 0.0f) * flIntensity,
             std::fmax(vColor.v[2], 0.0f) * flIntensity}};
}

/// The rectangle of a light: from the square of -1 to 1 at z = 1, to its place.
HmdMatrix34_t LightTransform(const LTCQuadDraw_t& light) {
    const TargetQuad_t& quad = light.params.quad;
    return light.transform * Matrix34_FromColumns({{quad.flWidth / 2, 0, 0}},
                                                  {{0, quad.flHeight / 2, 0}}, {{0, 0, 1}},
                                                  {{0, 0, -1}});
}

/// From the square of -1 to 1 in x and y, to the floor's disc in its place.
HmdMatrix34_t FloorTransform(const TileFloorDraw_t& floor) {
    const float flRadius = floor.params.flOuterRadius;
    return floor.transform * Matrix34_FromColumns({{flRadius, 0, 0}}, {{0, 0, -flRadius}},
                                                  {{0, 1, 0}}, {{0, floor.params.flHeight, 0}});
}

} // namespace

bool CTileFloorPass::DrawLTCQuadLighting(const SystemLayerFrameParams& params) {
    if (params.items.tileFloors.empty())
        return false;
    Lighting_t lighting;
    for (const LTCQuadDraw_t& light : params.items.ltcQuads) {
        if (lighting.unCount == k_unMaxLights || !IsLight(light))
            continue;
        const float flX = light.params.quad.flWidth / 2, flY = light.params.quad.flHeight / 2;
        // Anticlockwise seen from the front, the side that shines.
        const HmdVector3_t corners[] = {
            {{-flX, -flY, 0}}, {{flX, -flY, 0}}, {{flX, flY, 0}}, {{-flX, flY, 0}}};
        for (size_t i = 0; i < std::size(corners); ++i)
            lighting.corners[lighting.unCount * 4 + i] =
                ToVec4(Matrix34_TransformPoint(light.transform, corners[i]));
        lighting.colors[lighting.unCount] = ToVec4(Radiance(light));
        ++lighting.unCount;
    }
    m_lighting = lighting;
    return lighting.unCount > 0;
}

void CTileFloorPass::DrawLights(CEyeCanvas& canvas, std::span<const LTCQuadDraw_t> lights) {
    const CPassResources& resources = canvas.resources;
    for (const LTCQuadDraw_t& light : lights) {
        if (!IsLight(light))
            continue;
        DrawDesc draw = resources.states.Describe(EBlend::Premultiplied, EDepthTest::TestAndWrite);
        draw.eVertexShader = VS_Geom;
        draw.ePixelShader = PS_DistortGeomLtc;
        draw.unVertexStride = sizeof(MeshVertex_t);
        draw.pRasterizerState = resources.states[ERasterizer::CullBack];
        draw.ePrimitiveTopology = PrimitiveTopology_TriangleStrip;
        draw.pVertexBuffer = resources.meshes.overlayQuad;
        draw.unCount = 4;
        const HmdVector3_t vRadiance = Radiance(light);
        canvas.Draw(draw, LightTransform(light),
                    {vRadiance.v[0], vRadiance.v[1], vRadiance.v[2], 1}, "Quad Light");
    }
}

void CTileFloorPass::Draw(CEyeCanvas& canvas, CRenderModelCache& cache,
                          std::span<const TileFloorDraw_t> floors, const Skybox_t& reflections) {
    if (floors.empty())
        return;
    const CPassResources& resources = canvas.resources;
    if (!resources.MakeConstantBufferOnce(m_constants, sizeof(FloorConstants_t), "tile floor"))
        return;
    FloorConstants_t constants{};
    constants.lightCorners = m_lighting.corners;
    constants.lightColors = m_lighting.colors;
    constants.gains[2] = static_cast<float>(m_lighting.unCount);
    const auto face = [&](EReflectionFace eFace) {
        const size_t i = static_cast<size_t>(eFace);
        return reflections.textures[i] != 0
                   ? cache.FindSharedTexture(reflections.textures[i], reflections.colorSpaces[i])
                   : nullptr;
    };
    // The floor's own image of the room, where it has one.
    EReflectionFace eRoomFace = EReflectionFace::Floor;
    IVRRenderer::Texture* pRoom = face(eRoomFace);
    if (!pRoom)
        pRoom = face(eRoomFace = EReflectionFace::Room);
    const bool bRoomIsGamma =
        pRoom && resources.renderer.TextureRequiresGammaConversion(
                     pRoom, reflections.colorSpaces[static_cast<size_t>(eRoomFace)]);
    IVRRenderer::Texture* pLobeInverses = face(EReflectionFace::LobeInverses);
    IVRRenderer::Texture* pLobeMoments = face(EReflectionFace::LobeMoments);
    constants.glints[0] = pLobeInverses && pLobeMoments ? 1.0f : 0.0f;

    for (const TileFloorDraw_t& floor : floors) {
        const TileFloorParams_t& params = floor.params;
        if (!(params.flOuterRadius > 0) || !(params.flTileSize > 0) ||
            !Matrix34_IsFinite(floor.transform))
            continue;
        constants.tiles = {params.flTileSize, params.flTileGap, params.flInnerRadius,
                           params.flOuterRadius};
        constants.periphery = {params.flFadeDistance, params.flMinTileScaleAtPeriphery,
                               params.flCenterRandomization, 0};
        constants.gains[0] = params.flLumaMinGain;
        constants.gains[1] = params.flLumaMaxGain;
        constants.color = floor.color.value_or(k_defaultTileFloorColor);
        constants.up = ToVec4(Vector_Normalize(Matrix34_GetColumn(floor.transform, 1)));
        constants.offset = {params.vOffset.v[0], params.vOffset.v[1], 0, 0};
        constants.reflection = {reflections.flColorMult, params.flReflectionMinGain,
                                params.flReflectionMaxGain, bRoomIsGamma ? 1.0f : 0.0f};
        // The lamps and the glaze reach the picture through these constants alone.
        canvas.SetConstants(m_constants, constants);

        DrawDesc draw = resources.states.Describe(EBlend::Premultiplied, EDepthTest::TestOnly);
        draw.eVertexShader = VS_GeomFloor;
        if (constants.glints[0] != 0) {
            draw.pTextures[1] = pLobeInverses;
            draw.pTextures[2] = pLobeMoments;
            draw.pSamplers[1] = resources.states[ESampler::BilinearClamp];
        }
        if (pRoom) {
            draw.ePixelShader =
                floor.bAntialiased ? PS_DistortGeomFloorReflectAa : PS_DistortGeomFloorReflect;
            draw.pTextures[0] = pRoom;
            draw.pSamplers[0] = resources.states[ESampler::BilinearClamp];
        } else {
            draw.ePixelShader = floor.bAntialiased ? PS_DistortGeomFloorAa : PS_DistortGeomFloor;
        }
        draw.pPSConstantBuffers[1] = m_constants;
        draw.ePrimitiveTopology = PrimitiveTopology_TriangleList;
        // In an eye's own texture the flat disc projects exactly from a few corners; on the
        // panel, the lens's warp of each vertex bends its edges, which the finest grid follows.
        // Every block of pixels that a triangle's edge crosses is shaded once for each triangle
        // on it, so a grid finer than it needs multiplies the cost of the floor's lighting.
        const SharedMeshes_t::Grid_t& grid =
            canvas.IsOnPanel() ? resources.meshes.grids.back() : resources.meshes.grids.front();
        SetMesh(draw, grid.plain, sizeof(MeshVertex_t));
        canvas.Draw(draw, FloorTransform(floor), {1, 1, 1, 1}, "Tile Floor");
    }
}
