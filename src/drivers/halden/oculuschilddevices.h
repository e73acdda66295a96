#pragma once

#include "drivers/halden/oculusdevicedriver.h"
#include "drivers/halden/oculusremote.h"

#include "vrcommon/animation/animresourcemanager.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class COculusCameraTransformDriver;
class COculusTouchControllerDriver;

/// The devices that come with the headset: the tracking cameras and the Touch controllers, each
/// added to the server when the runtime first reports it and kept until Shutdown, and the remote,
/// whose inputs are the headset's. A device that goes away reports itself disconnected.
///
/// Update runs on the thread that updates the headset; HandleServerEvent and RunFrame on the
/// server's frame thread. The list of devices is guarded so that an addition never overlaps a
/// walk.
class COculusChildDevices {
public:
    /// The hands' resources come from `pResources`; without it the controllers have no hands.
    COculusChildDevices(COculusState& state, const OculusDeviceHost_t& host,
                        vr::IVRResources* pResources, std::string sHeadsetSerial);
    ~COculusChildDevices();
    COculusChildDevices(const COculusChildDevices&) = delete;
    COculusChildDevices& operator=(const COculusChildDevices&) = delete;

    /// Once per headset frame while the session is ready: the remote, new devices, and every
    /// activated device's update with the runtime's tracking state.
    void Update();
    void HandleServerEvent(const vr::VREvent_t& event);
    void RunFrame();
    /// Deactivates and deletes every device.
    void Shutdown();

private:
    void AttachRemoteOnceHeadsetIsActive();
    void DetectDevices();
    /// The runtime's count of trackers; its EOvrControllerType bits.
    void DetectCameras(uint32_t unCount);
    void DetectControllers(uint32_t unConnected);
    /// Hands the device to the server and keeps it, even when the server refuses it.
    void Add(std::unique_ptr<IOculusTrackedDeviceDriver> pDevice, vr::ETrackedDeviceClass eClass,
             const char* pchRefusal);

    COculusState& m_state;
    std::unique_ptr<CAnimResourceManager> m_pHandResources;
    const OculusDeviceHost_t m_host;
    const std::string m_sHeadsetSerial;
    COculusRemote m_remote;

    std::mutex m_devicesMutex; ///< Guards the list; the slots are only the updating thread's.
    std::vector<std::unique_ptr<IOculusTrackedDeviceDriver>> m_devices;
    std::vector<COculusCameraTransformDriver*> m_cameras; ///< By the runtime's tracker index.
    COculusTouchControllerDriver* m_rgpControllers[2] = {};
};
