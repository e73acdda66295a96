#pragma once

#include "tandril/driverproviders.h"
#include "vrcommon/drivers/adapters/trackeddeviceadapter.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One face for each kind of a driver's root object, whichever version the driver was built
// against. No wrapper owns the driver's object, and none cleans it up when it is destroyed.

/// A driver in the server. It owns the adapters of the driver's devices.
class CServerTrackedDeviceProvider : public vr::IServerTrackedDeviceProvider {
public:
    virtual ~CServerTrackedDeviceProvider() = default;

    virtual const char* GetImplementedVersion() const = 0;
    vr::IVRDriverContext* GetDriverContext() const { return &m_context; }

    /// Runs the driver's Init and learns which interface versions it implements.
    vr::EVRInitError InitProvider(const std::string& sDriverName);

    InterfaceVersionSet_t GetInterfaceVersionSet() const;

    /// Always the same adapter for the same object of the driver, on any thread. Null when the
    /// object is null or of a version that has no adapter.
    CTrackedDeviceServerDriverAdapter* GetOrCreateDeviceAdapter(void* pDriverObject);

protected:
    explicit CServerTrackedDeviceProvider(vr::IVRDriverContext& context) : m_context(context) {}

    /// Returns the versions as the driver lists them, each followed by a blank.
    std::string RefreshInterfaceVersions();

private:
    vr::IVRDriverContext& m_context;

    mutable std::mutex m_mutex;
    InterfaceVersionSet_t m_interfaceVersions;
    std::vector<std::unique_ptr<CTrackedDeviceServerDriverAdapter>> m_deviceAdapters;
};

/// A driver in a client that waits for the hardware to wake.
class CWatchdogTrackedDeviceProvider final : public vr::IVRWatchdogProvider {
public:
    explicit CWatchdogTrackedDeviceProvider(vr::IVRWatchdogProvider& driver) : m_driver(driver) {}

    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override {
        return m_driver.Init(pContext);
    }
    void Cleanup() override { m_driver.Cleanup(); }

private:
    vr::IVRWatchdogProvider& m_driver;
};

/// A driver in the compositor.
class CCompositorPluginProvider final : public vr::ISceneMixerPluginProvider {
public:
    explicit CCompositorPluginProvider(vr::ISceneMixerPluginProvider& driver) : m_driver(driver) {}

    /// Also learns which interface versions the driver implements.
    vr::EVRInitError Init(vr::IVRDriverContext* pContext) override;
    void Cleanup() override { m_driver.Cleanup(); }
    const char* const* GetInterfaceVersions() override { return m_driver.GetInterfaceVersions(); }
    void* GetComponent(const char* pchVersion) override {
        return m_driver.GetComponent(pchVersion);
    }

    const InterfaceVersionSet_t& GetInterfaceVersionSet() const { return m_interfaceVersions; }

private:
    vr::ISceneMixerPluginProvider& m_driver;
    InterfaceVersionSet_t m_interfaceVersions;
};

/// Each is null when the factory knows no version of its kind.
std::unique_ptr<CServerTrackedDeviceProvider> CreateServerProvider(vr::DriverFactory_t& factory,
                                                                   vr::IVRDriverContext& context);
std::unique_ptr<CWatchdogTrackedDeviceProvider>
CreateWatchdogProvider(vr::DriverFactory_t& factory);
/// `nFactoryError` receives the factory's own error, which may be 0 even without a provider.
std::unique_ptr<CCompositorPluginProvider>
CreateSceneMixerPluginProvider(vr::DriverFactory_t& factory, int& nFactoryError);
