/*
 * Works out which part of an eye's picture lands where on a flat target, and has the distortion
 * pass draw it there. Draw runs for one eye at a time, and DrawLayout turns that eye's tangent
 * limits into a source rectangle through GetField, Fit and ToSourceRect. The left eye has to come
 * first: it fetches the headset view settings and the overlay target that the right eye reuses,
 * and in the centre mode the right eye is blended over it.
 */
#include "scenemixer/passes/mirrorpass.h"

#include <algorithm>

using namespace vr;

namespace {

/// A rectangle of tangents.
struct Field_t {
    HmdVector2_t vCenter;
    // Signed: negative where the right or bottom tangent is the smaller one. Fit therefore
    // compares magnitudes and puts the sign back.
    HmdVector2_t vHalfSize;
};

Field_t GetField(const DistortionSurface_t& eye) {
    return {{{(eye.flLeft + eye.flRight) / 2, (eye.flTop + eye.flBottom) / 2}},
            {{(eye.flRight - eye.flLeft) / 2, (eye.flBottom - eye.flTop) / 2}}};
}

/// What the two eyes see between them.
Field_t GetJointField(const DistortionSurface_t& left, const DistortionSurface_t& right) {
    Field_t field = GetField(left);
    // Spans from the left eye's left edge to the right eye's right edge: eyes of -1.4 to 1.0 and
    // -1.0 to 1.4 give centre 0 and half width 1.4. The vertical extent stays that of the left
    // eye.
    field.vCenter.v[0] = (left.flLeft + right.flRight) / 2;
    field.vHalfSize.v[0] = (right.flRight - left.flLeft) / 2;
    return field;
}

/// Gives the field the viewport's shape, by cutting it or by widening it.
Field_t Fit(Field_t field, const Viewport_t& viewport, bool bCropped) {
    // Half tangents per pixel on each axis. A half field of 1.2 by 1.2 on 800 by 400 pixels gives
    // 0.0015 and 0.003: cropping takes the smaller and shows 1.2 by 0.6, fitting takes the larger
    // and shows 2.4 by 1.2.
    const float flByWidth = std::abs(field.vHalfSize.v[0]) / viewport.flWidth;
    const float flByHeight = std::abs(field.vHalfSize.v[1]) / viewport.flHeight;
    const float flScale =
        bCropped ? std::min(flByWidth, flByHeight) : std::max(flByWidth, flByHeight);
    field.vHalfSize = {{std::copysign(viewport.flWidth * flScale, field.vHalfSize.v[0]),
                        std::copysign(viewport.flHeight * flScale, field.vHalfSize.v[1])}};
    return field;
}

// Scale in the first two components, offset in the last two, both in half sizes of the eye's
// field. A shown centre of 0 and half width of 1.4, against an eye's -0.2 and 1.2, give scale
// 1.167 and offset 0.167, so the shown range runs from -1 to 1.333 in the eye.
HmdVector4_t ToSourceRect(const Field_t& shown, const Field_t& eye) {
    const HmdVector2_t vOffset = shown.vCenter - eye.vCenter;
    const auto [flWidth, flHeight] = eye.vHalfSize.v;
    return {{shown.vHalfSize.v[0] / flWidth, shown.vHalfSize.v[1] / flHeight,
             vOffset.v[0] / flWidth, vOffset.v[1] / flHeight}};
}

// Slope and offset of a line over x from -1 to 1, which is 0 where x / 2 equals flStart and 1
// where it equals flEnd. 0 and 0.1 give 5 and 0, hence full alpha from x = 0.2. The least width
// turns equal or reversed ends into a steep step instead of a division by zero.
HmdVector2_t ToAlphaRamp(float flStart, float flEnd) {
    constexpr float k_flNarrowest = 0.001f;
    const float flWidth = std::fmax(flEnd - flStart, k_flNarrowest);
    return {{0.5f / flWidth, -flStart / flWidth}};
}

} // namespace

EVRInitError CMirrorPass::Init(SystemLayerSize_t textureSize) {
    bool bShared = true;
    for (const EVREye eEye : k_bothEyes) {
        m_textures[eEye] = MakeTexture(m_renderer, textureSize.unWidth, textureSize.unHeight,
                                       DescribeColorTarget("TextureMirror", true));
        if (!m_textures[eEye])
            LogWithLevel(LogLevel_Error, "Failed to create mirror window buffer%d!\n", eEye);
        // One eye without a shared handle is enough to fail, and then the overlay is not set up
        // either.
        bShared = bShared && m_renderer.GetTextureSharedHandle(m_textures[eEye]);
    }
    return bShared ? overlay.Init() : VRInitError_Compositor_CreateMirrorTextures;
}

void CMirrorPass::Draw(const EyeLayers_t& layers, bool bMirrorOverlay) {
    if (m_compositorState.GetUnlocked()->mirrorTextureOpenCounts[layers.eEye] > 0) {
        IVRRenderer::Texture* pTexture = m_textures[layers.eEye];
        m_distort.DrawFlat(layers, {pTexture, MakeViewport(pTexture->unWidth, pTexture->unHeight)});
    }
    if (IVRRenderer::Texture* pTarget = window.AcquireTarget())
        DrawLayout(layers, *pTarget, {eWindowMode});
    if (bMirrorOverlay)
        RenderMirrorOverlay(layers);
}

void CMirrorPass::RenderMirrorOverlay(const EyeLayers_t& layers) {
    if (layers.eEye == Eye_Left) {
        // Copied once for both eyes, so a change of settings between them cannot split a picture.
        m_headsetView = m_compositorState.Lock()->GetHeadsetView();
        m_pOverlayTarget = overlay.BeginPicture(
            std::clamp(m_headsetView.unWidth, 1u, HeadsetViewSettings_t::k_unMaxWidth),
            std::clamp(m_headsetView.unHeight, 1u, HeadsetViewSettings_t::k_unMaxHeight));
    }
    if (!m_pOverlayTarget)
        return;

    const EMirrorMode eMode = m_headsetView.eMode == HeadsetViewMode_Left    ? EMirrorMode::LeftEye
                              : m_headsetView.eMode == HeadsetViewMode_Right ? EMirrorMode::RightEye
                                                                             : EMirrorMode::Center;
    DrawLayout(
        layers, *m_pOverlayTarget,
        {eMode, m_headsetView.bCropped, m_headsetView.flBlendStart, m_headsetView.flBlendEnd});
    // Reached even in the left-eye mode, where DrawLayout draws nothing for the right eye, so the
    // picture is ended after its last draw in each mode.
    if (layers.eEye == Eye_Right) {
        m_pOverlayTarget = nullptr;
        overlay.EndPicture();
    }
}

void CMirrorPass::DrawLayout(const EyeLayers_t& layers, IVRRenderer::Texture& target,
                             const Layout_t& layout) const {
    const bool bRight = layers.eEye == Eye_Right;
    const Field_t eyeField = GetField(m_surfaces[layers.eEye]);
    Field_t shown = eyeField;
    FlatView_t view{&target, MakeViewport(target.unWidth, target.unHeight)};

    switch (layout.eMode) {
    case EMirrorMode::LeftEye:
    case EMirrorMode::RightEye:
        if (bRight != (layout.eMode == EMirrorMode::RightEye))
            return;
        break;
    case EMirrorMode::BothEyes:
        // Halved before it serves as the right eye's offset: a target 1600 wide gives two
        // viewports of 800, at 0 and 800. Fit below then works with the shape of the half.
        view.viewport.flWidth /= 2;
        view.viewport.flX = bRight ? view.viewport.flWidth : 0;
        break;
    default:
        shown = GetJointField(m_surfaces[Eye_Left], m_surfaces[Eye_Right]);
        if (bRight)
            view.vAlphaRamp = ToAlphaRamp(layout.flBlendStart, layout.flBlendEnd);
    }
    view.vSourceRect = ToSourceRect(Fit(shown, view.viewport, layout.bCropped), eyeField);
    m_distort.DrawFlat(layers, view);
}
