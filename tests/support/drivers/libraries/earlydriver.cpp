// A wand as it was written for provider version 2 and device version 4. The debug request "pull"
// pulls its trigger and presses its grip, and "pulse" answers the length of the last haptic pulse.

#include "tandril/driver.h"
#include "tandril/legacy/driverdevice.h"
#include "tandril/legacy/driverproviders.h"
#include "tandril/legacy/settings.h"

#include <atomic>
#include <cstdio>
#include <map>

using namespace vr;

namespace {

// Set by the provider's Init and used by the wand, which therefore must not be activated or asked
// to "pull" before Init has run.
IServerDriverHost_002_003* g_pHost = nullptr;
// Filled from the settings in Init and empty until then; the wand gives it as its model number.
char g_rchModel[32];

// Looks a property up in the short list that a getter passes. A listed property returns its value
// and leaves the error as the caller set it; another one sets the error and returns an empty
// value. For example, the battery percentage gives 0.5, while a different float property gives 0
// with TrackedProp_ValueNotProvidedByDevice.
template <class T>
T Look(ETrackedDeviceProperty eProperty, ETrackedPropertyError* peError,
       const std::map<ETrackedDeviceProperty, T>& values) {
    if (values.contains(eProperty))
        return values.at(eProperty);
    *peError = TrackedProp_ValueNotProvidedByDevice;
    return {};
}

// The wand keeps only its index and its last pulse. Each typed getter builds its own list for
// Look, so a new property goes into the getter of its type.
class CWand final : public ITrackedDeviceServerDriver_004, public IVRControllerComponent {
    using Property = ETrackedDeviceProperty;
    using Error = ETrackedPropertyError;

    EVRInitError Activate(TrackedDeviceIndex_t unDevice) override {
        m_unDevice = unDevice;
        g_pHost->TrackedDevicePoseUpdated(unDevice, GetPose());
        return VRInitError_None;
    }
    void Deactivate() override {}
    void EnterStandby() override {}
    void* GetComponent(const char* pchVersion) override {
        // The cast picks the controller part of the object, which lies at another address than the
        // device part. Without it the caller would use the wrong table of functions.
        return FindOfferedInterface(pchVersion, {{IVRControllerComponent_Version,
                                                  static_cast<IVRControllerComponent*>(this)}});
    }
    // Each request, "pull" included, is answered with the last pulse; "pulse" is simply one that
    // does nothing else first.
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override {
        if (std::string_view(pchRequest) == "pull") {
            // Axis 1 is the one that GetInt32Property declares to be a trigger, and 0.75 is its x.
            g_pHost->LegacyAxisUpdated(m_unDevice, 1, {0.75f, 0});
            g_pHost->LegacyButtonPressed(m_unDevice, k_EButton_Grip, 0);
        }
        // The length in microseconds, or 0 when there has been no pulse yet.
        std::snprintf(pchResponse, unSize, "%d", m_nPulse.load());
    }
    DriverPose_t GetPose() override {
        return {.qWorldFromDriverRotation = {1},
                .qDriverFromHeadRotation = {1},
                .vPosition = {{1, 2, 3}},
                .qRotation = {1},
                .eResult = TrackingResult_Running_OK,
                .bPoseValid = true,
                .bConnected = true};
    }

    bool GetBoolProperty(Property eProperty, Error* peError) override {
        return Look<bool>(eProperty, peError, {{Prop_DeviceIsWireless_Bool, true}});
    }
    float GetFloatProperty(Property eProperty, Error* peError) override {
        return Look<float>(eProperty, peError, {{Prop_DeviceBatteryPercentage_Float, 0.5f}});
    }
    int32_t GetInt32Property(Property eProperty, Error* peError) override {
        return Look<int32_t>(eProperty, peError,
                             {{Prop_DeviceClass_Int32, TrackedDeviceClass_Controller},
                              {Prop_Axis1Type_Int32, k_eControllerAxis_Trigger}});
    }
    uint64_t GetUint64Property(Property eProperty, Error* peError) override {
        // The two masks are joined into one value, so the grip and axis 1 are both reported as
        // supported.
        return Look<uint64_t>(eProperty, peError,
                              {{Prop_SupportedButtons_Uint64,
                                ButtonMask(k_EButton_Grip) | ButtonMask(k_EButton_Axis1)}});
    }
    HmdMatrix34_t GetMatrix34Property(Property eProperty, Error* peError) override {
        // Only the last element of the third row is set, a translation of 4 along z; the other
        // elements are zero.
        return Look<HmdMatrix34_t>(
            eProperty, peError, {{Prop_StatusDisplayTransform_Matrix34, {{{}, {}, {0, 0, 0, 4}}}}});
    }
    uint32_t GetStringProperty(Property eProperty, char* pchValue, uint32_t unSize,
                               Error* peError) override {
        const auto sValue = Look<std::string>(
            eProperty, peError,
            {{Prop_SerialNumber_String, "wand-1"}, {Prop_ModelNumber_String, g_rchModel}});
        // Returns the size that the whole text needs with its terminator, even if the buffer was
        // too small and the text was cut: "wand-1" gives 7. A property that is not listed gives an
        // empty text and 1.
        return std::snprintf(pchValue, unSize, "%s", sValue.c_str()) + 1;
    }

    VRControllerState_t ReadControllerState() override { return {}; }
    bool PulseHaptics(uint32_t, uint16_t usMicroseconds) override {
        // The axis is ignored, so a pulse on any axis replaces the last one.
        m_nPulse = usMicroseconds;
        return true;
    }

    TrackedDeviceIndex_t m_unDevice = k_unTrackedDeviceIndexInvalid;
    // Atomic, so that a pulse and a debug request may come from different threads.
    std::atomic<int> m_nPulse = 0;
} g_wand;

// The provider passes the host to the wand through g_pHost and offers the wand as its single
// device.
class CProvider final : public IServerTrackedDeviceProvider_002 {
    EVRInitError Init(IVRDriverLog*, IServerDriverHost_002_003* pHost, const char*,
                      const char*) override {
        g_pHost = pHost;
        // The settings are fetched from the host by version. "Wand" is passed as the default, and
        // the size keeps the text within g_rchModel.
        static_cast<IVRSettings_001*>(pHost->GetGenericInterface(IVRSettings_001_Version))
            ->GetString("driver_early", "model", g_rchModel, sizeof(g_rchModel), "Wand", nullptr);
        return VRInitError_None;
    }
    void Cleanup() override {}
    uint32_t GetTrackedDeviceCount() override { return 1; }
    // The index is not looked at, as the count above is 1. The wand is passed without a cast, so
    // the device interface must stay its first base class for the pointer to fit.
    void* GetTrackedDeviceDriver(uint32_t, const char* pchVersion) override {
        return FindOfferedInterface(pchVersion,
                                    {{ITrackedDeviceServerDriver_004_Version, &g_wand}});
    }
    void* FindTrackedDeviceDriver(const char*, const char*) override { return nullptr; }
    void RunFrame() override {}
    bool ShouldBlockStandbyMode() override { return false; }
    void EnterStandby() override {}
    void LeaveStandby() override {}
} g_provider;

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    return FindOfferedInterface(pchVersion,
                                {{IServerTrackedDeviceProvider_002_Version, &g_provider}}, pnError);
}
