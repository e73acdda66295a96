#pragma once

#include "tandril/drivermanager.h"
#include "tandril/settings.h"
#include "vrcommon/drivers/adapters/componentadapters.h"
#include "vrcommon/drivers/driverrecord.h"
#include "vrcommon/drivers/statusicons.h"
#include "vrcommon/settings/settingsfiles.h"

#include <array>
#include <mutex>

/// The driver that is forced while the store client streams to another machine.
inline constexpr char k_pchStreamingDriverName[] = "quarnlink";
/// The driver that safe mode never blocks: the simulated headset.
inline constexpr char k_pchFallbackDriverName[] = "null";

/// The installed drivers in load order, and the devices that they have added. The server loads
/// them as device providers, a client in watchdog mode as watchdogs, the compositor as plug-ins.
///
/// One thread at a time initialises, loads, adds devices and cleans up. The lookups may be called
/// on any thread after Init, and answer a bad index with null, false, 0, "" or `vr::k_nDriverNone`.
/// What they return lasts until ResetDevices (devices) or CleanupDrivers (drivers).
class CDriverManager final : public vr::IVRDriverManager {
public:
    /// Finds and orders the drivers. Until CleanupDrivers, later calls repeat the result. Only the
    /// server has a property manager to give; without one there are no status icons and no devices.
    vr::EVRInitError Init(CPropertyManager* pProperties = nullptr);

    /// Does nothing for a resource-only driver, or one that is loaded as that kind already. The
    /// context must last until CleanupDrivers.
    vr::EVRInitError LoadDriver(uint32_t unDriver, EDriverProviderKind eKind,
                                vr::IVRDriverContext* pContext);

    /// Deactivates the devices, cleans up and unloads the drivers, last first, and forgets them.
    void CleanupDrivers();

    uint32_t GetDriverCount() override { return static_cast<uint32_t>(m_vecDrivers.size()); }
    uint32_t GetDriverName(uint32_t unDriver, char* pchBuffer, uint32_t unBufferSize) override;
    vr::DriverHandle_t GetDriverHandle(const char* pchName) override;
    bool IsEnabled(uint32_t unDriver) override;

    /// Ignores case.
    int32_t FindDriver(std::string_view svName) const;
    const DriverRecord_t& GetDriver(uint32_t unDriver) const;
    const DriverRecord_t* GetDriverRecord(uint32_t unDriver) const;
    const std::string& GetDriverName(uint32_t unDriver) const { return GetDriver(unDriver).sName; }
    const std::string& GetDriverInstallPath(uint32_t unDriver) const;
    CServerTrackedDeviceProvider* GetServerProvider(uint32_t unDriver) const;
    CCompositorPluginProvider* GetCompositorPluginProvider(uint32_t unDriver) const;

    /// Whether the driver has a library to load.
    bool IsDriverAvailable(uint32_t unDriver) const;
    bool IsDriverAlwaysActivate(uint32_t unDriver) const;
    bool IsDriverEnabledByDefault(uint32_t unDriver) const;
    bool IsDriverBlockedBySafeMode(uint32_t unDriver) const;
    int32_t GetDriverLoadPriority(uint32_t unDriver) const;
    bool IsOnSafeModeWhitelist(uint32_t unDriver) const;
    bool ShowEnableInSettings(uint32_t unDriver) const;
    /// Whether the driver's headset is attached, judged without loading the driver.
    bool IsDriverHmdPresent(uint32_t unDriver) const;

    /// The one driver that may provide the headset; empty when any may.
    const std::string& GetForcedDriver() const { return m_sForcedDriver; }
    bool AnyEnabledDriverActivatesOthers() const;
    bool AnyDriverBlockedBySafeMode() const;
    /// Blocks every enabled driver that is not on the whitelist, until its setting is cleared.
    void BlockDriversForSafeMode(vr::IVRSettings* pSettings);

    /// What `CSettingsManager::Init` needs to know for the drivers' default settings.
    std::vector<SettingsDriver_t> GetSettingsDrivers() const;

    /// Gives the driver's device object an index and its property containers, and activates it.
    vr::EVRInitError AddServerDevice(uint32_t unDriver, void* pDriverObject,
                                     vr::ETrackedDeviceClass eClass, const std::string& sSerial,
                                     vr::IVRSettings* pSettings,
                                     vr::TrackedDeviceIndex_t* punDevice = nullptr);

    /// Deactivates and forgets every device, last first.
    void ResetDevices();

    CTrackedDeviceServerDriverAdapter*
    GetTrackedDeviceDriver(vr::TrackedDeviceIndex_t unDevice) const;
    /// Index 0 can have a driver without having a device: see GetHmdDriverIndex.
    int32_t GetTrackedDeviceDriverIndex(vr::TrackedDeviceIndex_t unDevice) const;
    /// The driver whose device has this index, or is being activated with it.
    int32_t GetDeviceOwner(vr::TrackedDeviceIndex_t unDevice) const;
    vr::IVRDisplayComponent* GetDisplayComponent(vr::TrackedDeviceIndex_t unDevice) const;
    vr::IVRDriverDirectModeComponent*
    GetDriverDirectModeComponent(vr::TrackedDeviceIndex_t unDevice) const;
    vr::IVRCameraComponent* GetCameraComponent(vr::TrackedDeviceIndex_t unDevice) const;
    /// In the compositor the records are those of the plug-ins, in the order of their loading.
    vr::IVRVirtualDisplay* GetVirtualDisplayComponent(vr::TrackedDeviceIndex_t unDevice) const;
    vr::IVRVirtualDisplay* FindVirtualDisplayComponentForDriver(uint32_t unDriver) const;

    /// The headset's driver or, while there is no headset, the first driver that added a device
    /// other than a display redirect.
    int32_t GetHmdDriverIndex() const;
    bool HasHmdDevice() const;
    bool IsAnyDeviceBlockingShutdown() const;

    /// The GPU that a display redirect asks for, else the headset's. The outputs may be null.
    bool GetGraphicsAdapterLuid(uint64_t* pulLuid, vr::TrackedDeviceIndex_t* punDevice) const;

private:
    /// The device's adapter belongs to the driver's provider.
    struct TrackedDeviceRecord_t {
        int32_t nDriver = vr::k_nDriverNone;
        CTrackedDeviceServerDriverAdapter* pDevice = nullptr;
        ComponentPtr_t<vr::IVRDisplayComponent> pDisplay;
        ComponentPtr_t<vr::IVRDriverDirectModeComponent> pDriverDirectMode;
        ComponentPtr_t<vr::IVRCameraComponent> pCamera;
        ComponentPtr_t<vr::IVRVirtualDisplay> pVirtualDisplay;
    };
    using DriverAndDevice_t = std::pair<uint32_t, vr::TrackedDeviceIndex_t>;

    vr::EVRInitError FindDriversAndResources();
    void ApplySettings();
    void ChooseForcedDriver(std::string sFromSettings);
    vr::EVRInitError LoadSystemResources(const std::string& sResourcesFolder);
    void LoadSafeModeWhitelist(const std::string& sResourcesFolder);

    TrackedDeviceRecord_t GetDeviceRecord(vr::TrackedDeviceIndex_t unDevice) const;
    vr::EVRInitError CheckDriverCanAddDevices(uint32_t unDriver) const;
    std::optional<vr::TrackedDeviceIndex_t> ChooseDeviceIndex(const DriverRecord_t& driver,
                                                              vr::ETrackedDeviceClass eClass) const;
    vr::EVRInitError ActivateDevice(uint32_t unDriver, vr::ETrackedDeviceClass eClass,
                                    CTrackedDeviceServerDriverAdapter& device,
                                    vr::TrackedDeviceIndex_t unDevice);
    void SetDeviceServerDriver(uint32_t unDriver, vr::ETrackedDeviceClass eClass,
                               CTrackedDeviceServerDriverAdapter& device,
                               vr::TrackedDeviceIndex_t unDevice);
    void SetActivating(std::optional<DriverAndDevice_t> activating);
    void AddPluginRecord(uint32_t unDriver);

    CPropertyManager* m_pProperties = nullptr;
    vr::EVRInitError m_eInitResult = vr::VRInitError_None;
    std::vector<DriverRecord_t> m_vecDrivers;
    std::set<std::string> m_safeModeWhitelist;
    std::string m_sForcedDriver;
    CStatusIcons m_statusIcons;
    bool m_bDisplayRedirectPresent = false;

    /// Never held during a call into a driver.
    mutable std::mutex m_deviceMutex;
    std::array<TrackedDeviceRecord_t, vr::k_unMaxTrackedDeviceCount> m_trackedDevices;
    std::optional<DriverAndDevice_t> m_activating;
};
