#pragma once

#include "trackhub/core/clients/clientlistener.h"
#include "trackhub/input/bindings/bindingselector.h"
#include "trackhub/input/devices/deviceprofiles.h"
#include "trackhub/input/devices/drivercomponents.h"
#include "trackhub/input/sharing/craftyardtaskmanager.h"
#include "trackhub/input/web/webinput.h"

class CConnectionThread;
struct VREventRecord_t;

/// The server's side of input. Drivers' components go into shared memory; each application gets its
/// action manifest and bindings, and evaluates them in its own process.
///
/// Locks are taken in this order: an input context's, the manifest cache's, a device's; then the
/// controller types', the task queue's, the blocks' and those of the rest of the server.
class CVRInputServer final : public IClientListener {
public:
    explicit CVRInputServer(const InputServices_t& services) : m_services(services) {}

    // For the main thread.
    vr::EVRInitError Init();
    void AddListener(IInputServerListener& listener) { m_components.AddListener(listener); }
    void RunFrame();
    void ProcessEvent(const VREventRecord_t& event);
    void OnDeviceActivated(vr::TrackedDeviceIndex_t unDevice);
    void OnDriversLoaded();

    /// For the store worker's thread.
    void RunQuarnFrame();

    // Any thread may call the rest.
    void RegisterHandlers(CConnectionThread& connection);
    void OnClientConnected(const ClientPtr& pClient) override;
    void OnClientAppKeyChanged(const ClientPtr& pClient) override;
    void OnClientDisconnected(const ClientPtr& pClient) override;

    /// The device's profile is read again in the next frame.
    void QueueInputProfileReload(vr::PropertyContainerHandle_t ulContainer);

    /// Forgets all manifests, and has every application's bindings chosen and loaded anew.
    void ReloadAllBindings();

    /// Makes the binding the user's choice, and loads it when the application runs.
    void SetCurrentBinding(const std::string& sAppKey, const std::string& sControllerType,
                           const std::string& sUrl);

    /// Null unless the application runs.
    std::shared_ptr<CVRInputContext> FindInputContext(const std::string& sAppKey) const;

    const InputServices_t& GetServices() const { return m_services; }
    CInputDevices& GetDevices() { return m_devices; }
    CDriverComponents& GetDriverComponents() { return m_components; }
    CControllerTypes& GetControllerTypes() { return m_types; }
    CActionManifestCache& GetManifests() { return m_manifests; }
    const CBindingSelector& GetSelector() const { return m_selector; }
    CCraftyardTaskManager& GetTasks() { return m_tasks; }

private:
    void ApplyPendingChanges();
    void UpdateGlobalSourcePriorities();

    const InputServices_t m_services;
    CInputDevices m_devices{m_services};
    CInputSubscriptions m_subscriptions{m_services, m_devices};
    CDriverComponents m_components{m_services, m_devices, m_subscriptions};
    CControllerTypes m_types{m_services, m_devices};
    CDeviceProfiles m_profiles{m_services, m_types};
    CActionManifestCache m_manifests{m_services};
    CBindingSelector m_selector{m_services, m_types, m_manifests};
    CCraftyardTaskManager m_tasks{*this};
    CWebInput m_web{*this};

    std::mutex m_pendingMutex;
    std::vector<vr::PropertyContainerHandle_t> m_pendingProfileLoads;
};
