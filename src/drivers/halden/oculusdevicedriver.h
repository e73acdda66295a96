#pragma once

#include "drivers/halden/oculusstate.h"
#include "drivers/halden/ovrruntime.h"

#include "tandril/driverdevice.h"
#include "tandril/events.h"
#include "tandril/properties.h"

#include <atomic>
#include <string>

namespace vr {
class ITrackHubDriverHost;
class IVRDriverInput;
class IVRProperties;
} // namespace vr
class CAnimResourceManager;

/// The server's interfaces that the driver's devices use. Any of them may be null, in which case
/// the device does without what it gives.
struct OculusDeviceHost_t {
    vr::ITrackHubDriverHost* pHost = nullptr;
    vr::IVRProperties* pProperties = nullptr;
    vr::IVRDriverInput* pInput = nullptr;
    /// Where the hands' skeletons and poses come from.
    CAnimResourceManager* pHandResources = nullptr;
};

/// What `call` (runtime, session) gives, for one use of the session; `fallback` while the runtime
/// is not bound or there is no session.
template <class Result, class Call>
Result CallWithSession(const COculusState& state, Result fallback, Call&& call) {
    const LibOvrApi_t* pApi = OvrApi();
    const COculusState::CSessionUse session = state.UseSession();
    if (!pApi || !session)
        return fallback;
    return call(*pApi, session.Get());
}

/// The runtime's x, y, z, w order as the system's w, x, y, z.
vr::HmdQuaternion_t ToHmdQuaternion(const OvrQuatf_t& orientation);

/// What every device of the outside maker's runtime has: its index and container once the server
/// activated it, and the runtime's session. Activation writes the properties, then creates the
/// input components.
class IOculusTrackedDeviceDriver : public vr::ITrackedDeviceServerDriver {
public:
    IOculusTrackedDeviceDriver(COculusState& state, const OculusDeviceHost_t& host)
        : m_state(state), m_host(host) {}
    virtual ~IOculusTrackedDeviceDriver() = default;
    IOculusTrackedDeviceDriver(const IOculusTrackedDeviceDriver&) = delete;
    IOculusTrackedDeviceDriver& operator=(const IOculusTrackedDeviceDriver&) = delete;

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unDevice) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char*) override { return nullptr; }
    void DebugRequest(const char*, char* pchResponse, uint32_t unResponseSize) override;

    /// Once per headset frame, with the runtime's tracking state of that frame.
    virtual void UpdateFromTrackingState(const OvrTrackingState_t&) {}
    virtual void Shutdown() {}
    virtual bool IsConnected() const { return true; }
    bool IsActivated() const { return m_unDevice != vr::k_unTrackedDeviceIndexInvalid; }
    virtual const std::string& GetSerialNumber() const = 0;
    virtual void HandleServerEvent(const vr::VREvent_t&) {}
    /// Once per server frame.
    virtual void RunFrame() {}

protected:
    virtual void SetupProperties() = 0;
    virtual void SetupInputComponents() {}
    /// The headset type as 1017 and 1007, the maker, the resource root, the model number and the
    /// render model.
    void SetIdentityProperties(int32_t nHmdType, const std::string& sModelNumber,
                               const std::string& sRenderModelName);
    /// To the server, while the device is activated.
    void ReportPose(const vr::DriverPose_t& pose);

    COculusState& m_state;
    const OculusDeviceHost_t m_host;
    std::atomic<vr::TrackedDeviceIndex_t> m_unDevice = vr::k_unTrackedDeviceIndexInvalid;
    vr::PropertyContainerHandle_t m_ulContainer = vr::k_ulInvalidPropertyContainer;
};
