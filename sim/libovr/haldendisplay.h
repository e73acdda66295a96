#pragma once

#include "outside/libovr.h"
#include "rtpanel/scanout/timedpanel.h"

#include <map>
#include <memory>
#include <mutex>
#include <span>

/// The headset's panel, as the runtime's compositor drives it: plugged into the system's panel
/// connector while the headset is in use, shown through the timed panel, and the vsyncs that pace
/// the frame loop. Without a panel of its own (another is plugged in) the vsyncs still run, at the
/// headset's rate, and nothing is shown. For any thread.
class CHaldenDisplay {
public:
    /// One eye's part of a layer: an image of the caller's, by its shared handle.
    struct EyeImage_t {
        int32_t nEye;
        gpu::SharedHandle_t hImage;
        OvrRecti_t viewport;
        bool bOriginAtBottomLeft;
    };

    static CHaldenDisplay& Get();

    /// Plugs in a panel of the headset's size and rate, unless one is in already.
    void Connect(const OvrHmdDesc_t& desc);
    void Disconnect();

    /// The panel's vsyncs, on the system's monotonic clock.
    CVsyncClock GetClock();

    /// Copies each eye's viewport into that eye's half of the panel, upright, later images over
    /// earlier ones, and presents the picture at the next vsync. Images of another pixel layout
    /// than eight-bit RGBA or BGRA are left out.
    void Show(std::span<const EyeImage_t> images);

private:
    CHaldenDisplay() = default;
    /// Under the mutex. Null when the image cannot be opened.
    gpu::ITexture* OpenImage(gpu::SharedHandle_t hImage);
    void CopyEye(gpu::IContext& context, gpu::ITexture& surface, const EyeImage_t& eye,
                 gpu::ITexture& image);

    std::mutex m_mutex;
    std::unique_ptr<CTimedPanel> m_pPanel;
    uint32_t m_unRate = 90;
    gpu::EFormat m_eSurfaceFamily = gpu::EFormat::Unknown;
    std::map<gpu::SharedHandle_t, gpu::CRef<gpu::ITexture>> m_openImages;
};
