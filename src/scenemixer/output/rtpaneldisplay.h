/*
 * Declares the direct mode display that is backed by the rtpanel library. Objects come from Open
 * alone, which acquires what the destructor releases.
 */
#pragma once

#include "scenemixer/output/directmodedisplay.h"

struct RtPanelApi_t;

/// The panel of the library "rtpanel".
class CRtPanelDisplay final : public IDirectModeDisplay {
public:
    // Null when the library does not start or the display cannot be acquired.
    static std::unique_ptr<IDirectModeDisplay> Open(const OutputSetup_t& setup,
                                                    int32_t nEdidVendorId);
    ~CRtPanelDisplay() override;

    vr::EVRInitError GetModes(std::vector<DisplayMode_t>& modes) override;
    vr::EVRInitError SetMode(const DisplayMode_t& mode, Configuration_t& configuration) override;
    void GetTraits(OutputTraits_t& traits) const override {
        traits.bAsyncReprojection = true;
        // Matches Present, which waits for the device to go idle before handing over the frame.
        traits.bPresentWaitsForGpu = true;
    }
    bool Present(uint32_t unSurface, const OutputFrame_t& frame) override;
    bool WaitForPresent() override;

private:
    // Private, because the destructor releases a display that Open must have acquired first.
    CRtPanelDisplay(const RtPanelApi_t& api, gpu::IDevice& device) : m_api(api), m_device(device) {}
    bool OpenSurfaces(std::vector<gpu::CRef<gpu::ITexture>>& surfaces);

    const RtPanelApi_t& m_api;
    // Held by reference, so the device must outlive this display.
    gpu::IDevice& m_device;
};
