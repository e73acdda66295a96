#pragma once

#include "scenemixer/output/directmodedisplay.h"

/// A display in direct mode: chooses its mode, and draws into its surfaces in turn.
class CDirectModeOutput final : public IHeadsetOutput {
public:
    CDirectModeOutput(const OutputSetup_t& setup, std::unique_ptr<IDirectModeDisplay> pDisplay)
        : m_setup(setup), m_pDisplay(std::move(pDisplay)) {}

    vr::EVRInitError Init() override;
    IVRRenderer::Texture* GetBackBuffer() const override;
    void OnFrameBegin() override;
    bool IsReady() override { return !m_bReopenPending; }
    /// Hands out the next surface only once the panel has stopped scanning it out.
    bool Present(const OutputFrame_t& frame) override;
    void WaitForPresent() override;
    bool PublishVsync() override { return m_pDisplay->PublishVsync(); }

    bool SupportsRuntimeFramerateChange() const override { return m_pDisplay->CanChangeMode(); }
    void RequestLinkInfoDump() override { m_pDisplay->RequestLinkInfoDump(); }
    /// Takes the mode with the nearest rate; of two, the earlier.
    vr::EVRInitError SetDisplayMode(float flRefreshRate) override;

private:
    vr::EVRInitError ListModes();
    /// Whether the surface presented after the current one, in the round before, is on the panel.
    bool IsCurrentSurfaceFree() const;
    void WaitUntilCurrentSurfaceIsFree();
    void OnLatestPresentEnded();

    const OutputSetup_t m_setup;
    const std::unique_ptr<IDirectModeDisplay> m_pDisplay;
    std::vector<DisplayMode_t> m_modes; ///< Those of the headset's size.
    std::vector<COwnedTexture> m_surfaces;
    uint32_t m_unCurrentSurface = 0;
    // Presents onto the surfaces made last: all that the display took, and those it has shown.
    uint64_t m_ulPresents = 0;
    uint64_t m_ulPresentsShown = 0;
    bool m_bLatestPresentShown = false; ///< Present has already waited for it.
    bool m_bReopenPending = false; ///< The display changed; frames go nowhere until it is back.
    float m_flRefreshRate = 0.0f;  ///< Of the mode last set.
};
