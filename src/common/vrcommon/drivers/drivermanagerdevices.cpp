// The half of CDriverManager that keeps the tracked devices.

#include "vrcommon/drivers/drivermanager.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/settings/settingssections.h"
#include "vrcore/log.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr TrackedDeviceIndex_t k_unFirstUpperDeviceIndex = 16;

PropertyContainerHandle_t GetDeviceContainer(TrackedDeviceIndex_t unDevice) {
    return MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
}

/// The containers of a device that is being added; they go again unless they are kept.
class CNewContainers {
public:
    explicit CNewContainers(CPropertyManager& properties) : m_properties(properties) {}
    ~CNewContainers() {
        for (const PropertyContainerHandle_t ulContainer : m_containers)
            m_properties.DestroySharedContainer(ulContainer);
    }

    bool CreateForDevice(TrackedDeviceIndex_t unDevice) {
        const auto ulDevice = GetDeviceContainer(unDevice);
        const auto ulOverride = MakeContainerHandle(ContainerKind_TrackedDeviceOverride, unDevice);
        if (!Create(ulDevice)) {
            LogInfo("Unable to create property container for device %u\n", unDevice);
            return false;
        }
        if (!Create(ulOverride)) {
            LogInfo("Unable to create override property container for device %u\n", unDevice);
            return false;
        }
        m_properties.SetContainerNotify(ulDevice, true);
        CPropertyAccessor(&m_properties).Set(ulOverride, Prop_ParentContainer, ulDevice);
        return true;
    }

    bool CreateForDisplayRedirect() {
        const bool bCreated = Create(k_ulDisplayRedirectContainer);
        if (!bCreated)
            LogInfo("Unable to create display redirect property container\n");
        return bCreated;
    }

    void Keep() { m_containers.clear(); }

private:
    bool Create(PropertyContainerHandle_t ulContainer) {
        if (m_properties.CreateSharedContainer(ulContainer) != TrackedProp_Success)
            return false;
        m_containers.push_back(ulContainer);
        return true;
    }

    CPropertyManager& m_properties;
    std::vector<PropertyContainerHandle_t> m_containers;
};

void WriteBaseProperties(const CPropertyAccessor& properties, TrackedDeviceIndex_t unDevice,
                         const DriverRecord_t& driver, ETrackedDeviceClass eClass,
                         const std::string& sSerial, IVRSettings* pSettings) {
    const PropertyContainerHandle_t ulDevice = GetDeviceContainer(unDevice);
    properties.SetString(ulDevice, Prop_SerialNumber_String, sSerial);
    properties.SetString(ulDevice, Prop_TrackingSystemName_String, driver.sName);
    properties.SetString(ulDevice, Prop_ActualTrackingSystemName_String, driver.sName);
    properties.Set<int32_t>(ulDevice, Prop_DeviceClass_Int32, eClass);
    properties.Set(ulDevice, Prop_ParentDriver_Uint64,
                   driver.pServerProvider->GetDriverContext()->GetDriverHandle());

    const std::string sSection = GetDriverSettingsSection(driver.sName);
    const auto CopySetting = [&](ETrackedDeviceProperty eProperty, const char* pchKey) {
        properties.Set(ulDevice, eProperty,
                       pSettings && pSettings->GetBool(sSection.c_str(), pchKey));
    };
    CopySetting(Prop_Hmd_AllowsClientToControlTextureIndex, "hmdAllowsClientToControlTextureIndex");
    CopySetting(Prop_ForceSystemLayerUseAppPoses_Bool, "forceSystemLayerUseAppPoses");
}

/// Has the headset's properties read through those of the display redirect.
void RedirectHeadsetProperties(const CPropertyAccessor& properties) {
    properties.Set(GetDeviceContainer(k_unTrackedDeviceIndex_Hmd), Prop_OverrideContainer_Uint64,
                   k_ulDisplayRedirectContainer);
}

} // namespace

EVRInitError CDriverManager::AddServerDevice(uint32_t unDriver, void* pDriverObject,
                                             ETrackedDeviceClass eClass, const std::string& sSerial,
                                             IVRSettings* pSettings,
                                             TrackedDeviceIndex_t* punDevice) {
    if (const EVRInitError eError = CheckDriverCanAddDevices(unDriver))
        return eError;
    const DriverRecord_t& driver = m_vecDrivers[unDriver];
    const std::optional<TrackedDeviceIndex_t> unDevice = ChooseDeviceIndex(driver, eClass);
    if (!unDevice)
        return VRInitError_Init_TooManyObjects;
    auto* pDevice = driver.pServerProvider->GetOrCreateDeviceAdapter(pDriverObject);
    if (!pDevice) {
        LogInfo("Unable to create driver adapter for device %u\n", *unDevice);
        return VRInitError_Driver_TrackedDeviceInterfaceUnknown;
    }

    const bool bFirstRedirect =
        eClass == TrackedDeviceClass_DisplayRedirect && !m_bDisplayRedirectPresent;
    CNewContainers containers(*m_pProperties);
    if (!containers.CreateForDevice(*unDevice) ||
        (bFirstRedirect && !containers.CreateForDisplayRedirect()))
        return VRInitError_Init_Internal;
    WriteBaseProperties(CPropertyAccessor(m_pProperties), *unDevice, driver, eClass, sSerial,
                        pSettings);

    SetActivating(DriverAndDevice_t(unDriver, *unDevice));
    const EVRInitError eError = ActivateDevice(unDriver, eClass, *pDevice, *unDevice);
    SetActivating(std::nullopt);
    if (eError != VRInitError_None)
        return eError;

    containers.Keep();
    if (punDevice)
        *punDevice = *unDevice;
    return VRInitError_None;
}

EVRInitError CDriverManager::CheckDriverCanAddDevices(uint32_t unDriver) const {
    if (static_cast<int32_t>(unDriver) == k_nDriverNone) {
        LogInfo("CDriverManager::AddServerDevice() nDriver == vr::k_nDriverNone -> "
                "VRInitError_Init_Internal");
        return VRInitError_Init_Internal;
    }
    if (!GetDriverRecord(unDriver)) {
        LogInfo("CDriverManager::AddServerDevice() nDriver >= m_vecDrivers.size() -> "
                "VRInitError_Driver_HmdDriverIdOutOfBounds");
        return VRInitError_Driver_HmdDriverIdOutOfBounds;
    }
    if (!GetServerProvider(unDriver)) {
        LogInfo("CDriverManager::AddServerDevice() !GetServerProvider( nDriver ) -> "
                "VRInitError_Driver_NotLoaded");
        return VRInitError_Driver_NotLoaded;
    }
    if (!m_pProperties) {
        LogInfo("Can't add server devices without a property manager\n");
        return VRInitError_Init_Internal;
    }
    return VRInitError_None;
}

std::optional<TrackedDeviceIndex_t>
CDriverManager::ChooseDeviceIndex(const DriverRecord_t& driver, ETrackedDeviceClass eClass) const {
    if (eClass == TrackedDeviceClass_HMD)
        return HasHmdDevice() ? std::nullopt : std::optional(k_unTrackedDeviceIndex_Hmd);

    const TrackedDeviceIndex_t unFirst =
        driver.bPrefersUpperDeviceIndices ? k_unFirstUpperDeviceIndex : 1;
    for (TrackedDeviceIndex_t unDevice = unFirst; unDevice < k_unMaxTrackedDeviceCount;
         ++unDevice) {
        if (!GetTrackedDeviceDriver(unDevice))
            return unDevice;
    }
    return std::nullopt;
}

EVRInitError CDriverManager::ActivateDevice(uint32_t unDriver, ETrackedDeviceClass eClass,
                                            CTrackedDeviceServerDriverAdapter& device,
                                            TrackedDeviceIndex_t unDevice) {
    const CPropertyAccessor properties(m_pProperties);
    if (unDevice == k_unTrackedDeviceIndex_Hmd && m_bDisplayRedirectPresent)
        RedirectHeadsetProperties(properties);
    if (const EVRInitError eError = device.Activate(unDevice))
        return eError;
    if (eClass == TrackedDeviceClass_DisplayRedirect) {
        m_bDisplayRedirectPresent = true;
        if (HasHmdDevice())
            RedirectHeadsetProperties(properties);
    }

    const PropertyContainerHandle_t ulDevice = GetDeviceContainer(unDevice);
    m_statusIcons.ApplyDefaultDeviceIcons(ulDevice);
    SetDeviceServerDriver(unDriver, eClass, device, unDevice);

    const TrackedDeviceRecord_t record = GetDeviceRecord(unDevice);
    properties.Set(ulDevice, Prop_HasDisplayComponent_Bool, !!record.pDisplay);
    properties.Set(ulDevice, Prop_HasCameraComponent_Bool, !!record.pCamera);
    properties.Set(ulDevice, Prop_HasDriverDirectModeComponent_Bool, !!record.pDriverDirectMode);
    properties.Set(ulDevice, Prop_HasVirtualDisplayComponent_Bool, !!record.pVirtualDisplay);
    return VRInitError_None;
}

void CDriverManager::SetDeviceServerDriver(uint32_t unDriver, ETrackedDeviceClass eClass,
                                           CTrackedDeviceServerDriverAdapter& device,
                                           TrackedDeviceIndex_t unDevice) {
    const ComponentSource_t source(device, GetServerProvider(unDriver)->GetInterfaceVersionSet());
    const TrackedDeviceRecord_t record{
        .nDriver = static_cast<int32_t>(unDriver),
        .pDevice = &device,
        .pDisplay = GetDisplayComponentAdapter(source),
        .pDriverDirectMode = GetDriverDirectModeComponentAdapter(source),
        .pCamera = GetCameraComponentAdapter(source),
        .pVirtualDisplay = GetVirtualDisplayComponentAdapter(source),
    };

    const std::lock_guard lock(m_deviceMutex);
    m_trackedDevices[unDevice] = record;
    int32_t& nHmdDriver = m_trackedDevices[k_unTrackedDeviceIndex_Hmd].nDriver;
    if (nHmdDriver == k_nDriverNone && eClass != TrackedDeviceClass_DisplayRedirect)
        nHmdDriver = record.nDriver;
}

void CDriverManager::AddPluginRecord(uint32_t unDriver) {
    CCompositorPluginProvider& plugin = *GetCompositorPluginProvider(unDriver);
    const TrackedDeviceRecord_t record{
        .nDriver = static_cast<int32_t>(unDriver),
        .pVirtualDisplay =
            GetVirtualDisplayComponentAdapter({plugin, plugin.GetInterfaceVersionSet()}),
    };

    const std::lock_guard lock(m_deviceMutex);
    const auto it =
        std::ranges::find(m_trackedDevices, k_nDriverNone, &TrackedDeviceRecord_t::nDriver);
    if (it != m_trackedDevices.end())
        *it = record;
}

void CDriverManager::ResetDevices() {
    for (TrackedDeviceIndex_t unDevice = k_unMaxTrackedDeviceCount; unDevice-- > 0;) {
        if (CTrackedDeviceServerDriverAdapter* pDevice = GetTrackedDeviceDriver(unDevice))
            pDevice->Deactivate();
    }
    const std::lock_guard lock(m_deviceMutex);
    m_trackedDevices.fill({});
}

void CDriverManager::SetActivating(std::optional<DriverAndDevice_t> activating) {
    const std::lock_guard lock(m_deviceMutex);
    m_activating = activating;
}

CDriverManager::TrackedDeviceRecord_t
CDriverManager::GetDeviceRecord(TrackedDeviceIndex_t unDevice) const {
    const std::lock_guard lock(m_deviceMutex);
    return unDevice < m_trackedDevices.size() ? m_trackedDevices[unDevice]
                                              : TrackedDeviceRecord_t{};
}

CTrackedDeviceServerDriverAdapter*
CDriverManager::GetTrackedDeviceDriver(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).pDevice;
}

int32_t CDriverManager::GetTrackedDeviceDriverIndex(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).nDriver;
}

int32_t CDriverManager::GetDeviceOwner(TrackedDeviceIndex_t unDevice) const {
    const std::lock_guard lock(m_deviceMutex);
    if (m_activating && m_activating->second == unDevice)
        return static_cast<int32_t>(m_activating->first);
    const bool bOccupied = unDevice < m_trackedDevices.size() && m_trackedDevices[unDevice].pDevice;
    return bOccupied ? m_trackedDevices[unDevice].nDriver : k_nDriverNone;
}

IVRDisplayComponent* CDriverManager::GetDisplayComponent(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).pDisplay.get();
}

IVRDriverDirectModeComponent*
CDriverManager::GetDriverDirectModeComponent(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).pDriverDirectMode.get();
}

IVRCameraComponent* CDriverManager::GetCameraComponent(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).pCamera.get();
}

IVRVirtualDisplay* CDriverManager::GetVirtualDisplayComponent(TrackedDeviceIndex_t unDevice) const {
    return GetDeviceRecord(unDevice).pVirtualDisplay.get();
}

IVRVirtualDisplay* CDriverManager::FindVirtualDisplayComponentForDriver(uint32_t unDriver) const {
    const std::lock_guard lock(m_deviceMutex);
    const auto it = std::ranges::find(m_trackedDevices, static_cast<int32_t>(unDriver),
                                      &TrackedDeviceRecord_t::nDriver);
    return it == m_trackedDevices.end() ? nullptr : it->pVirtualDisplay.get();
}

int32_t CDriverManager::GetHmdDriverIndex() const {
    return GetTrackedDeviceDriverIndex(k_unTrackedDeviceIndex_Hmd);
}

bool CDriverManager::HasHmdDevice() const {
    return GetTrackedDeviceDriver(k_unTrackedDeviceIndex_Hmd) != nullptr;
}

bool CDriverManager::IsAnyDeviceBlockingShutdown() const {
    const CPropertyAccessor properties(m_pProperties);
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (GetTrackedDeviceDriver(unDevice) &&
            properties.Get<bool>(GetDeviceContainer(unDevice), Prop_BlockServerShutdown_Bool))
            return true;
    }
    return false;
}

bool CDriverManager::GetGraphicsAdapterLuid(uint64_t* pulLuid,
                                            TrackedDeviceIndex_t* punDevice) const {
    const CPropertyAccessor properties(m_pProperties);
    const auto TakeFrom = [&](TrackedDeviceIndex_t unDevice) {
        const auto ulLuid = properties.TryGet<uint64_t>(GetDeviceContainer(unDevice),
                                                        Prop_GraphicsAdapterLuid_Uint64);
        if (ulLuid && pulLuid)
            *pulLuid = *ulLuid;
        if (ulLuid && punDevice)
            *punDevice = unDevice;
        return ulLuid.has_value();
    };

    for (TrackedDeviceIndex_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (GetTrackedDeviceDriver(unDevice) &&
            properties.Get<int32_t>(GetDeviceContainer(unDevice), Prop_DeviceClass_Int32) ==
                TrackedDeviceClass_DisplayRedirect &&
            TakeFrom(unDevice))
            return true;
    }
    return TakeFrom(k_unTrackedDeviceIndex_Hmd);
}
