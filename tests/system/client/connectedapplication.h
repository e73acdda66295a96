#pragma once

#include "support/system/runningsystem.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/tandril_api.h"
#include "vrcommon/math/matrix34.h"

#include <gmock/gmock.h>

/// A running system of which the test's own process is an application.
class ConnectedApplication : public support::RunningSystem {
protected:
    static constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0, k_unLeftHand = 1;

    ConnectedApplication();
    ~ConnectedApplication() override { vr::VR_ShutdownInternal(); }
    void SetUp() override;

    /// Connects anew, as that type.
    static void Become(vr::EVRApplicationType eType, const char* pchStartupInfo = nullptr);

    template <class Interface>
    static Interface& Get(const char* pchVersion) {
        void* pInterface = vr::VR_GetGenericInterface(pchVersion, nullptr);
        if (!pInterface)
            throw std::runtime_error(std::string("No ") + pchVersion);
        return *static_cast<Interface*>(pInterface);
    }
    static vr::IVRSystem& System() { return Get<vr::IVRSystem>(vr::IVRSystem_Version); }
    static vr::ISceneMixerSystemInternal& Internal() {
        return Get<vr::ISceneMixerSystemInternal>(vr::ISceneMixerSystemInternal_Version);
    }

    /// The name of this application's own settings section.
    static std::string OwnKey();

    /// How many the client library has sent since the last call, by its pipe's log.
    int TakeRequestCount(VRMsgType eType);

    static vr::TrackedDevicePose_t GetPose(vr::ETrackingUniverseOrigin eOrigin,
                                           vr::TrackedDeviceIndex_t unDevice);
    /// Returns when applications see the device there. The yaw is in degrees.
    void Place(vr::TrackedDeviceIndex_t unDevice, const vr::HmdVector3_t& position,
               float flYaw = 0);

    /// Polls until there is none left, and keeps those of that type.
    static std::vector<vr::VREvent_t> DrainEvents(vr::EVREventType eType);

private:
    std::map<VRMsgType, int> m_counted;
};

MATCHER_P3(IsAt, x, y, z, "") {
    const auto position = Matrix34_GetTranslation(arg.xfDeviceToAbsoluteTracking);
    *result_listener << "at " << testing::PrintToString(position.v);
    return arg.bPoseIsValid && Vector_Distance(position, {{float(x), float(y), float(z)}}) < 1e-3f;
}
