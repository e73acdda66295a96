/*
 * Keeps the shader tables as macros that take another macro, X, and apply it to each row, so that
 * ids, file names, entry points and layouts are written down once and cannot drift apart. Here the
 * tables are expanded into the three enums that draws and dispatches use to name their shaders.
 * The tables stay defined afterwards, so code that includes this header can expand them again with
 * an X that picks other columns. Such an X must accept the column count of its table: six for
 * vertex and compute shaders, five for pixel shaders.
 */
#pragma once

#include <cstdint>

// Every shader that a draw or dispatch can name, as X(id, number, file, entry point, ...).
// resources/shaders/CMakeLists.txt says which GLSL source each file is compiled from; the build
// reads the file names and entry points from these rows, so each row stays on one line. An id
// without a file is one that nothing draws with.

// clang-format off

/// Further columns: whether the D3D11 renderer has the file, and the EVertexLayout.
#define VR_VERTEX_SHADERS(X) \
    X(VS_Distort, 0, "distort_vs", "VS_DISTORT", true, Pos3Uv3) \
    X(VS_DistortLayered, 1, "distort_vs_layered", "VS_DISTORT", true, Pos3Uv3) \
    X(VS_DistortNd, 2, "distort_vs_nd", "VS_DISTORT", false, Pos3Uv) \
    X(VS_DistortLatestNd, 3, "distort_vs_latest_nd", "VS_DISTORT", true, Pos2UvValue) \
    X(VS_DistortLayeredNd, 4, "distort_vs_layered_nd", "VS_DISTORT", false, Pos3Uv4) \
    X(VS_DistortReprojectLayered, 5, "distort_vs_reproject_layered", "VS_DISTORT", false, Pos3Uv3) \
    X(VS_DistortReprojectLayeredNd, 6, "distort_vs_reproject_layered_nd", "VS_DISTORT", false, Pos3Uv4) \
    X(VS_DistortReprojectNd, 7, "distort_vs_reproject_nd", "VS_DISTORT", false, Pos2UvValue) \
    X(VS_DistortReprojectMv, 8, "distort_vs_reproject_mv", "VS_MOTION", true, Pos2UvValue) \
    X(VS_DistortReprojectFv, 9, "distort_vs_reproject_fv", "VS_FOVEATED", false, Pos2UvValue) \
    X(VS_Geom, 10, "geom_vs", "VS_GEOM", true, Pos3Uv) \
    X(VS_GeomTan, 11, "geom_tan_vs", "VS_GEOM", false, Pos3UvTangentFrame) \
    X(VS_GeomMotes, 12, "geom_motes_vs", "VS_GEOM", true, Pos3Uv) \
    X(VS_GeomCurved, 13, "geom_curved_vs", "VS_GEOM", true, Pos3Uv) \
    X(VS_GeomSpherical, 14, "geom_spherical_vs", "VS_GEOM", true, Pos3Uv) \
    X(VS_GeomUvsEmbedded, 15, "geom_uvs_embedded_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomCurvedUvsEmbedded, 16, "geom_curved_uvs_embedded_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomFloor, 17, "geom_floor_vs", "VS_GEOM", true, Pos3Uv) \
    X(VS_GeomFloorEdge, 18, "geom_floor_edge_vs", "VS_GEOM", false, Pos3UvNormalUv) \
    X(VS_GeomPtnorm, 19, "geom_ptnorm_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomPtnormCurved, 20, "geom_ptnorm_curved_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomPtnormUvsEmbedded, 21, "geom_ptnorm_uvs_embedded_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomPtnormCurvedUvsEmbedded, 22, "geom_ptnorm_curved_uvs_embedded_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomPtnormOrthoOut, 23, "geom_ptnorm_ortho_out_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomFresnel, 24, "geom_fresnel_vs", "VS_GEOM", true, Pos3UvNormal) \
    X(VS_GeomVignette, 25, "geom_vignette_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomBoundsColor, 26, "geom_bounds_color_vs", "VS_GEOM", false, Pos3Vec4) \
    X(VS_GeomDrawregion, 27, "geom_drawregion_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomDrawregionCurved, 28, "geom_drawregion_curved_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomDrawregionUvsEmbedded, 29, "geom_drawregion_uvs_embedded_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomDrawregionCurvedUvsEmbedded, 30, "geom_drawregion_curved_uvs_embedded_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_GeomDrawregionPtnorm, 31, "geom_drawregion_ptnorm_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomDrawregionPtnormCurved, 32, "geom_drawregion_ptnorm_curved_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomDrawregionPtnormUvsEmbedded, 33, "geom_drawregion_ptnorm_uvs_embedded_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_GeomDrawregionPtnormCurvedUvsEmbedded, 34, "geom_drawregion_ptnorm_curved_uvs_embedded_vs", "VS_GEOM", false, Pos3UvNormal) \
    X(VS_PortalStencil, 35, "portal_stencil_vs", "VS_STENCIL", false, Pos3Uv) \
    X(VS_PortalStencilApplyDisp, 36, "portal_stencil_apply_disp_vs", "VS_STENCIL", false, Pos3Uv) \
    X(VS_DistortNone, 37, "distort_none_vs", "VS_QUAD", false, Pos2UvValue) \
    X(VS_DistortPanorama, 38, "distort_panorama_vs", "VS_PANORAMA", false, Pos2Uv) \
    X(VS_DistortGeomAaLines, 39, "distort_geom_aa_lines_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomAaCircles, 40, "distort_geom_aa_circles_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomHardBoundsAaLines, 41, "distort_geom_hard_bounds_aa_lines_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomHardBoundsAaSquares, 42, "distort_geom_hard_bounds_aa_squares_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomAaQuads, 43, "distort_geom_aa_quads_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomGrid, 44, "distort_geom_grid_vs", "VS_GEOM", false, Pos3Uv) \
    X(VS_DistortGeomWriteNorm, 45, "distort_geom_write_norm_vs", "VS_GEOM", false, Pos3UvNormalUv) \
    X(VS_PanelMask, 46, "panel_mask_vs", "VS_MAIN", true, Pos3Uv) \
    X(VS_Downsample, 47, "downsample_vs", "VS_MAIN", true, Pos2UvValue) \
    X(VS_MsaaResolve, 48, "msaa_resolve_vs", "VS_MAIN", true, Pos2UvValue) \
    X(VS_TrackedCamera, 49, "tracked_camera_vs", "VS_MAIN", true, Pos2Uv) \
    X(VS_TrackedCameraUndistort, 50, "tracked_camera_undistort_vs", "VS_MAIN", true, Pos2Uv) \
    X(VS_TrackedCameraEdgefilter, 51, "tracked_camera_edgefilter_vs", "VS_MAIN", true, Pos2Uv) \
    X(VS_TrackedCameraReprojection, 52, "tracked_camera_reprojection_vs", "VS_MAIN", true, Pos3Uv) \
    X(VS_TrackedCameraReprojectionSimplified, 53, "tracked_camera_reprojection_simplified_vs", "VS_MAIN", false, Pos3) \
    X(VS_TrackedCameraReprojectionSimplifiedDevignette, 54, "tracked_camera_reprojection_simplified_devignette_vs", "VS_MAIN", false, Pos3) \
    X(VS_TrackedCameraLines, 55, "tracked_camera_lines_vs", "VS_MAIN", true, Pos3Uv) \
    X(VS_GpuMeasurement, 56, "gpu_measurement_vs", "VS_MAIN", true, Pos2UvValue) \
    X(VS_FrameHallucination, 57, "frame_hallucination_vs", "VS_MAIN", true, Pos2UvValue) \
    X(VS_MotionSmoothingDebug, 58, "motion_smoothing_debug_vs", "VS_MAIN", true, Pos3Vec4) \
    X(VS_MotionFilter, 59, "motion_filter_vs", "VS_MAIN", true, Pos2UvValue) \
    X(VS_MotionFilterEarlyOut, 60, "motion_filter_early_out_vs", "VS_MAIN", false, Pos2UvValue) \
    X(VS_Unlit, 61, "unlit_vs", "VS_MAIN", true, Pos2UvValue)

/// Further column: whether the D3D11 renderer has the file.
#define VR_PIXEL_SHADERS(X) \
    X(PS_Distort, 0, "distort_ps", "PS_DISTORT", true) \
    X(PS_DistortGamma, 1, "distort_ps_gamma", "PS_DISTORT", true) \
    X(PS_DistortLayered, 2, "distort_ps_layered", "PS_DISTORT", true) \
    X(PS_DistortMc, 3, "distort_ps_mc", "PS_DISTORT", true) \
    X(PS_DistortGammaMc, 4, "distort_ps_gamma_mc", "PS_DISTORT", true) \
    X(PS_DistortLayeredMc, 5, "distort_ps_layered_mc", "PS_DISTORT", true) \
    X(PS_DistortNd, 6, "distort_ps_nd", "PS_DISTORT", false) \
    X(PS_DistortGammaNd, 7, "distort_ps_gamma_nd", "PS_DISTORT", false) \
    X(PS_DistortLayeredNd, 8, "distort_ps_layered_nd", "PS_DISTORT", false) \
    X(PS_DistortMcNd, 9, "distort_ps_mc_nd", "PS_DISTORT", false) \
    X(PS_DistortGammaMcNd, 10, "distort_ps_gamma_mc_nd", "PS_DISTORT", false) \
    X(PS_DistortLayeredMcNd, 11, "distort_ps_layered_mc_nd", "PS_DISTORT", false) \
    X(PS_DistortAchromatic, 12, "distort_ps_achromatic", "PS_DISTORT", true) \
    X(PS_DistortAchromaticGamma, 13, "distort_ps_achromatic_gamma", "PS_DISTORT", true) \
    X(PS_DistortAchromaticNd, 14, "distort_ps_achromatic_nd", "PS_DISTORT", false) \
    X(PS_DistortAchromaticNdGamma, 15, "distort_ps_achromatic_nd_gamma", "PS_DISTORT", false) \
    X(PS_DistortAchromaticAlphaed, 16, "distort_ps_achromatic_alphaed", "PS_DISTORT", false) \
    X(PS_DistortAchromaticLayered, 17, "distort_ps_achromatic_layered", "PS_DISTORT", true) \
    X(PS_DistortAchromaticSe2, 18, "distort_ps_achromatic_se2", "PS_DISTORT", false) \
    X(PS_DistortScene, 19, "distort_ps_scene", "PS_SAMPLESCENE", true) \
    X(PS_DistortScene0, 20, "distort_ps_scene0", "PS_SAMPLESCENE0", true) \
    X(PS_DistortSceneBlur, 21, "distort_ps_scene_blur", "PS_BLURSCENE", true) \
    X(PS_DistortGeom, 22, "distort_geom_ps", "PS_GEOM", true) \
    X(PS_DistortGeomLtc, 23, "distort_geom_ltc_ps", "PS_GEOM", true) \
    X(PS_DistortGeomLtcDiff, 24, "distort_geom_ltc_diff_ps", "PS_GEOM", false) \
    X(PS_DistortGeomLtcSpec, 25, "distort_geom_ltc_spec_ps", "PS_GEOM", false) \
    X(PS_DistortGeomPbr, 26, "distort_geom_pbr_ps", "PS_GEOM", false) \
    X(PS_DistortGeomMotes, 27, "distort_geom_motes_ps", "PS_GEOM", true) \
    X(PS_DistortGeomMultitap, 28, "distort_geom_multitap_ps", "PS_GEOM", false) \
    X(PS_DistortGeomReflect, 29, "distort_geom_reflect_ps", "PS_GEOM", false) \
    X(PS_DistortGeomReflectMultitap, 30, "distort_geom_reflect_multitap_ps", "PS_GEOM", false) \
    X(PS_DistortGeomFresnel, 31, "distort_geom_fresnel_ps", "PS_GEOM", true) \
    X(PS_DistortGeomVignette, 32, "distort_geom_vignette_ps", "PS_GEOM", false) \
    X(PS_DistortGeomSimplified, 33, "distort_geom_simplified_ps", "PS_GEOM", true) \
    X(PS_DistortGeomSimplifiedGamma, 34, "distort_geom_simplified_gamma_ps", "PS_GEOM", true) \
    X(PS_DistortGeomSimplifiedReflect, 35, "distort_geom_simplified_reflect_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionSimplified, 36, "distort_geom_drawregion_simplified_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionSimplifiedGamma, 37, "distort_geom_drawregion_simplified_gamma_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionSimplifiedReflect, 38, "distort_geom_drawregion_simplified_reflect_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregion, 39, "distort_geom_drawregion_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionMultitap, 40, "distort_geom_drawregion_multitap_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionReflect, 41, "distort_geom_drawregion_reflect_ps", "PS_GEOM", false) \
    X(PS_DistortGeomDrawregionReflectMultitap, 42, "distort_geom_drawregion_reflect_multitap_ps", "PS_GEOM", false) \
    X(PS_DistortGeomAaLines, 43, "distort_geom_aa_lines_ps", "PS_GEOM", false) \
    X(PS_DistortGeomAaCircles, 44, "distort_geom_aa_circles_ps", "PS_GEOM", false) \
    X(PS_DistortGeomHardBoundsAaLines, 45, "distort_geom_hard_bounds_aa_lines_ps", "PS_GEOM", false) \
    X(PS_DistortGeomHardBoundsAaSquares, 46, "distort_geom_hard_bounds_aa_squares_ps", "PS_GEOM", false) \
    X(PS_DistortGeomAaQuads, 47, "distort_geom_aa_quads_ps", "PS_GEOM", false) \
    X(PS_DistortGeomGrid, 48, "distort_geom_grid_ps", "PS_GEOM", false) \
    X(PS_DistortGeomHorizon, 49, "distort_geom_horizon_ps", "PS_GEOM", false) \
    X(PS_DistortGeomConstant, 50, "distort_geom_constant_ps", "PS_GEOM", true) \
    X(PS_DistortGeomColormapLines, 51, "distort_geom_colormap_lines_ps", "PS_GEOM", false) \
    X(PS_DistortGeomWriteNorm, 52, "distort_geom_write_norm_ps", "PS_GEOM", false) \
    X(PS_DistortGeomFloor, 53, "distort_geom_floor_ps", "PS_GEOM", true) \
    X(PS_DistortGeomFloorAa, 54, "distort_geom_floor_aa_ps", "PS_GEOM", true) \
    X(PS_DistortGeomFloorReflect, 55, "distort_geom_floor_reflect_ps", "PS_GEOM", true) \
    X(PS_DistortGeomFloorReflectAa, 56, "distort_geom_floor_reflect_aa_ps", "PS_GEOM", true) \
    X(PS_DistortBoundsColor, 57, "distort_bounds_color_ps", "PS_GEOM", false) \
    X(PS_PortalStencil, 58, "portal_stencil_ps", "PS_STENCIL", false) \
    X(PS_PortalStencilEstimateDisp, 59, "portal_stencil_estimate_disp_ps", "PS_STENCIL", false) \
    X(PS_DistortNone, 60, "distort_none_ps", "PS_QUAD", true) \
    X(PS_DistortNoneGamma, 61, "distort_none_ps_gamma", "PS_QUAD", true) \
    X(PS_DistortNoneLayered, 62, "distort_none_ps_layered", "PS_QUAD", true) \
    X(PS_DistortPanorama, 63, "distort_panorama_ps", "PS_PANORAMA", true) \
    X(PS_DistortPanoramaDome, 64, "distort_panorama_dome_ps", "PS_PANORAMA", true) \
    X(PS_DistortPanoramaDomeRadius, 65, "distort_panorama_dome_radius_ps", "PS_PANORAMA", true) \
    X(PS_DistortPanoramaSolidColor, 66, "distort_panorama_solid_color_ps", "PS_PANORAMA", false) \
    X(PS_PanelMask, 67, "panel_mask_ps", "PS_MAIN", true) \
    X(PS_Downsample, 68, "downsample_ps", "PS_MAIN", true) \
    X(PS_DownsampleSrgb, 69, "downsample_srgb_ps", "PS_MAIN", true) \
    X(PS_DownsampleFilterX, 70, "downsample_filter_x_ps", "PS_MAIN", true) \
    X(PS_DownsampleFilterXSrgb, 71, "downsample_filter_x_srgb_ps", "PS_MAIN", true) \
    X(PS_DownsampleFilterY, 72, "downsample_filter_y_ps", "PS_MAIN", true) \
    X(PS_DownsampleFilterYSrgb, 73, "downsample_filter_y_srgb_ps", "PS_MAIN", true) \
    X(PS_MsaaResolve2x, 74, "msaa_resolve_2x_ps", "PS_MAIN", true) \
    X(PS_MsaaResolve4x, 75, "msaa_resolve_4x_ps", "PS_MAIN", true) \
    X(PS_MsaaResolve8x, 76, "msaa_resolve_8x_ps", "PS_MAIN", true) \
    X(PS_FsharpVr, 77, "fsharp_vr_ps", "PS_main", false) \
    X(PS_Fsharp2d, 78, "fsharp_2d_ps", "PS_main", false) \
    X(PS_Fsharp2dDrawregion, 79, "fsharp_2d_drawregion_ps", "PS_main", false) \
    X(PS_Fsharp2dGamma, 80, "fsharp_2d_gamma_ps", "PS_main", false) \
    X(PS_Fsharp2dDrawregionGamma, 81, "fsharp_2d_drawregion_gamma_ps", "PS_main", false) \
    X(PS_TrackedCamera, 82, "tracked_camera_ps", "PS_MAIN", true) \
    X(PS_TrackedCameraUndistort, 83, "tracked_camera_undistort_ps", "PS_MAIN", true) \
    X(PS_TrackedCameraEdgefilter, 84, "tracked_camera_edgefilter_ps", "PS_MAIN", true) \
    X(PS_TrackedCameraReprojection, 85, "tracked_camera_reprojection_ps", "PS_MAIN", true) \
    X(PS_TrackedCameraReprojectionSimplifiedMonochrome, 86, "tracked_camera_reprojection_simplified_monochrome_ps", "PS_MAIN", false) \
    X(PS_TrackedCameraReprojectionSimplifiedMonochromeDevignette, 87, "tracked_camera_reprojection_simplified_monochrome_devignette_ps", "PS_MAIN", false) \
    X(PS_TrackedCameraReprojectionSimplifiedMonochromeNv12, 88, "tracked_camera_reprojection_simplified_monochrome_nv12_ps", "PS_MAIN", false) \
    X(PS_TrackedCameraReprojectionSimplifiedMonochromeDevignetteNv12, 89, "tracked_camera_reprojection_simplified_monochrome_devignette_nv12_ps", "PS_MAIN", false) \
    X(PS_TrackedCameraReprojectionSimplifiedRgbNv12, 90, "tracked_camera_reprojection_simplified_rgb_nv12_ps", "PS_MAIN", false) \
    X(PS_TrackedCameraLines, 91, "tracked_camera_lines_ps", "PS_MAIN", true) \
    X(PS_GpuMeasurement, 92, "gpu_measurement_ps", "PS_MAIN", true) \
    X(PS_FrameHallucination, 93, "frame_hallucination_ps", "PS_MAIN", true) \
    X(PS_MotionSmoothingDebug, 94, "motion_smoothing_debug_ps", "PS_MAIN", true) \
    X(PS_MotionFilterAttenuation, 95, "motion_filter_attenuation_ps", "PS_MAIN", true) \
    X(PS_MotionFilterMedian, 96, "motion_filter_median_ps", "PS_MAIN", true) \
    X(PS_MotionFilterCost, 97, "motion_filter_cost_ps", "PS_MAIN", true) \
    X(PS_MotionFilterBlur, 98, "motion_filter_blur_ps", "PS_MAIN", true) \
    X(PS_Unlit, 99, "unlit_ps", "PS_MAIN", true) \
    X(PS_UnlitSint16, 100, "unlit_sint16_ps", "PS_MAIN", false) \
    X(PS_UnlitMotionVectors, 101, "unlit_motion_vectors_ps", "PS_MAIN", false) \
    X(PS_UnlitMotionCost, 102, "unlit_motion_cost_ps", "PS_MAIN", false) \
    X(PS_UnlitConvertToNv12, 103, "unlit_convert_to_nv12_ps", "PS_MAIN", true) \
    X(PS_UnlitMotionColorDiff, 104, "unlit_motion_color_diff_ps", "PS_MAIN", false) \
    X(PS_UnlitMotionVectorDiff, 105, "unlit_motion_vector_diff_ps", "PS_MAIN", false) \
    X(PS_UnlitMotionAttenuation, 106, "unlit_motion_attenuation_ps", "PS_MAIN", false) \
    X(PS_UnlitGaussianBlurU, 107, "unlit_gaussian_blur_u_ps", "PS_MAIN", false) \
    X(PS_UnlitGaussianBlurV, 108, "unlit_gaussian_blur_v_ps", "PS_MAIN", false) \
    X(PS_Unlit2xDownsample, 109, "unlit_2x_downsample_ps", "PS_MAIN", false) \
    X(PS_DistortMasked, 110, "distort_ps_masked", "PS_DISTORT", true) \
    X(PS_DistortGammaMasked, 111, "distort_ps_gamma_masked", "PS_DISTORT", true) \
    X(PS_DistortLayeredMasked, 112, "distort_ps_layered_masked", "PS_DISTORT", true) \
    X(PS_DistortMcMasked, 113, "distort_ps_mc_masked", "PS_DISTORT", true) \
    X(PS_DistortGammaMcMasked, 114, "distort_ps_gamma_mc_masked", "PS_DISTORT", true) \
    X(PS_DistortLayeredMcMasked, 115, "distort_ps_layered_mc_masked", "PS_DISTORT", true) \
    X(PS_DistortAchromaticMasked, 116, "distort_ps_achromatic_masked", "PS_DISTORT", true) \
    X(PS_DistortAchromaticGammaMasked, 117, "distort_ps_achromatic_gamma_masked", "PS_DISTORT", true) \
    X(PS_DistortAchromaticLayeredMasked, 118, "distort_ps_achromatic_layered_masked", "PS_DISTORT", true) \
    X(PS_DistortSceneMasked, 119, "distort_ps_scene_masked", "PS_SAMPLESCENE", true) \
    X(PS_DistortScene0Masked, 120, "distort_ps_scene0_masked", "PS_SAMPLESCENE0", true)

/// Further columns: whether the D3D11 renderer has the file, and the Vulkan renderer's file.
#define VR_COMPUTE_SHADERS(X) \
    X(CS_Distort, 0, "distort_cs", "CS_MAIN", false, "distort_cs") \
    X(CS_DistortMc, 1, "distort_cs_mc", "CS_MAIN", false, "distort_cs_mc") \
    X(CS_Linepixelsim, 2, "linepixelsim_cs", "CS_MAIN", false, "linepixelsim_cs") \
    X(CS_Linepixelsim2, 3, "linepixelsim2_cs", "CS_MAIN", false, "linepixelsim2_cs") \
    X(CS_Testgrid2, 4, "testgrid2_cs", "CS_MAIN", false, "testgrid_cs") \
    X(CS_MotionvectorCost, 5, "motionvector_cost_cs", "CS_MAIN", true, "motionvector_cost_cs") \
    X(CS_Contrast, 6, "contrast_cs", "CS_MAIN", false, "contrast_cs")

// Turns a row into one enumerator: the row of VS_Geom becomes "VS_Geom = 10,". The variadic part
// swallows the remaining columns, which lets one macro serve all three tables although their rows
// differ in length. The layout names in the vertex table are bare words that vanish here, so this
// header needs no declaration of EVertexLayout. An X that does use that column needs those names
// to mean something where it is expanded. The comma at the end of each expansion separates it from
// the next row, and the last one from the count.
#define VR_SHADER_ID(id, number, ...) id = number,
// The count has no number of its own, so it is one more than the row before it: VS_Unlit is 61 and
// VS_Count is 62. That makes it a valid array size only while the last row has the highest number
// and none is left out. A new row numbered 62 belongs after VS_Unlit; placed earlier, it would
// leave VS_Count at 62, equal to the new id. Two rows with the same number still compile, as
// enumerators may share a value. Zero is VS_Distort, so a DrawDesc whose vertex shader is left
// unset names a real shader, not none.
enum EVertexShader : int32_t { VR_VERTEX_SHADERS(VR_SHADER_ID) VS_Count };
// The order of the rows is no basis for arithmetic between variants. The masked ones sit together
// at the end, and their distance from the plain ones varies: PS_DistortGamma is 1 and its masked
// form 111, which is 110 apart, but PS_DistortAchromatic is 12 and its masked form 116, only 104
// apart. Some plain shaders, such as PS_DistortNd, have no masked form at all. Choose a variant by
// its name. PS_Count follows PS_DistortScene0Masked, number 120, and is therefore 121. Zero is
// PS_Distort, which is what a DrawDesc holds until its pixel shader is set.
enum EPixelShader : int32_t { VR_PIXEL_SHADERS(VR_SHADER_ID) PS_Count };
// CS_Count is 7, one past CS_Contrast. Zero is CS_Distort, which a DispatchDesc holds until its
// shader is set; that row is marked as absent from the D3D11 renderer, where only
// CS_MotionvectorCost is marked as present. Code that looks up a file for Vulkan has to read the
// last column and not the third, because the two can differ: CS_Testgrid2 has "testgrid2_cs" in
// the third and "testgrid_cs" in the last. An id alone thus does not tell whether a given renderer
// can run it; the columns of its row do.
enum EComputeShader : int32_t { VR_COMPUTE_SHADERS(VR_SHADER_ID) CS_Count };
#undef VR_SHADER_ID

// clang-format on
