#pragma once

#include "scenemixer/output/directmodedisplay.h"
#include "scenemixer/output/nvapidirectmode.h"

#include <atomic>

/// The headset's display through the GPU maker's driver interface: three surfaces of the driver's,
/// presents that may aim at a vsync, and the driver's hot-plug and content-protection events.
class CNvAPIDisplay final : public IDirectModeDisplay {
public:
    static constexpr uint32_t k_unSurfaceCount = 3;

    /// Null when the driver interface is missing or has no such display.
    static std::unique_ptr<IDirectModeDisplay> Open(const OutputSetup_t& setup,
                                                    int32_t nEdidVendorId);
    ~CNvAPIDisplay() override;

    vr::EVRInitError GetModes(std::vector<DisplayMode_t>& modes) override;
    /// The driver's own choice: the nearest rate within 1000 Hz, the first of equals.
    bool SelectMode(const std::vector<DisplayMode_t>& sized, float flRefreshRate,
                    DisplayMode_t& mode) const override;
    vr::EVRInitError SetMode(const DisplayMode_t& mode, Configuration_t& configuration) override;
    void GetTraits(OutputTraits_t& traits) const override;
    bool Present(uint32_t unSurface, const OutputFrame_t& frame) override;
    bool WaitForPresent() override;
    bool PublishVsync() override;
    void RequestLinkInfoDump() override { m_bDumpLinkInfoPending = true; }

private:
    struct Surface_t {
        uint32_t unId = 0;
        gpu::CRef<gpu::ITexture> pTexture;
    };

    CNvAPIDisplay(gpu::IDevice& device, NvAPIDisplayHandle_t* pDisplay,
                  std::vector<NvAPI::Mode_t> modes)
        : m_device(device), m_pNvAPIDisplay(pDisplay), m_modes(std::move(modes)) {}
    void DestroySurfaces();
    void PostDisplayStatusEvents();
    void DumpLinkInfo();

    gpu::IDevice& m_device;
    NvAPIDisplayHandle_t* m_pNvAPIDisplay;
    const std::vector<NvAPI::Mode_t> m_modes;
    std::vector<Surface_t> m_surfaces;
    bool m_bFormatLogged = false; ///< Only the first setting of a mode says which.
    NvAPI::NvAPIDisplayStatus_t m_NvAPIDisplayStatus;
    std::atomic<bool> m_bDumpLinkInfoPending = true;
};
