/*
 * Builds what depends on the lenses and the panel: each eye's warp mesh, projections, sample
 * offsets and shading centre, plus the panel mask's texture. Create runs the steps in the order
 * that they need: the mask sorts the warp mesh's triangles, the finished meshes tell whether a
 * mask texture is wanted, and the projections and viewports feed ReadFsrSettings. The results stay
 * in m_surfaces, to be read by eye until the next Create.
 */
#include "scenemixer/passes/distortionsurfaces.h"

#include "scenemixer/passes/panelmaskpass.h"
#include "scenemixer/passes/passsupport.h"
#include "scenemixer/passes/warpmesh.h"
#include "tandril/extendeddisplay.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"

using namespace vr;
using vr_internal::VRSettings;
using vr_internal::VRSystem;

namespace {

constexpr int32_t k_nDefaultMeshResolution = 49;
constexpr float k_flNearPlane = 0.1f;
constexpr float k_flFarPlane = 1000;

// The setting wins if it can be read, then the headset's property, then the default of 49.
int32_t ReadMeshResolution() {
    EVRSettingsError eSettingError{};
    const int32_t nOverride =
        VRSettings()->GetInt32("lumetra", "distortionMeshResolutionOverride", &eSettingError);
    if (eSettingError == VRSettingsError_None)
        return nOverride;

    ETrackedPropertyError eError{};
    const int32_t nResolution = VRSystem()->GetInt32TrackedDeviceProperty(
        k_unTrackedDeviceIndex_Hmd, Prop_DistortionMeshResolution_Int32, &eError);
    return eError == TrackedProp_Success ? nResolution : k_nDefaultMeshResolution;
}

HmdMatrix44_t InvertOrIdentity(const HmdMatrix44_t& matrix) {
    return Matrix44_Invert(matrix).value_or(k_identityMatrix44);
}

} // namespace

CDistortionSurfaces::CDistortionSurfaces(const CPassResources& resources, uint32_t unDisplayWidth,
                                         uint32_t unDisplayHeight)
    : m_resources(resources), m_renderer(resources.renderer), m_unDisplayWidth(unDisplayWidth),
      m_unDisplayHeight(unDisplayHeight),
      m_bPanelMask(VRSettings()->GetBool("lumetra", "panelMask")) {
    // The setting is a percentage: 5 gives a width of 0.05. Without the vignette, the width stays
    // 0.
    if (VRSettings()->GetBool("lumetra", "panelMaskVignette"))
        m_flVignetteWidth = VRSettings()->GetFloat("lumetra", "panelMaskVignetteWidth") / 100;
}

bool CDistortionSurfaces::Create(bool bAchromatic) {
    const int32_t nResolution = ReadMeshResolution();
    LogInfo("Creating/Updating distortion surfaces (mesh resolution %d)\n", nResolution);
    // The flat mesh does not depend on the lens, so it is built once and kept by later calls.
    if (!m_flatMesh.GetIndexCount() && !VRRenderer::BuildFlatWarpMesh(m_renderer, m_flatMesh))
        return false;
    const std::optional<CPanelMask> mask = CreatePanelMasks();
    for (const EVREye eEye : k_bothEyes) {
        if (!CreateWarpMesh(eEye, nResolution, bAchromatic, mask ? &*mask : nullptr))
            return false;
    }
    m_bAchromatic = bAchromatic;
    if (!CreatePanelMaskTexture()) {
        LogWithLevel(LogLevel_Error, "Failed to create the panel mask's texture\n");
        return false;
    }

    for (const EVREye eEye : k_bothEyes) {
        ReadProjections(eEye);
        m_renderer.ResizeConstantBuffer(m_surfaces[eEye].distortConstants.Slot(m_renderer),
                                        sizeof(DistortConstants_t));
    }
    ReadFsrSettings();

    if (inverse.GetTexture(Eye_Right) && !inverse.CreateInverseDistortUVs(m_renderer)) {
        LogWithLevel(LogLevel_Error, "Failed to create inverse distort UVs");
        return false;
    }
    return true;
}

bool CDistortionSurfaces::CreateWarpMesh(EVREye eEye, int32_t nResolution, bool bAchromatic,
                                         const CPanelMask* pMask) {
    using VRRenderer::ETriangleView;
    VRRenderer::WarpMesh_t mesh;
    VRRenderer::ViewOfTriangle_t viewOf;
    if (pMask) {
        // The unmasked shapes are worked out once per eye, in the capture, not for each triangle.
        // The lambda keeps a bare pointer to the mask, which Create's local holds until the mesh
        // is built.
        viewOf = [pMask, eEye, unmasked = pMask->GetUnmaskedShapes(eEye, m_flVignetteWidth)](
                     std::span<const HmdVector2_t, 3> triangle) {
            if (pMask->ShowsTriangleWhole(unmasked, triangle))
                return ETriangleView::Whole;
            return pMask->HidesTriangle(eEye, triangle) ? ETriangleView::Hidden
                                                        : ETriangleView::Part;
        };
    }
    if (!VRRenderer::BuildWarpMesh(m_renderer, eEye, nResolution, nResolution, bAchromatic, mesh,
                                   viewOf))
        return false;
    DistortionSurface_t& surface = m_surfaces[eEye];
    surface.warpMesh = std::move(mesh);

    uint32_t unX = 0, unY = 0, unWidth = 0, unHeight = 0;
    vr_internal::VRExtendedDisplay()->GetEyeOutputViewport(eEye, &unX, &unY, &unWidth, &unHeight);
    surface.viewport = {float(unX), float(unY), float(unWidth), float(unHeight)};

    constexpr float k_eighths[][2] = {{1, -3}, {3, 1}, {-1, 3}, {-3, -1}};
    // A rotated grid: the four samples lie 1/8 or 3/8 of a pixel from the centre on each axis, and
    // no two share a row or column. In an eye 1000 pixels wide, the first x is 0.000125.
    for (size_t i = 0; const auto [x, y] : k_eighths)
        surface.sampleOffsets[i++] = {{x / 8 / unWidth, y / 8 / unHeight}};
    return true;
}

// The system's projection comes from VRSystem, while the compositor's is built from the unadjusted
// tangents, so the two may differ.
void CDistortionSurfaces::ReadProjections(EVREye eEye) {
    DistortionSurface_t& surface = m_surfaces[eEye];
    surface.matSystemProjection =
        VRSystem()->GetProjectionMatrix(eEye, k_flNearPlane, k_flFarPlane);
    vr_internal::SceneMixerSystemInternal()->GetUnadjustedProjectionRaw(
        eEye, &surface.flLeft, &surface.flRight, &surface.flTop, &surface.flBottom);
    surface.matCompositorProjection =
        BuildProjectionMatrix(surface.flLeft, surface.flRight, surface.flTop, surface.flBottom,
                              k_flNearPlane, k_flFarPlane);

    const HmdMatrix44_t matSystem = Matrix44_Transpose(surface.matSystemProjection);
    const HmdMatrix44_t matCompositor = Matrix44_Transpose(surface.matCompositorProjection);
    // Inverting the transposed matrix gives the transpose of the inverse, so all four have the
    // same layout. Mind the order: the compositor's inverse comes before the system's.
    surface.projections = {matSystem, matCompositor, InvertOrIdentity(matCompositor),
                           InvertOrIdentity(matSystem)};
}

std::optional<CPanelMask> CDistortionSurfaces::CreatePanelMasks() {
    // The eyes sit side by side, so each gets half the display's width: 2000 gives 1000.
    PanelMaskCreateInfo_t info{.unEyeWidth = m_unDisplayWidth / 2,
                               .unEyeHeight = m_unDisplayHeight,
                               .pComputeDistortion = VRRenderer::BatchedComputeDistortion};
    for (const EVREye eEye : k_bothEyes) {
        // Cleared even when no mask follows, or the meshes of an earlier Create would stay.
        m_surfaces[eEye].panelMasks = {};
        info.outlines[eEye] = VRSystem()->GetHiddenAreaMesh(eEye, HiddenAreaMesh_LineLoop);
    }
    CPanelMask mask;
    if (!m_bPanelMask || !mask.Init(info))
        return std::nullopt;

    for (const EVREye eEye : k_bothEyes) {
        for (uint32_t i = 0; i < CPanelMask::k_unChannels; ++i) {
            if (const auto mesh = mask.BuildMesh(eEye, i, m_flVignetteWidth); !mesh.indices.empty())
                mesh.CreateBuffers(m_renderer, m_surfaces[eEye].panelMasks[i]);
        }
    }
    return mask;
}

bool CDistortionSurfaces::CreatePanelMaskTexture() {
    m_panelMaskTexture = {};
    // Indices beyond the whole triangles belong to those that the mask reaches. With none in
    // either eye the texture stays null, and DrawOnPanel leaves out its masked draw.
    const bool bMasked = std::ranges::any_of(k_bothEyes, [&](EVREye eEye) {
        const VRRenderer::WarpMesh_t& mesh = m_surfaces[eEye].warpMesh;
        return mesh.buffers.GetIndexCount() > mesh.unWholeIndexCount;
    });
    if (!bMasked)
        return true;
    m_panelMaskTexture = MakeTexture(m_renderer, m_unDisplayWidth, m_unDisplayHeight,
                                     {.eFormat = TextureFormat_R8G8B8A8,
                                      .flags = {.bRenderable = true},
                                      .pchDebugName = "PanelMask"});
    if (!m_panelMaskTexture)
        return false;
    constexpr float k_white[] = {1, 1, 1, 1};
    // White, so that pixels that no mask mesh covers keep their full colour.
    m_renderer.ClearTexture(m_panelMaskTexture, k_white);
    for (const EVREye eEye : k_bothEyes) {
        m_renderer.SetRenderTarget(m_panelMaskTexture, nullptr, m_surfaces[eEye].viewport);
        DrawPanelMask(m_resources, m_surfaces[eEye]);
    }
    return true;
}

// Needs the viewports and compositor projections that Create fills first. When switched off, it
// leaves each surface's fsr values as they were.
void CDistortionSurfaces::ReadFsrSettings() {
    m_bFsrEnabled = VRSettings()->GetBool("fsr", "enable");
    if (!m_bFsrEnabled)
        return;

    const auto read = [](const char* pchKey) { return VRSettings()->GetFloat("fsr", pchKey); };
    for (const EVREye eEye : k_bothEyes) {
        DistortionSurface_t& surface = m_surfaces[eEye];
        const HmdMatrix33_t rotation =
            vr_internal::SceneMixerSystemInternal()->GetEyeRotation(eEye);
        // The negated third column is the forward axis, -Z, turned by the eye's rotation;
        // projecting it gives the centre in -1 to 1.
        const auto [x, y, z] =
            Matrix44_ProjectPoint(surface.matCompositorProjection,
                                  {{-rotation.m[0][2], -rotation.m[1][2], -rotation.m[2][2]}})
                .v;
        const Viewport_t& viewport = surface.viewport;
        // With x = 0.2 in a viewport 1000 wide that starts at 1000, the centre is 0.6 x 1000 +
        // 1000 = 1600. y is subtracted because pixels count downward.
        surface.fsr = {
            static_cast<int16_t>(std::lround((0.5f + x / 2) * viewport.flWidth + viewport.flX)),
            static_cast<int16_t>(std::lround((0.5f - y / 2) * viewport.flHeight + viewport.flY)),
            read("xatten"),
            read("yatten"),
            {read("threshold0"), read("threshold1"), read("threshold2")}};
    }
}
