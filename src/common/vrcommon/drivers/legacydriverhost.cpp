#include "vrcommon/drivers/legacydriverhost.h"

#include "tandril/driver.h"

using namespace vr;

std::unique_ptr<CLegacyDriverHost> CLegacyDriverHost::Create(CServerTrackedDeviceProvider& provider,
                                                             FindDevice_t findDevice) {
    IVRDriverContext& context = *provider.GetDriverContext();
    auto* pProperties = GetDriverInterface<IVRProperties>(context, IVRProperties_Version);
    auto* pHost =
        GetDriverInterface<ITrackHubDriverHost_004>(context, ITrackHubDriverHost_004_Version);
    if (!pProperties || !pHost)
        return nullptr;
    return std::unique_ptr<CLegacyDriverHost>(
        new CLegacyDriverHost(provider, std::move(findDevice), *pHost, *pProperties));
}

CLegacyDriverHost::CLegacyDriverHost(CServerTrackedDeviceProvider& provider,
                                     FindDevice_t findDevice, ITrackHubDriverHost_004& host,
                                     IVRProperties& properties)
    : m_provider(provider), m_findDevice(std::move(findDevice)), m_host(host),
      m_properties(&properties) {
    const DriverHandle_t ulDriver = provider.GetDriverContext()->GetDriverHandle();
    m_sUserConfigPath = m_properties.GetString(ulDriver, Prop_UserConfigPath_String);
    m_sInstallPath = m_properties.GetString(ulDriver, Prop_InstallPath_String);
}

IVRDriverLog* CLegacyDriverHost::GetLog() const {
    return GetDriverInterface<IVRDriverLog>(*m_provider.GetDriverContext(), IVRDriverLog_Version);
}

bool CLegacyDriverHost::AnnounceDevice(void* pDriverObject, const char* pchSerial) {
    CTrackedDeviceServerDriverAdapter* pDevice = m_provider.GetOrCreateDeviceAdapter(pDriverObject);
    std::string sSerial;
    ETrackedDeviceClass eClass = TrackedDeviceClass_Invalid;
    return pDevice && pDevice->GetLegacySerialAndClass(pchSerial ? nullptr : &sSerial, &eClass) &&
           m_host.TrackedDeviceAdded(pchSerial ? pchSerial : sSerial.c_str(), eClass,
                                     pDriverObject);
}

bool CLegacyDriverHost::TrackedDeviceAdded(const char* pchSerial) {
    return pchSerial && AnnounceDevice(m_findDevice(pchSerial), pchSerial);
}

void* CLegacyDriverHost::GetGenericInterface(const char* pchVersion) {
    return m_provider.GetDriverContext()->GetGenericInterface(pchVersion);
}

void CLegacyDriverHost::SetUserIpd(TrackedDeviceIndex_t unDevice, float flMeters) {
    m_properties.Set(m_properties.TrackedDeviceToPropertyContainer(unDevice),
                     Prop_UserIpdMeters_Float, flMeters);
}
