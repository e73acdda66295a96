#pragma once

#include "os/display/window.h"
#include "scenemixer/passes/passtypes.h"

#include <functional>
#include <memory>
#include <optional>

class CMixerContext;

/// What the windows ask of the headset's output, beyond the switches of OutputControls_t. They are
/// called on the windows' thread.
struct HmdWindowRequests_t {
    std::function<void()> resizeHeadsetSwapChain = [] {};
    std::function<void()> resizeMirrorSwapChain = [] {}; ///< Comes often while the user drags.
    /// Put the headset's output into full screen, or back into it.
    std::function<void()> enterFullscreen = [] {};
    std::function<void(int32_t nFrames)> startRawCapture = [](int32_t) {};
    /// Whether the headset of this EDID vendor is driven without the desktop.
    std::function<bool(int32_t nVendorId)> isDirectModeDisplay = [](int32_t) { return false; };
};

namespace vr {

/// The compositor's two desktop windows: one that covers the headset's display, and the mirror.
/// Without a desktop there are none, and everything else still works.
/// It belongs to the thread that made it, but for the operations that say otherwise.
class IHmdWindow {
public:
    virtual ~IHmdWindow() = default;

    virtual bool Init() = 0;
    virtual void PumpMessages() = 0;

    /// Any thread. Null without a desktop.
    virtual os::CWindow* GetHeadsetWindowHandle() = 0;
    virtual bool ShowHeadsetWindow() = 0;
    /// Any thread.
    virtual bool IsDirectMode() const = 0;
    /// Any thread.
    virtual bool IsWorkstationLocked() const = 0;
    /// Any thread; takes effect at the next PumpMessages.
    virtual void SetAllowDisplaySleep(bool bAllow) = 0;

    /// Any thread. With its present size; nothing while it is hidden.
    virtual std::optional<MirrorWindow_t> GetMirrorWindowHandle() const = 0;
    virtual void ShowMirror() = 0;
    virtual void HideMirror() = 0;
    virtual void ToggleMirror() = 0;
    virtual bool IsMirrorVisible() const = 0;
    virtual void SetMirrorPosition(int32_t nX, int32_t nY) = 0;
    virtual void SetMirrorSize(int32_t nWidth, int32_t nHeight) = 0;
    virtual void SaveMirrorGeometry() = 0;

    /// Opens the trace so far in the trace viewer, and starts a new one.
    virtual bool CaptureGpuTrace() = 0;
};

} // namespace vr

/// The bounds are the headset's on the desktop. The context must outlive the windows.
std::unique_ptr<vr::IHmdWindow> CreateHmdWindow(CMixerContext& context,
                                                HmdWindowRequests_t requests,
                                                const os::WindowBounds_t& headsetBounds);
