#pragma once

#include "gpu/device.h"
#include "scenemixer/output/directmodedisplay.h"
#include "scenemixer/output/liquidvrpresentthread.h"

namespace LiquidVR {

/// The hidden display of a headset with that EDID vendor id, for the caller to release.
bool CreateHiddenDisplay(uint32_t unEdidVendorId, IALVRDisplay** ppDisplay);
/// Also replaces the process's present thread by one for this device and display.
bool OpenDisplay(gpu::IDevice* pDevice, IALVRDisplay* pDisplay, IALVRDevice** ppDevice,
                 bool* pbRenderWaitSupported, DisplayMode_t* pMode);
bool CreatePresentableSurface(IALVRDisplay* pDisplay, uint32_t unFormat, IALVRSurface** ppSurface);
bool GetApiResource(IALVRSurface* pSurface, gpu::ITexture** ppTexture);
/// Null where the library is missing, too old, or fails.
gpu::CRef<gpu::IDevice> D3D11CreateDeviceHP3D(const gpu::DeviceDesc_t& desc);
/// Only queues the frame.
bool Present(IALVRSurface* pSurface, bool bVSync, bool bRenderWait);
bool WaitForPresent();
/// Whether the latest frame that the present thread finished with was dropped, once.
bool TakeDroppedPresent();
bool GetTimeSinceLastVsync(IALVRDisplay* pDisplay, float* pflSeconds, uint64_t* pulCounter);
/// Whether the displays changed since the last call.
bool TakeDisplayChange();
/// Ends the present thread.
void StopPresentThread();
/// 0 when none is found.
uint64_t GetInstalledDriverVersion(std::string_view svManufacturer);

} // namespace LiquidVR

/// The headset's display through the other GPU maker's library: four surfaces, presented by a
/// thread of its own once the GPU has drawn them. Its mode is the display's own.
class CLiquidVRDisplay final : public IDirectModeDisplay {
public:
    static constexpr uint32_t k_unSurfaceCount = 4;

    static std::unique_ptr<IDirectModeDisplay> Open(const OutputSetup_t& setup,
                                                    int32_t nEdidVendorId);
    ~CLiquidVRDisplay() override;

    vr::EVRInitError GetModes(std::vector<DisplayMode_t>& modes) override;
    vr::EVRInitError SetMode(const DisplayMode_t& mode, Configuration_t& configuration) override;
    bool CanChangeMode() const override { return false; }
    void GetTraits(OutputTraits_t& traits) const override;
    bool Present(uint32_t unSurface, const OutputFrame_t& frame) override;
    bool WaitForPresent() override;
    bool TakeDroppedPresent() override { return LiquidVR::TakeDroppedPresent(); }
    bool PublishVsync() override;
    bool TakeDisplayChange() override { return LiquidVR::TakeDisplayChange(); }
    bool Reopen() override;

private:
    CLiquidVRDisplay(gpu::IDevice& device, uint32_t unEdidVendorId)
        : m_device(device), m_unEdidVendorId(unEdidVendorId) {}
    bool OpenDisplay();
    void ReleaseLiquidVRDisplay();

    gpu::IDevice& m_device;
    const uint32_t m_unEdidVendorId;
    // All null, and no surfaces, while the display is released.
    IALVRDisplay* m_pDisplay = nullptr;
    IALVRDevice* m_pDevice = nullptr;
    bool m_bRenderWaitSupported = false;
    DisplayMode_t m_mode;
    std::vector<IALVRSurface*> m_surfaces;
};
