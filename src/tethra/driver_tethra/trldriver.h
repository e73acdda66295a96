#pragma once

#include "tethra/driver_tethra/link/trlclientsessionwatch.h"
#include "tethra/driver_tethra/session/itrldrivercomponents.h"
#include "tethra/driver_tethra/session/itrlsessionhost.h"
#include "tethra/driver_tethra/session/trlconnectionquitrule.h"
#include "tethra/driver_tethra/session/trldongledriver.h"
#include "tethra/driver_tethra/session/trlrootargs.h"
#include "tethra/driver_tethra/trlhmdnotconnected.h"

#include "vrcommon/driverhost/publisheddriverprovider.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class TRLServer;

/// The streaming driver's provider: it owns the session server, the headset, both kinds of hand
/// device and the placeholder headset shown while none is connected. Init starts the session on
/// a thread of its own; RunFrame does the driver's housekeeping and the session's frame work.
class TRLDriver final : public CPublishedDriverProvider, public ITRLSessionHost {
public:
    static constexpr char k_pchSection[] = "driver_tethra";
    /// The name of this driver under "LastKnown"/"ActualHMDDriver".
    static constexpr char k_pchDriverName[] = "tethra";
    /// The wireless dongle: our vendor id and its product id.
    static constexpr uint16_t k_usDongleVendorId = k_usTRLOwnUsbVendorId;
    static constexpr uint16_t k_usDongleProductId = k_usTRLDongleProductId;

    explicit TRLDriver(std::unique_ptr<ITRLDriverComponents> pComponents);
    ~TRLDriver();

    // vr::IServerTrackedDeviceProvider.
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    void Cleanup() override;
    void RunFrame() override;

    // ITRLSessionHost.
    const DriverHostInterfaces_t& Interfaces() const override { return m_interfaces; }
    std::recursive_mutex& DriverMutex() override { return m_driverMutex; }
    bool IsShuttingDown() const override { return m_bShuttingDown; }
    TRLServer* GetServer() override;
    ITRLHeadsetDevice* GetHeadset() override { return m_pHeadset.get(); }
    ITRLPoseIntake* GetPoseIntake() override { return m_pPoseIntake.get(); }
    void ActivateHMDNow() override;
    ITRLHandDevice* FindHandDevice(uint8_t unKind, ETRLHand eHand) override;
    ITRLHandDevice* GetActiveHandDevice(ETRLHand eHand) override;
    ETRLHandDeviceKind GetActiveHandKind(ETRLHand eHand) const override;
    void SetActiveHandDevice(ETRLHand eHand, ETRLHandDeviceKind eKind) override;
    bool IsWirelessHost() const override;

    /// A text for the headset on the current link; used by the encode surface.
    void SendDebugText(const char* pchText);
    /// The session arguments as section "driver_tethra" gives them.
    static TRLRootArgs ReadRootArgs(vr::IVRSettings& settings);
    /// Whether the placeholder headset is shown: a streaming launch, the dongle plugged in, or
    /// this driver last drove the headset.
    static bool ShouldShowPlaceholder(vr::IVRSettings& settings);
    /// Waits, at most the given time, for the init thread; true when it has finished.
    bool WaitForInitComplete(std::chrono::milliseconds timeout);

private:
    using HandDevicePair_t = std::array<std::shared_ptr<ITRLHandDevice>, k_nTRLHandCount>;

    void InitThread();
    void CreateDevices();
    void StartDriverCheck();
    void PumpHostEvents();
    void CheckClientSession();
    void UpdateConnectionQuitEvent();
    void StopDriverCheck();

    const std::unique_ptr<ITRLDriverComponents> m_pComponents;
    DriverHostInterfaces_t m_interfaces;

    std::atomic<bool> m_bInitSucceeded = false;
    bool m_bInstallRequested = false;
    std::atomic<bool> m_bShuttingDown = false;
    bool m_bHMDAdded = false;

    std::unique_ptr<TRLServer> m_pServer;
    std::unique_ptr<ITRLHeadsetDevice> m_pHeadset;
    std::unique_ptr<ITRLPoseIntake> m_pPoseIntake;
    std::unique_ptr<ITRLNetworkMaintenance> m_pMaintenance;
    std::unique_ptr<ITRLLinkStatePaths> m_pLinkStatePaths;
    mutable std::mutex m_handDeviceMutex;
    std::array<std::shared_ptr<ITRLHandDevice>, k_nTRLHandCount> m_activeHandDevices;
    std::array<ETRLHandDeviceKind, k_nTRLHandCount> m_activeHandKinds = {};
    std::map<uint8_t, HandDevicePair_t> m_handDeviceTable;
    std::unique_ptr<TRLHmdNotConnected> m_pPlaceholder;

    TRLClientSessionWatch m_sessionWatch;
    std::thread m_initThread;
    std::atomic<bool> m_bInitComplete = false;
    std::recursive_mutex m_driverMutex;
    /// The driver check: waits and scans of about 40 s, stopped and joined by Cleanup.
    std::jthread m_driverCheckThread;
    TRLConnectionQuitRule m_quitRule;
};
