#pragma once

#include "outside/nvapi.h"
#include "rtpanel/scanout/timedpanel.h"
#include "vendorcontrol/vendorcontrol.h"

#include <span>
#include <thread>

/// The driver's side of a direct-mode display: the panel that the connector has for direct mode,
/// shown through the timed panel, and the events that the vendor control raises. One per process,
/// for any thread.
class CDirectModeDriver {
public:
    static constexpr uint32_t k_unDisplayId = 0x80061001;
    static constexpr uint32_t k_unDriverVersion = 57260;
    /// Direct3D 9 code of B8G8R8A8, the one format that the panel takes.
    static constexpr uint32_t k_unColorFormat = 21;

    static CDirectModeDriver& Get();

    /// Its own version, unless a test gives another through the vendor control block.
    uint32_t GetDriverVersion() const;
    /// As the vendor control block holds it; 0 without one.
    uint32_t GetBusLoadPercent() const;

    NvAPI_Status Enumerate(uint32_t unVendorId, uint32_t* punCount,
                           NvAPIDisplayHandle_t* pDisplays);
    NvAPI_Status GetModes(const NvAPIDisplayHandle_t* pDisplay, uint32_t* punCount,
                          NvAPIDisplayMode_t* pModes, bool bInForce);
    NvAPI_Status Acquire(uint32_t unVendorId, const NvAPIDisplayHandle_t* pDisplay);
    NvAPI_Status Release(const NvAPIDisplayHandle_t* pDisplay);
    NvAPI_Status SetMode(const NvAPIDisplayHandle_t* pDisplay, const NvAPIDisplayMode_t* pMode);
    NvAPI_Status CreateSurface(const NvAPIDisplayHandle_t* pDisplay,
                               const NvAPIDisplayMode_t* pMode, uint32_t* punSurfaceId,
                               uint64_t* pulSharedHandle);
    NvAPI_Status DestroySurface(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId);
    NvAPI_Status Present(const NvAPIDisplayHandle_t* pDisplay, uint32_t unSurfaceId,
                         gpu::IDevice* pDevice);
    NvAPI_Status GetPresentStats(const NvAPIDisplayHandle_t* pDisplay, NvAPIPresentStats_t* pStats);
    NvAPI_Status GetWaitable(const NvAPIDisplayHandle_t* pDisplay, bool bVsync,
                             CNvAPIWaitable** ppWaitable);
    NvAPI_Status GetTiming(uint32_t unDisplayId, const NvAPITimingRequest_t* pRequest,
                           NvAPITiming_t* pTiming);
    NvAPI_Status Register(const NvAPIEventRegistration_t* pRequest, NvAPIHandle_t* phRegistration);
    NvAPI_Status Unregister(NvAPIHandle_t hRegistration);
    NvAPI_Status ReadDisplayPort(NvAPIDisplayPortRead_t* pRequest);

private:
    class CDisplayWaitable;
    class CPresentWaitable;
    class CVsyncWaitable;
    struct Registration_t {
        ENvAPIEvent eEvent;
        NvAPIEventCallback_t pfnCallback;
    };

    CDirectModeDriver();
    bool IsHeld(const NvAPIDisplayHandle_t* pDisplay) const;
    std::vector<NvAPIDisplayMode_t> ListModes() const;
    /// As an older driver, which a test asks for through the vendor control block.
    bool TakesOnlyOlderRecords() const;
    static NvAPI_Status WriteOlderRecords(std::span<const NvAPIDisplayMode_t> modes,
                                          NvAPIDisplayModeV1_t* pOlder);
    void WatchControl(std::stop_token stop);
    void Raise(ENvAPIEvent eEvent, uint32_t unValue);

    mutable std::mutex m_mutex;
    std::shared_ptr<CTimedPanel> m_pPanel;
    uint32_t m_unSurfacesHandedOut = 0;
    std::unique_ptr<CPresentWaitable> m_pPresentWaitable;
    std::unique_ptr<CVsyncWaitable> m_pVsyncWaitable;
    std::vector<std::unique_ptr<Registration_t>> m_registrations;
    std::optional<CVendorControl> m_control;
    std::atomic<bool> m_bUnplugged = false; ///< As the driver thread last saw the control.
    std::jthread m_controlThread;
};
