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
/// copied into the new back buffer. Where the frame's own pose differs from the picture's, its
/// draws on the panel run too, and draw where the latched pose turns out to differ; where it is the
/// same, the copy is all, so that a frame with nothing new makes no pass: a pose that the late
/// latch finds moved is drawn from the next frame on. A back buffer that holds that picture
/// already, as each does once the picture has stayed for a round of them, is presented as it is.
/// For the render thread.
class CKeptPanel {
public:
    explicit CKeptPanel(IVRRenderer& renderer) : m_renderer(renderer) {}

    /// Of each frame, before its eyes.
    void BeginFrame(IVRRenderer::Texture* pBackBuffer);
    /// What the eye's draws on the panel are made of, but for the latched pose; empty for draws
    /// that depend on more, whose picture is not kept. Returns the constants that the kept picture
    /// was latched with where the eye would draw the same; null where the eye draws anew.
    const LatchedEyeConstants* Match(vr::EVREye eEye,
                                     const std::optional<CDrawFingerprint>& fingerprint);
    /// The matched eye's draws go on over its part of the kept picture, copied into the back
    /// buffer before them.
    void CopyUnder(vr::EVREye eEye, const Viewport_t& viewport);
    /// The matched eye shows its part of the kept picture as it is, with no draws, whatever pose
    /// the frame is latched to later. When both eyes do and share the panel between them, the
    /// picture is one copy of the whole panel, which leaves the back buffer's clear undone, or none
    /// where the back buffer holds the picture already.
    void Show(vr::EVREye eEye, const Viewport_t& viewport);
    /// Copies what the eyes shown so far wait for, ahead of the next draw or copy on the panel.
    void Flush();
    /// Once for each present: the frame recorded since becomes the kept picture, as the eyes'
    /// constants were last latched. A back buffer that the present did not take is drawn into
    /// again, and so keeps nothing.
    void OnPresent(const PerEye_t<LatchedEyeConstants>& latched);
    /// The frame recorded since the last present is the kept picture, both eyes shown as kept.
    bool IsShowingAgain() const {
        return m_recording && m_recording->shown[vr::Eye_Left] && m_recording->shown[vr::Eye_Right];
    }
    /// The back buffer now holds more than the draws that the fingerprints describe.
    void Forget();

private:
    struct Picture_t {
        gpu::ITexture* pTexture = nullptr; ///< Held by its source while it is kept.
        PerEye_t<std::optional<CDrawFingerprint>> eyes;
        /// The eyes that are the kept picture's copy alone, as it was latched.
        PerEye_t<bool> shown{};
        /// Names the pixels, from the present on: a picture shown again whole is the one it shows.
        uint64_t ulPixels = 0;
    };

    /// A texture of the renderer's that holds a reference to a back buffer, so that the back buffer
    /// outlives an output that lets it go, and its address names it.
    struct Source_t {
        gpu::ITexture* pTexture;
        COwnedTexture texture;
        uint32_t unPresentsSinceKept;
        /// Those of the picture presented last from it; 0 once a frame draws into it again.
        uint64_t ulPixels = 0;
    };
    Source_t& FindSource(gpu::ITexture* pTexture);
    Source_t* FindKnownSource(gpu::ITexture* pTexture);
    /// Whether Match found the eye's part of the kept picture.
    bool IsMatched(vr::EVREye eEye) const;
    void Copy(const Viewport_t& viewport);
    bool CoverPanel(const Viewport_t& left, const Viewport_t& right) const;

    IVRRenderer& m_renderer;
    /// The output's back buffers that were kept lately.
    std::vector<Source_t> m_sources;
    std::optional<Picture_t> m_kept;
    /// What the kept picture's eyes were latched with. The latch reads them until the next frame.
    PerEye_t<LatchedEyeConstants> m_keptConstants{};
    std::optional<Picture_t> m_recording;
    IVRRenderer::Texture* m_pBackBuffer = nullptr;
    /// Of the left eye when it is shown, until the right eye tells whether one copy takes both.
    std::optional<Viewport_t> m_waitingCopy;
    uint64_t m_ulPicturesPresented = 0;
    /// What the back buffer held as the frame began.
    uint64_t m_ulBackBufferPixels = 0;
};
