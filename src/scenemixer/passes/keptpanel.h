#pragma once

#include "scenemixer/passes/drawfingerprint.h"
#include "scenemixer/passes/shaderconstants.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <optional>
#include <vector>

namespace gpu {
class ITexture;
}

/// The last picture put on the panel, to be shown again. The panel's back buffers go round, so
/// the picture stays in the one that it was drawn into while the next frames are drawn elsewhere.
/// An eye whose frame would draw on the panel what it drew for that picture has the picture's part
/// copied into the new back buffer; its draws on the panel still run where the latched pose turns
/// out to differ from the picture's. For the render thread.
class CKeptPanel {
public:
    explicit CKeptPanel(IVRRenderer& renderer) : m_renderer(renderer) {}

    /// Of each frame, before its eyes.
    void BeginFrame(IVRRenderer::Texture* pBackBuffer);
    /// What the eye's draws on the panel are made of, but for the latched pose; empty for draws
    /// that depend on more, whose picture is not kept. Copies the eye's part of the kept picture
    /// into the back buffer when the eye would draw the same, and returns the constants that the
    /// picture was latched with; null where the eye draws anew.
    const LatchedEyeConstants* Reuse(vr::EVREye eEye,
                                     const std::optional<CDrawFingerprint>& fingerprint,
                                     const Viewport_t& viewport);
    /// Once for each present: the frame recorded since becomes the kept picture, as the eyes'
    /// constants were last latched. A back buffer that the present did not take is drawn into
    /// again, and so keeps nothing.
    void OnPresent(const PerEye_t<LatchedEyeConstants>& latched);
    /// The back buffer now holds more than the draws that the fingerprints describe.
    void Forget();

private:
    struct Picture_t {
        gpu::ITexture* pTexture = nullptr; ///< Held by its source while it is kept.
        PerEye_t<std::optional<CDrawFingerprint>> eyes;
    };

    /// A texture of the renderer's that holds a reference to a back buffer, so that the back buffer
    /// outlives an output that lets it go, and its address names it.
    struct Source_t {
        gpu::ITexture* pTexture;
        COwnedTexture texture;
        uint32_t unPresentsSinceKept;
    };
    Source_t& FindSource(gpu::ITexture* pTexture);

    IVRRenderer& m_renderer;
    /// The output's back buffers that were kept lately.
    std::vector<Source_t> m_sources;
    std::optional<Picture_t> m_kept;
    /// What the kept picture's eyes were latched with. The latch reads them until the next frame.
    PerEye_t<LatchedEyeConstants> m_keptConstants{};
    std::optional<Picture_t> m_recording;
    IVRRenderer::Texture* m_pBackBuffer = nullptr;
};
