/*
 * Lets tests put flat panels into the system layer and read back the colour the layer shows
 * towards a point in space. Shared textures are painted and kept by the fixture, panels refer to
 * them by handle, and reading a point renders the layer for one eye and then projects the point
 * into that eye's texture. Panels and textures therefore have to be set up before a point is read.
 */
#pragma once

#include "passesfixture.h"
#include "scenemixer/passes/eyetransforms.h"

inline constexpr Rgba_t k_nothing{0, 0, 0, 0};
// Each channel is 0 or 255, as the clear that paints it requires.
inline constexpr Rgba_t k_stain{255, 0, 255, 255};

/// Looks at the system layer's own textures, which have no lens in them.
class SystemLayerDrawing : public Passes {
protected:
    void SetUp() override {
        Passes::SetUp();
        Rig().StartPasses();
    }

    vr::SharedTextureHandle_t Share(const Image_t& image) {
        // A panel holds only the handle, so the fixture keeps the texture itself.
        m_textures.push_back(MakeTexture(Rig().renderer, image.unWidth, image.unHeight,
                                         {.flags = {.bShareable = true}}, image.pixels.data()));
        return Rig().renderer.GetTextureSharedHandle(m_textures.back());
    }

    vr::SharedTextureHandle_t Share(Rgba_t color) {
        return Share(Paint(2, 2, [&](auto...) { return color; }));
    }

    vr::SharedTextureHandle_t ShareQuadrants() {
        return Share(Paint(64, 64, [](uint32_t x, uint32_t y) {
            // Row 0 is the top: red and green above, blue and white below.
            return y < 32 ? (x < 32 ? support::k_red : support::k_green)
                          : (x < 32 ? support::k_blue : support::k_white);
        }));
    }

    /// One metre wide, two ahead.
    OverlayRenderEntry& AddPanel(vr::SharedTextureHandle_t ulTexture) {
        OverlayRenderEntry& entry = Rig().systemLayer.overlays.emplace_back();
        entry.ulTexture = ulTexture;
        entry.panel.pose = Matrix34_FromTranslation({{0, 0, -2}});
        return entry;
    }

    /// Paints a shared texture over, under the same handle.
    void Repaint(vr::SharedTextureHandle_t ulTexture, Rgba_t color) {
        // Finds the texture by comparing handles; one that Share did not give out matches nothing,
        // and nothing is painted.
        for (const COwnedTexture& texture : m_textures) {
            if (Rig().renderer.GetTextureSharedHandle(texture) != ulTexture)
                continue;
            const CImmediateScope immediate(Rig().renderer);
            Rig().renderer.UpdateTexture(texture,
                                         Paint(texture->unWidth, texture->unHeight, [&](auto...) {
                                             return color;
                                         }).pixels.data());
        }
    }

    /// Paints what the eye's texture of the layer holds, as no draw would.
    void Stain(vr::EVREye eEye) { Clear(Composition().GetResolveTexture(eEye), k_stain); }

    /// What the layer shows in the direction of a point.
    Rgba_t At(const vr::HmdVector3_t& vPoint, vr::EVREye eEye = vr::Eye_Left) {
        // The inverse of the eye's pose takes the point from the space of the panels into that of
        // the eye, which looks along -z.
        const vr::HmdVector3_t vInEye = Matrix34_TransformPoint(
            Matrix34_InvertRigid(Matrix34_FromMatrix44(ComputeEyePose(eEye, Rig().frame, false))),
            vPoint);
        const auto& projection = Rig().eyes[eEye].layer.matProjection.m;
        const auto clip = [&](int n) {
            // Divides by the distance ahead, -z. The off-centre term is multiplied by z before
            // that division, which leaves it with a minus sign.
            return projection[n][n] * vInEye.v[n] / -vInEye.v[2] - projection[n][2];
        };
        const CImmediateScope immediate(Rig().renderer);
        if (!Composition().RenderSystemLayer(eEye, Rig().frame, Rig().systemLayer))
            return k_nothing;
        IVRRenderer::Texture* pLayer = Composition().GetResolveTexture(eEye);
        // Clip -1 to 1 becomes 0 to the width. Rows count downwards, so y is flipped: clip y = 1
        // is row 0.
        return Read(pLayer).At((1 + clip(0)) / 2 * pLayer->unWidth,
                               (1 - clip(1)) / 2 * pLayer->unHeight);
    }

private:
    void Clear(IVRRenderer::Texture* pTexture, Rgba_t color) {
        const CImmediateScope immediate(Rig().renderer);
        // Only pure colours, which read the same in either encoding.
        Rig().renderer.ClearTexture(pTexture, color.ToColor().data());
    }

    std::vector<COwnedTexture> m_textures;
};
