#pragma once

#include "driver_null/outputs/frameoutput.h"
#include "rtpanel/scanout/timedpanel.h"
#include "tandril/handles.h"

/// What the driver's outputs have in common: the panel, and frames that come under a keyed mutex.
class CPanelOutput : public IFrameOutput {
public:
    /// The panel that is plugged in, with its surfaces. Null on failure.
    static std::unique_ptr<CTimedPanel> OpenPanel();

    explicit CPanelOutput(std::unique_ptr<CTimedPanel> pPanel) : m_pPanel(std::move(pPanel)) {}

    uint64_t GetAdapterLuid() const override { return m_pPanel->GetDevice().GetAdapter().ulLuid; }

protected:
    using Draw = std::function<void(gpu::IContext& context, gpu::ITexture& surface)>;

    /// Keeps the last few open, since the same ones come again and again. Null on failure.
    gpu::CRef<gpu::ITexture> OpenTexture(vr::SharedTextureHandle_t ulTexture);

    /// Draws the next surface while holding the guard's keyed mutex, if it has one, and presents
    /// it. Returns the vsync that will show it; nothing when the mutex could not be had.
    std::optional<uint64_t> DrawAndPresent(gpu::ITexture* pGuard, const Draw& draw);

    const std::unique_ptr<CTimedPanel> m_pPanel;

private:
    std::vector<gpu::CRef<gpu::ITexture>> m_opened; ///< The oldest first.
};
