// A driver that does what a well-behaved one would not. It starts with the commands in the setting
// driver_scripted/script, one to a line, and takes more as debug requests to any of its devices:
//
//   add CLASS SERIAL ERROR   announces a device whose activation gives that error
//   event TYPE               raises an event for the device
//   nan                      reports a valid pose whose velocity is no number
//   standby                  answers whether the driver is on standby

#include "tandril/driver.h"

#include <atomic>
#include <cmath>
#include <list>
#include <sstream>

using namespace vr;

namespace {

constexpr uint64_t k_ulUniverseId = 7;

DriverServices_t g_services;
std::atomic<bool> g_bStandby = false;

std::string Run(const std::string& sCommand, TrackedDeviceIndex_t unDevice);

DriverPose_t MakePose() {
    constexpr HmdQuaternion_t k_identity{.w = 1};
    return {.qWorldFromDriverRotation = k_identity,
            .qDriverFromHeadRotation = k_identity,
            .qRotation = k_identity,
            .eResult = TrackingResult_Running_OK,
            .bPoseValid = true,
            .bConnected = true};
}

/// Its lens knows no inverse.
class CDevice final : public ITrackedDeviceServerDriver, public IVRDisplayComponent {
public:
    explicit CDevice(EVRInitError eError) : m_eError(eError) {}

    EVRInitError Activate(TrackedDeviceIndex_t unDevice) override {
        m_unDevice = unDevice;
        g_services.properties.SetUint64Property(
            g_services.properties.TrackedDeviceToPropertyContainer(unDevice),
            Prop_CurrentUniverseId_Uint64, k_ulUniverseId);
        g_services.pHost->TrackedDevicePoseUpdated(unDevice, MakePose());
        Run("event " + std::to_string(VREvent_VendorSpecific_Reserved_Start + int{m_eError}),
            unDevice);
        return m_eError;
    }
    void Deactivate() override {}
    void EnterStandby() override {}
    void* GetComponent(const char* pchVersion) override {
        return FindOfferedInterface(
            pchVersion, {{IVRDisplayComponent_Version, static_cast<IVRDisplayComponent*>(this)}});
    }
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override {
        std::snprintf(pchResponse, unSize, "%s", Run(pchRequest, m_unDevice).c_str());
    }
    DriverPose_t GetPose() override { return MakePose(); }

    void GetWindowBounds(int32_t*, int32_t*, uint32_t*, uint32_t*) override {}
    bool IsDisplayOnDesktop() override { return false; }
    bool IsDisplayRealDisplay() override { return false; }
    void GetRecommendedRenderTargetSize(uint32_t*, uint32_t*) override {}
    void GetEyeOutputViewport(EVREye, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {}
    void GetProjectionRaw(EVREye, float*, float*, float*, float*) override {}
    DistortionCoordinates_t ComputeDistortion(EVREye, float flU, float flV) override {
        return {{flU, flV}, {flU, flV}, {flU * flU + flV / 2, flV}};
    }
    bool ComputeInverseDistortion(EVREye, EVRDistortionChannel, float, float,
                                  DistortionCoordinate_t*) override {
        return false;
    }

private:
    const EVRInitError m_eError;
    TrackedDeviceIndex_t m_unDevice = k_unTrackedDeviceIndexInvalid;
};

std::list<CDevice> g_devices;

std::string Run(const std::string& sCommand, TrackedDeviceIndex_t unDevice) {
    std::istringstream words(sCommand);
    std::string sVerb;
    std::string sSerial;
    int nNumber = 0;
    int nError = 0;
    words >> sVerb >> nNumber >> sSerial >> nError;

    bool bAnswer = true;
    if (sVerb == "add") {
        bAnswer =
            g_services.pHost->TrackedDeviceAdded(sSerial.c_str(), ETrackedDeviceClass(nNumber),
                                                 &g_devices.emplace_back(EVRInitError(nError)));
    } else if (sVerb == "event") {
        g_services.pHost->VendorSpecificEvent(unDevice, EVREventType(nNumber), {}, 0);
    } else if (sVerb == "nan") {
        DriverPose_t pose = MakePose();
        pose.vVelocity.v[1] = NAN;
        g_services.pHost->TrackedDevicePoseUpdated(unDevice, pose);
    } else {
        bAnswer = g_bStandby;
    }
    return bAnswer ? "yes" : "no";
}

class CProvider final : public IServerTrackedDeviceProvider {
    EVRInitError Init(IVRDriverContext* pContext) override {
        if (const EVRInitError eError = g_services.Init(pContext))
            return eError;
        char rchScript[1024] = {};
        g_services.pSettings->GetString("driver_scripted", "script", rchScript, sizeof(rchScript));
        std::istringstream script(rchScript);
        for (std::string sLine; std::getline(script, sLine);)
            Run(sLine, k_unTrackedDeviceIndexInvalid);
        return VRInitError_None;
    }
    void Cleanup() override {}
    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void RunFrame() override {}
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override { g_bStandby = true; }
    void LeaveStandby() override { g_bStandby = false; }
} g_provider;

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    IServerTrackedDeviceProvider* pProvider = &g_provider;
    return FindOfferedInterface(pchVersion, {{IServerTrackedDeviceProvider_Version, pProvider}},
                                pnError);
}
