#pragma once

#include "gpu/device.h"
#include "rtpanel/panel/panelcapture.h"

#include <condition_variable>
#include <mutex>

/// Drives the panel in the connector as a display engine would: a presented surface comes onto the
/// panel at the next vsync and stays there until another does. Which one that is follows from the
/// clock, so there is no thread to be late, and pixels are touched only for CapturePanel.
/// One thread presents; any may wait and ask.
class CTimedPanel {
public:
    static constexpr uint32_t k_unSurfaceCount = 3; ///< Unless the creator asks for others.

    /// Claims the panel. Null when it is taken, or there is no graphics device.
    static std::unique_ptr<CTimedPanel> Create(std::unique_ptr<CPanelConnector> pConnector);

    CPanelConnector& GetConnector() const { return *m_pConnector; }
    gpu::IDevice& GetDevice() const { return *m_pDevice; }

    /// To be held for each use of the device's immediate context, but not while presenting.
    std::unique_lock<std::mutex> LockContext() { return std::unique_lock(m_contextMutex); }

    /// Replaces the shared render targets that are presented in turn, starting with the first.
    /// The format is eight-bit RGBA or BGRA.
    bool CreateSurfaces(gpu::EFormat eFormat, uint32_t unCount = k_unSurfaceCount);
    std::span<const gpu::CRef<gpu::ITexture>> GetSurfaces() const { return m_surfaces; }

    /// The one that Present will show. The panel has finished with it.
    gpu::ITexture& GetCurrentSurface() const { return *m_surfaces[m_unCurrentSurface]; }

    /// Returns the vsync that will show the surface, after waiting for the previous present.
    /// What another device draws into it must have finished. The caller draws only into the
    /// current surface, and into one that is still on the panel only once it has left it.
    uint64_t Present();
    /// The same for another surface, after which the one that follows it is current. A caller
    /// that chooses its surfaces may draw into any of them once it has left the panel.
    uint64_t Present(uint32_t unSurface);

    /// Waits until the last present has been on the panel for that many further vsyncs, and returns
    /// the newest vsync.
    Vsync_t WaitForPresent(uint32_t unFurtherVsyncs = 0);

private:
    struct Frame_t {
        gpu::CRef<gpu::ITexture> pSurface;
        CPanelCaptureService::Shown_t shown;
    };

    CTimedPanel() = default;
    /// Under the frame mutex.
    Frame_t GetShownFrame() const;
    CPanelCaptureService::Shown_t CaptureShownFrame(std::span<uint8_t> pixels);
    CPanelCaptureService::Shown_t ReadShownFrame(std::span<uint8_t> pixels);
    bool CopyToStaging(gpu::ITexture& surface);
    bool ReadStaging(std::span<uint8_t> pixels);

    std::unique_ptr<CPanelConnector> m_pConnector;
    gpu::CRef<gpu::IDevice> m_pDevice;
    std::mutex m_contextMutex;

    /// Over the frames; and over the surfaces, which the presenting thread changes under it, as
    /// the capture thread looks at them.
    std::mutex m_frameMutex;
    std::vector<gpu::CRef<gpu::ITexture>> m_surfaces;
    uint32_t m_unCurrentSurface = 0;
    Frame_t m_previous; ///< On the panel until the latest one's vsync.
    Frame_t m_latest;
    bool m_bCallerChoosesSurfaces = false; ///< Since it first did.
    const gpu::ITexture* m_pBeingRead = nullptr;
    std::condition_variable m_readEnded;

    // The capture thread's.
    gpu::CRef<gpu::ITexture> m_pStaging;
    gpu::CRef<gpu::IFence> m_pCopyFence;
    uint64_t m_ulCopies = 0;
    std::unique_ptr<CPanelCaptureService> m_pCapture;
};
