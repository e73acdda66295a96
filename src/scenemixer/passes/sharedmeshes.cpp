/*
 * Builds the buffers that the passes draw from in frame after frame: flat grids, quads, and for
 * each eye a strip over the visible part of its image. Init makes them in turn and hands back the
 * first error that a grid or the named quad reports. The struct owns the buffers.
 */
#include "scenemixer/passes/sharedmeshes.h"

#include "scenemixer/passes/passsupport.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;

namespace {

constexpr uint32_t k_gridSizes[] = {3, 6, 12, 24, 48, 96};
constexpr uint32_t k_unOverlayGridSize = 25;
constexpr uint32_t k_unOverlayScratchBytes = 256;

COwnedVertexBuffer MakeVertexBuffer(IVRRenderer& renderer, const auto& vertices) {
    COwnedVertexBuffer buffer(renderer,
                              renderer.CreateVertexBuffer(std::span(vertices).size_bytes()));
    renderer.UpdateVertexBuffer(buffer, std::data(vertices));
    return buffer;
}

EVRInitError CreateGrid(IVRRenderer& renderer, SharedMeshes_t::Grid_t& grid) {
    const Mesh_t<MeshVertex_t> plain = BuildGridMesh(grid.unColumns, grid.unRows);
    if (const auto eError = plain.CreateBuffers(renderer, grid.plain))
        return FailInit(eError, "Failed to initialize eType mesh\n");

    Mesh_t<SharedMeshes_t::NormalVertex_t> withNormals{.indices = plain.indices};
    // The grid is flat, so one normal along +z serves each vertex, and the plain mesh's indices
    // can be taken over as they are.
    for (const MeshVertex_t& vertex : plain.vertices)
        withNormals.vertices.push_back({vertex, {{0, 0, 1}}});
    if (const auto eError = withNormals.CreateBuffers(renderer, grid.withNormals))
        return FailInit(eError, "Failed to initialize eType mesh (w/normals)\n");
    return VRInitError_None;
}

SharedMeshes_t::Strip_t CreateVisibleAreaStrip(IVRRenderer& renderer, EVREye eEye) {
    static constexpr HmdVector2_t k_wholeImage[] = {{{0, 1}}, {{1, 1}}, {{1, 0}}, {{0, 0}}};
    const HiddenAreaMesh_t outline =
        vr_internal::VRSystem()->GetHiddenAreaMesh(eEye, HiddenAreaMesh_LineLoop);
    // An eye without an outline gets the image's four corners, so its strip is a plain rectangle.
    std::span<const HmdVector2_t> loop = k_wholeImage;
    if (outline.pVertices && outline.unCount > 0)
        loop = {outline.pVertices, outline.unCount};

    std::vector<HmdVector4_t> strip;
    // A strip needs its points from alternate sides, so they are taken in turn from the front and
    // the back of the loop: four points come as 0, 3, 1, 2. This fills the outline properly when
    // it is convex.
    for (size_t i = 0; i < loop.size(); ++i) {
        const auto [x, y] = loop[i % 2 == 0 ? i / 2 : loop.size() - (i + 1) / 2].v;
        // Maps 0 to 1 onto clip space's -1 to 1 and turns y over for the texture: the point (0, 1)
        // becomes position (-1, 1) with texture coordinates (0, 0).
        strip.push_back({{2 * x - 1, 2 * y - 1, x, 1 - y}});
    }
    return {MakeVertexBuffer(renderer, strip), static_cast<uint32_t>(strip.size())};
}

} // namespace

EVRInitError SharedMeshes_t::Init(IVRRenderer& renderer) {
    for (const uint32_t unColumns : k_gridSizes) {
        for (const uint32_t unRows : k_gridSizes) {
            // Rows vary fastest: the 36 grids begin with 3 by 3, and index 6 holds 6 columns by 3
            // rows.
            grids.push_back({.unColumns = unColumns, .unRows = unRows});
            if (const auto eError = CreateGrid(renderer, grids.back()))
                return eError;
        }
    }
    const Mesh_t<MeshVertex_t> coarsest = BuildGridMesh(k_gridSizes[0], k_gridSizes[0]);
    if (const auto eError = coarsest.CreateBuffers(renderer, namedMeshes["quad"]))
        return FailInit(eError, "Failed to initialize render model quad\n");

    constexpr float k_quad[][5] = {
        {-1, 1, 0, 0, 1}, {1, 1, 1, 0, 1}, {-1, -1, 0, 1, 1}, {1, -1, 1, 1, 1}};
    quad = MakeVertexBuffer(renderer, k_quad);
    for (const EVREye eEye : k_bothEyes)
        visibleAreaStrips[eEye] = CreateVisibleAreaStrip(renderer, eEye);
    overlayScratch = {renderer, renderer.CreateVertexBuffer(k_unOverlayScratchBytes)};
    overlayQuad = MakeVertexBuffer(renderer, BuildGridMesh(1, 1, 1).vertices);
    BuildGridMesh(k_unOverlayGridSize, k_unOverlayGridSize, 1).CreateBuffers(renderer, overlayGrid);
    return VRInitError_None;
}
