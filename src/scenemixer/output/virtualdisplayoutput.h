#pragma once

#include "scenemixer/output/driveroutput.h"

#include <array>
#include <atomic>

namespace vr {
class IVRVirtualDisplay;
}

/// A display that is a driver's code and takes finished frames. Three back buffers go round; the
/// compositor holds the keyed mutex of the one that it draws into.
class CVirtualDisplayOutput final : public CDriverOutput {
public:
    /// While the flag is set the display is a plug-in of this process, and gets the texture's
    /// address in place of its shared handle.
    CVirtualDisplayOutput(const OutputSetup_t& setup, vr::IVRVirtualDisplay& display,
                          const std::atomic<bool>& bInProcess);

    vr::EVRInitError Init() override;
    IVRRenderer::Texture* GetBackBuffer() const override { return m_backBuffers[m_unIndex]; }
    bool Present(const OutputFrame_t& frame) override;
    void WaitForPresent() override;
    bool PublishVsync() override;

private:
    gpu::ITexture& GetNativeBackBuffer() const;
    void ReleaseBackBuffer();
    void AcquireBackBuffer();
    void CopyPixel();

    vr::IVRVirtualDisplay& m_display;
    const std::atomic<bool>& m_bInProcess;
    std::array<COwnedTexture, 3> m_backBuffers;
    uint32_t m_unIndex = 0;
};
