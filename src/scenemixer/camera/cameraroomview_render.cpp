// The room view: the newest camera frame projected onto a dome around the user.

#include "scenemixer/camera/cameraroomview.h"

#include "scenemixer/camera/roomviewgeometry.h"
#include "scenemixer/passes/eyecanvas.h"
#include "tandril/system.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/timer.h"

#include <algorithm>

using namespace vr;

namespace {

/// Frames further apart end a run of the stream, whose next frame fades the view in anew.
constexpr double k_flRunGapSeconds = 0.2;
// At 4 per second a fade takes a quarter of a second: 0.1 s after a run's first frame the view
// stands at 0.4.
constexpr double k_flFadeInPerSecond = 4;

// What a style number puts into the shader constants, looked up by Render.
struct RoomViewStyle_t {
    bool bTinted; ///< The parameters' colour times the tint, else the tint alone.
    float flMode; ///< As the shader takes it.
    // Multiplies the fade, so the third style at full fade reaches an alpha of 0.5.
    float flAlphaScale;
    bool bParameterAlpha;
    bool bEdgeFiltered; ///< Else the frame as decoded.
};

/// By style, from 1.
constexpr RoomViewStyle_t k_styles[] = {
    {true, 1.0f, 1.0f, true, true},
    {true, 2.0f, 1.0f, true, true},
    {false, 0.0f, 0.5f, false, false},
    {false, 0.0f, 1.0f, false, false},
};

// Clamps before narrowing, so the time arithmetic keeps double precision up to the last step.
float Clamp01(double flValue) {
    return static_cast<float>(std::clamp(flValue, 0.0, 1.0));
}

} // namespace

// Points the constants at the part of the frame that belongs to this eye. Render calls it before
// UploadConstants, as it changes just the CPU copy.
void CCameraRoomView::SetTextureRanges(EVREye eEye, bool bLeftMesh) {
    // The right eye falls back to camera 0 when it draws the left mesh.
    const uint32_t c = eEye == Eye_Left || bLeftMesh ? 0 : 1;
    const Slot_t& slot = GetLatestSubmittedSlot();
    if (m_nFrameLayout & CameraFrameLayout_Stacked) {
        m_constants.cameraTextureMatrices[0] = Matrix44_Transpose(slot.cameraTextureMatrices[0]);
        // The left eye reads the lower half of a stacked frame, v from 0.5 to 1, and the right eye
        // the upper half.
        m_constants.textureOffset = {0, eEye == Eye_Left ? 0.5f : 0.0f};
        m_constants.uRange = {0, 1};
        m_constants.vRange = eEye == Eye_Left ? std::array{0.5f, 1.0f} : std::array{0.0f, 0.5f};
    } else if (m_nFrameLayout & CameraFrameLayout_SideBySide) {
        m_constants.cameraTextureMatrices[0] = Matrix44_Transpose(slot.cameraTextureMatrices[c]);
        // For camera 1 this gives an offset of 0.5 and u from 0.5 to 1.
        m_constants.textureOffset = {0.5f * c, 0};
        m_constants.uRange = {0.5f * c, 0.5f * c + 0.5f};
        m_constants.vRange = {0, 1};
    } else {
        // The offset and the ranges are not touched for a frame without halves.
        m_constants.cameraTextureMatrices[0] = Matrix44_Transpose(slot.cameraTextureMatrices[0]);
    }
}

// Draws the view for one eye and returns whether anything was drawn. Each check that fails leaves
// the canvas as it was.
bool CCameraRoomView::Render(CEyeCanvas& canvas, const RoomViewParams_t& params) {
    const HmdColor_t& tint = params.tint;
    // Runs for one eye of the pair, and ahead of the early returns so that switching the view off
    // is passed on too.
    if (canvas.eEye == Eye_Left)
        SetDepthPassthroughProcessing(params.bDepthPassthrough, params.bOn);
    if (!m_bRoomViewSupported || !params.bOn || m_unSubmittedFrames == 0)
        return false;
    const double flNow = GetSecondsSinceStart();
    double flFirstFrameTime = 0;
    {
        // The frame times are shared under this mutex; the copy lets the rest run without holding
        // it.
        const std::scoped_lock lock(m_mutex);
        if (m_flLatestFrameAge == 0 ||
            (m_flLastFrameTime != 0 && flNow >= m_flLastFrameTime + k_flRunGapSeconds))
            m_flFirstFrameTime = 0;
        flFirstFrameTime = m_flFirstFrameTime;
    }
    if (flFirstFrameTime == 0)
        return false;
    const float flFadeIn = Clamp01((flNow - flFirstFrameTime) * k_flFadeInPerSecond);
    if (flFadeIn <= 0)
        return false;
    // A requested view shows in full. Otherwise it follows the fade alpha, and shows just where
    // the parameters allow that.
    float f = params.bRequested ? 1.0f : params.flFadeAlpha;
    if (!params.bRequested && !(params.bAllowedAtFade && f > 0))
        return false;
    const bool bLeftMesh = canvas.eEye == Eye_Left || m_nRightMeshFloats == 0;
    if (m_bDepthPassthroughActive ? !m_bMeshAvailable || m_unMeshIndexCount == 0
                                  : !m_domeVertices || m_unDomeIndexCount == 0)
        return false;

    // The mesh choice matters for depth passthrough alone; on the dome the right eye keeps its own
    // camera.
    SetTextureRanges(canvas.eEye, m_bDepthPassthroughActive && bLeftMesh);
    m_constants.flSeconds = static_cast<float>(flNow);
    // Maps a strength of 0 to 0.5 and of 1 to 7.
    m_constants.flStrength = params.flStrength * 6.5f + 0.5f;
    const Viewport_t& viewport = canvas.GetViewport();
    m_constants.targetTexelSize = {1.0f / viewport.flWidth, 1.0f / viewport.flHeight};

    // Style 0 leaves the choice to this line: 2 for a requested view, 1 for one shown by the fade.
    const int32_t nStyle = params.nStyle != 0 ? params.nStyle : params.bRequested ? 2 : 1;
    f *= flFadeIn;
    const Slot_t& slot = GetLatestSubmittedSlot();
    IVRRenderer::Texture* pImage = slot.decoded;
    // A number outside the table draws the decoded frame with the colour, mode and fade already in
    // the constants.
    if (nStyle >= 1 && nStyle <= static_cast<int32_t>(std::size(k_styles))) {
        const RoomViewStyle_t& style = k_styles[nStyle - 1];
        const std::array<float, 3> base =
            style.bTinted ? std::array{params.color.r * tint.r, params.color.g * tint.g,
                                       params.color.b * tint.b}
                          : std::array{tint.r, tint.g, tint.b};
        // With f at 0.8, the third style gives 0.4 whatever the parameters' alpha is.
        const float flAlpha = f * style.flAlphaScale * (style.bParameterAlpha ? params.color.a : 1);
        m_constants.color = {base[0], base[1], base[2], flAlpha};
        m_constants.flMode = style.flMode;
        m_constants.flFade = f;
        if (style.bEdgeFiltered)
            pImage = m_edgeFiltered;
    }
    UploadConstants();
    DrawRoomView(canvas, pImage, bLeftMesh);
    return true;
}

// Draws the dome once, or a depth mesh twice. The constants must be uploaded by then.
void CCameraRoomView::DrawRoomView(CEyeCanvas& canvas, IVRRenderer::Texture* pImage,
                                   bool bLeftMesh) {
    DrawDesc draw{.pBlendState = m_roomViewBlend,
                  .pRasterizerState = m_cwRasterizer,
                  .pDepthStencilState = canvas.resources.states[EDepthTest::Off],
                  .eVertexShader = VS_TrackedCameraReprojection,
                  .ePixelShader = PS_TrackedCameraReprojection,
                  .pVSConstantBuffers = {nullptr, m_constantBuffer},
                  .pPSConstantBuffers = {nullptr, m_constantBuffer},
                  .pTextures = {pImage, m_undistortionMap},
                  .pSamplers = {m_roomViewSampler},
                  .pVertexBuffer = m_domeVertices,
                  .pIndexBuffer = m_domeIndices,
                  .unVertexStride = sizeof(RoomViewVertex_t),
                  .unCount = m_unDomeIndexCount};
    if (!m_bDepthPassthroughActive) {
        canvas.Draw(draw, k_identityMatrix34, {1, 1, 1, 1}, "Cam: Room View");
        return;
    }
    // The meshes are in the driver's raw space, and hide what lies behind them from each other.
    const DepthMesh_t& mesh = m_depthMeshes[bLeftMesh ? 0 : 1];
    draw.pDepthStencilState = canvas.resources.states[EDepthTest::TestAndWrite];
    draw.pVertexBuffer = mesh.vertices;
    draw.pIndexBuffer = mesh.indices;
    draw.b32BitIndices = true;
    draw.unCount = m_unMeshIndexCount;
    const HmdMatrix34_t xfWorld = m_pSystem->GetRawZeroPoseToStandingAbsoluteTrackingPose();
    // Writes depth without colour first, so that the blended draw after it does not depend on the
    // order of the mesh's triangles.
    DrawDesc depthOnly = draw;
    depthOnly.pBlendState = m_depthOnlyBlend;
    canvas.Draw(depthOnly, xfWorld, {1, 1, 1, 1}, "Cam: Room View Depth");
    canvas.Draw(draw, xfWorld, {1, 1, 1, 1}, "Cam: Room View");
}
