#pragma once

#include "gpu/resource.h"
#include "scenemixer/output/headsetoutput.h"

#include <memory>

struct DisplayMode_t {
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRateNumerator = 0;
    int32_t refreshRateDenominator = 0;

    /// In Hz; 0 for a mode that has none.
    float GetRefreshRate() const {
        return refreshRateNumerator > 0 && refreshRateDenominator > 0
                   ? static_cast<float>(refreshRateNumerator) / refreshRateDenominator
                   : 0.0f;
    }
};

/// A headset display that the compositor has to itself, through one maker's library. It is held
/// from its opening to its destruction.
class IDirectModeDisplay {
public:
    /// What a display draws into and shows in the mode in force.
    struct Configuration_t {
        DisplayMode_t mode;
        /// The first is presented next, and the rest in turn.
        std::vector<gpu::CRef<gpu::ITexture>> surfaces;
    };

    /// A display that makes fewer than it asked for works with as many as it made, but not
    /// with fewer than this, as each frame needs one of its own while another is shown.
    static constexpr size_t k_unFewestSurfaces = 2;

    virtual ~IDirectModeDisplay() = default;

    /// All that the display has, of any size. Logs a failure.
    virtual vr::EVRInitError GetModes(std::vector<DisplayMode_t>& modes) = 0;
    /// Of `sized`, the modes of the headset's size, the one to set for the rate; false when none
    /// will do. Unless the display's library says otherwise, the nearest rate, the first of equals.
    virtual bool SelectMode(const std::vector<DisplayMode_t>& sized, float flRefreshRate,
                            DisplayMode_t& mode) const;
    /// Logs a failure.
    virtual vr::EVRInitError SetMode(const DisplayMode_t& mode, Configuration_t& configuration) = 0;
    /// Whether a mode can be set after the first one.
    virtual bool CanChangeMode() const { return true; }

    /// Asked once, after the first mode was set.
    virtual void GetTraits(OutputTraits_t& traits) const = 0;

    /// Whether the display took the surface.
    virtual bool Present(uint32_t unSurface, const OutputFrame_t& frame) = 0;
    /// Waits a bounded time for the surface it took last to come onto the panel, and says whether
    /// it did: only then is no surface presented before it scanned out any more.
    virtual bool WaitForPresent() = 0;
    /// Whether the present that the latest wait saw end was dropped rather than shown, once: its
    /// surface is free again, and the one shown before it is still on the panel.
    virtual bool TakeDroppedPresent() { return false; }
    virtual bool PublishVsync() { return true; }

    /// Whether the display went or came since the last call, which makes it to be opened anew.
    virtual bool TakeDisplayChange() { return false; }
    /// Lets go of the display and opens it again, without a mode. False while it cannot be had.
    virtual bool Reopen() { return false; }
    /// On any thread.
    virtual void RequestLinkInfoDump() {}
};

/// Whether any of the libraries knows a display of this EDID vendor as a headset.
bool IsDirectModeDisplay(int32_t nEdidVendorId);

/// From the first library that can open it; null when none can.
std::unique_ptr<IDirectModeDisplay> OpenDirectModeDisplay(const OutputSetup_t& setup,
                                                          int32_t nEdidVendorId);
