#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/drawfingerprint.h"
#include "scenemixer/passes/passresources.h"
#include "scenemixer/passes/renderframestate.h"

/// Where one eye's system layer is drawn. The target is bound and cleared by the first draw, so
/// that a layer with nothing in it costs nothing. A sketch only notes its draws in a fingerprint.
class CEyeCanvas {
public:
    struct Target_t {
        IVRRenderer::Texture* pColor;
        IVRRenderer::Texture* pDepth;
        Viewport_t viewport;
        /// None on the panel, which is drawn on through the inverse distortion.
        std::optional<vr::HmdColor_t> clearColor;
    };

    CEyeCanvas(const CPassResources& passResources, const CDistortionSurfaces& surfaces,
               vr::EVREye eCanvasEye, const RenderFrameState& frameState, const Target_t& target);

    /// From now on the draws go into the fingerprint, and nothing reaches the GPU.
    void Sketch(CDrawFingerprint& fingerprint) { m_pSketch = &fingerprint; }
    bool IsSketch() const { return m_pSketch != nullptr; }
    /// What a draw reads besides what it names: constants and vertices that its caller uploaded.
    template <typename T>
    void Note(const T& value) {
        if (m_pSketch)
            m_pSketch->Add(value);
    }
    template <typename T>
    void NoteEach(std::span<const T> values) {
        if (m_pSketch)
            m_pSketch->AddEach(values);
    }
    /// Constants, as large as the buffer, that the next draws read: a sketch notes them, and the
    /// buffer keeps what the last draw read.
    template <typename T>
    void SetConstants(IVRRenderer::ConstantBuffer* pBuffer, const T& constants) {
        Note(constants);
        if (!m_pSketch)
            resources.renderer.UpdateConstantBuffer(pBuffer, &constants);
    }
    /// Something was drawn whose look can change while its draw stays the same.
    void MarkLive() {
        if (m_pSketch)
            m_pSketch->MarkLive();
    }
    uint32_t GetDrawCount() const { return m_unDraws; }

    void Bind() { Bind(true); }
    /// Binds the target with what it holds, to draw over it.
    void BindOverContent() { Bind(false); }
    bool IsOnPanel() const { return !m_target.clearColor; }
    bool IsBound() const { return m_bBound; }
    const Viewport_t& GetViewport() const { return m_target.viewport; }

    /// Draws with the shaders that are set, and the first constant buffer. The colour is
    /// premultiplied.
    void Draw(DrawDesc draw, const vr::HmdMatrix34_t& xfWorld, const vr::HmdColor_t& color,
              const char* pchName);

    const CPassResources& resources;
    const vr::EVREye eEye;
    const RenderFrameState& frame;

private:
    void Bind(bool bClear);

    const CDistortionSurfaces& m_surfaces;
    const Target_t m_target;
    WVPConstants_t m_constants;
    bool m_bBound = false;
    uint32_t m_unDraws = 0;
    CDrawFingerprint* m_pSketch = nullptr;
};
