#pragma once

#include "gpu/format.h"
#include "scenemixer/motion/motionestimationapi.h"
#include "scenemixer/output/outputtiming.h"
#include "scenemixer/output/presenttypes.h"
#include "tandril/initerror.h"
#include "vrcommon/vrrenderer/ownedresource.h"

#include <functional>
#include <span>
#include <vector>

class CBackBufferFlush;
class CRenderContext;

namespace gpu {
class ITexture;
}

/// What an output is made with. It keeps the references, which outlive it.
struct OutputSetup_t {
    CRenderContext& context;
    CBackBufferFlush& flush;
    OutputTiming_t& timing;
    uint32_t unWidth;
    uint32_t unHeight;
    gpu::EFormat eBackBufferFormat;
    float flPreferredRefreshRate;
    /// Ends an output's waits on the render thread early.
    std::function<bool()> isQuitting;
};

/// Fixed once the output is initialised.
struct OutputTraits_t {
    bool bAsyncReprojection = false;
    bool bMotionSmoothing = false; ///< The GPU behind it can estimate motion,
    EMotionEstimationAPI eMotionEstimation = MotionEstimationAPI_Unset; ///< with this engine.
    /// The GPU time from a vsync to the end of the composition can be measured.
    bool bRenderWait = true;
    /// The vsync counter comes from the output, not from the headset's driver.
    bool bOwnVsyncTiming = false;
    /// The output shows a frame for a second vsync by itself when it is asked to.
    bool bRepeatsFrames = false;
    /// WaitForPresent returns at or after the vsync that showed the frame.
    bool bWaitsForVsync = true;
    /// A present is only queued; the vsync counter at its end is the one to count from.
    bool bCountsFromPresent = false;
    /// The present waits until the GPU has finished the frame, and gives it no work of its own.
    bool bPresentWaitsForGpu = false;
    /// In Hz; empty where the output has no modes of its own.
    std::vector<float> refreshRates;
};

/// A composed frame on its way out.
struct OutputFrame_t {
    PresentParams_t params;
    uint64_t ulVsyncCounter = 0; ///< The newest vsync, and the time since; 0 when unknown.
    float flSecondsSinceVsync = 0.0f;
    gpu::ITexture* pSyncTexture = nullptr;
    bool bSyncTextureLocked = false;
    /// The textures that a driver was given as the frame's layers. Any may be null.
    std::span<gpu::ITexture* const> layerTextures;
};

/// Where the compositor's frames go. All of it runs on the render thread, unless it says otherwise.
class IHeadsetOutput {
public:
    virtual ~IHeadsetOutput() = default;

    virtual vr::EVRInitError Init() = 0;
    const OutputTraits_t& GetTraits() const { return m_traits; }

    /// What the next frame is drawn into, without sRGB encoding; null where a driver composes.
    /// It changes with each present, resize and mode change.
    virtual IVRRenderer::Texture* GetBackBuffer() const = 0;

    /// False from a failed present until the output works again.
    virtual bool IsReady() { return true; }
    /// Before the frame asks for its back buffer.
    virtual void OnFrameBegin() {}
    /// Whether there is a present to wait for.
    virtual bool Present(const OutputFrame_t& frame) = 0;
    /// After a present that was issued, before the next frame is drawn.
    virtual void OnPresentIssued(const OutputFrame_t&) {}
    virtual void WaitForPresent() = 0;

    /// Reports the output's own newest vsync to every process. False when there can be none now.
    virtual bool PublishVsync() { return true; }

    /// On any thread.
    virtual bool SupportsRuntimeFramerateChange() const { return false; }
    /// On any thread: the display's link is written to the log with the next present, where the
    /// display can tell it.
    virtual void RequestLinkInfoDump() {}
    /// Also sets the frame period.
    virtual vr::EVRInitError SetDisplayMode(float /*flRefreshRate*/) {
        return vr::VRInitError_Compositor_DisplayModeNotSupported;
    }

    // For an output in a window. These three may be called on any thread.
    virtual bool IsFullscreen() const { return true; }
    virtual void SetFullscreen(bool) {}
    virtual void RequestResize() {}

protected:
    OutputTraits_t m_traits;
};

/// Makes a vsync the one that every process counts from.
void ReportVsync(float flSecondsSinceVsync, uint64_t ulCounter);
