#pragma once

#include "tandril/legacy/driverdevice.h"
#include "vrcommon/drivers/forwardingprovider.h"
#include "vrcommon/drivers/legacydriverhost.h"

/// A provider from before driver contexts. Such a driver never announces the devices that it has
/// from the start, so Init does that for it.
template <class Driver, const char* pchVersion>
class CLegacyProvider : public CForwardingProvider<Driver, pchVersion> {
public:
    using CForwardingProvider<Driver, pchVersion>::CForwardingProvider;

    vr::EVRInitError Init(vr::IVRDriverContext* /*pContext*/) override {
        m_pHost = CLegacyDriverHost::Create(
            *this, [this](const char* pchSerial) { return FindDevice(pchSerial); });
        if (!m_pHost)
            return vr::VRInitError_Init_InterfaceNotFound;
        if (const vr::EVRInitError eError =
                this->m_driver.Init(m_pHost->GetLog(), m_pHost.get(), m_pHost->GetUserConfigPath(),
                                    m_pHost->GetInstallPath()))
            return eError;

        this->RefreshInterfaceVersions();
        for (uint32_t unIndex = 0; unIndex < this->m_driver.GetTrackedDeviceCount(); ++unIndex)
            m_pHost->AnnounceDevice(GetDevice(unIndex), nullptr);
        return vr::VRInitError_None;
    }

private:
    virtual void* GetDevice(uint32_t unIndex) = 0;
    virtual void* FindDevice(const char* pchSerial) = 0;

    std::unique_ptr<CLegacyDriverHost> m_pHost;
};

class CServerTrackedDeviceProvider_002 final
    : public CLegacyProvider<vr::IServerTrackedDeviceProvider_002,
                             vr::IServerTrackedDeviceProvider_002_Version> {
public:
    using CLegacyProvider::CLegacyProvider;

    /// This version cannot tell: it implements what was current in its day.
    const char* const* GetInterfaceVersions() override { return k_rgpchVersions; }

private:
    static constexpr const char* k_pchDeviceVersion = vr::ITrackedDeviceServerDriver_004_Version;
    static constexpr const char* k_rgpchVersions[] = {
        "IVRSettings_001",
        k_pchDeviceVersion,
        "IVRDisplayComponent_001",
        "IVRControllerComponent_001",
        "IVRCameraComponent_001",
        k_pchVersion,
        "IClientTrackedDeviceProvider_003",
        "IClientTrackedDeviceProvider_004",
        nullptr,
    };

    void* GetDevice(uint32_t unIndex) override {
        return m_driver.GetTrackedDeviceDriver(unIndex, k_pchDeviceVersion);
    }
    void* FindDevice(const char* pchSerial) override {
        return m_driver.FindTrackedDeviceDriver(pchSerial, k_pchDeviceVersion);
    }
};

class CServerTrackedDeviceProvider_003 final
    : public CLegacyProvider<vr::IServerTrackedDeviceProvider_003,
                             vr::IServerTrackedDeviceProvider_003_Version> {
public:
    using CLegacyProvider::CLegacyProvider;

    const char* const* GetInterfaceVersions() override { return m_driver.GetInterfaceVersions(); }

private:
    void* GetDevice(uint32_t unIndex) override { return m_driver.GetTrackedDeviceDriver(unIndex); }
    void* FindDevice(const char* pchSerial) override {
        return m_driver.FindTrackedDeviceDriver(pchSerial);
    }
};
