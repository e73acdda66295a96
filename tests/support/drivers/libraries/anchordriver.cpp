// A driver that resolves anchors: its descriptor is an anchor's x, and its poses expire at once.
// Its one tracker asks for the learned predictor. The debug request "misuse ANCHOR" answers the
// results of several calls, most of them wrong.

#include "tandril/driver.h"

#include <cstdio>
#include <cstdlib>

using namespace vr;

namespace {

// One object serves as both the provider and its only device: Init hands the host this same
// object, and the host's events are answered in RunFrame. The overrides are private, but callers
// reach them through the two public base classes.
class CDriver final : public IServerTrackedDeviceProvider, public ITrackedDeviceServerDriver {
    EVRInitError Init(IVRDriverContext* pContext) override {
        m_pAnchors =
            GetDriverInterface<IVRDriverSpatialAnchors>(*pContext, IVRDriverSpatialAnchors_Version);
        // Has to come before the next line, which uses the host pointer that this fills in.
        m_server.Init(pContext);
        m_server.pHost->TrackedDeviceAdded("tracker", TrackedDeviceClass_GenericTracker, this);
        return VRInitError_None;
    }
    void RunFrame() override {
        m_server.pHost->TrackedDevicePoseUpdated(m_unDevice, GetPose());
        // Takes all waiting events in one frame, so several anchor requests can be answered in the
        // same RunFrame.
        for (VREvent_t event; m_server.pHost->PollNextEvent(&event);) {
            if (event.eType == VREvent_AnchorPoseRequested)
                Resolve(event.data.unAnchor);
            else if (event.eType == VREvent_AnchorDescriptorRequested)
                Describe(event.data.unAnchor);
        }
    }

    /// The pose's y counts the requests.
    void Resolve(SpatialAnchorHandle_t unAnchor) {
        char rchText[64];
        uint32_t unSize = sizeof(rchText);
        m_pAnchors->GetAnchorDescriptor(unAnchor, rchText, &unSize, false);
        // A descriptor of "2.5" on the first request gives the translation 2.5, 1, 0, and on the
        // second 2.5, 2, 0. Text that does not start with a number gives an x of 0.
        const DriverAnchorPose_t pose{{1}, {{std::atof(rchText), ++m_flRequests, 0}}};
        m_pAnchors->UpdateAnchorPose(unAnchor, &pose);
    }
    void Describe(SpatialAnchorHandle_t unAnchor) {
        // Zeroed first, so that a GetAnchorPose that writes nothing leads to the descriptor "0".
        DriverAnchorPose_t pose{};
        m_pAnchors->GetAnchorPose(unAnchor, &pose);
        // The cast drops the fraction: an x of 2.5 is described as "2", and resolving that
        // descriptor gives back 2, not 2.5.
        m_pAnchors->UpdateAnchorDescriptor(unAnchor,
                                           std::to_string(int(pose.vTranslation.v[0])).c_str());
    }

    EVRInitError Activate(TrackedDeviceIndex_t unDevice) override {
        // RunFrame reports its poses under this index, which is the invalid one until activation.
        m_unDevice = unDevice;
        m_server.properties.Set(m_server.properties.TrackedDeviceToPropertyContainer(unDevice),
                                Prop_AdvancedPrediction_Bool, true);
        return VRInitError_None;
    }
    void DebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override {
        SpatialAnchorHandle_t unAnchor = 0;
        // A request that does not match leaves the handle at 0, and the four calls below are then
        // made with it.
        std::sscanf(pchRequest, "misuse %u", &unAnchor);
        // The elements of a braced list are evaluated from left to right, so the calls run in this
        // order and the response lists their errors in the same order.
        const int rnErrors[] = {
            m_pAnchors->UpdateAnchorDescriptor(unAnchor, "a~b"),
            m_pAnchors->SetAnchorPoseError(unAnchor, VRSpatialAnchorError_WrongDriver, 1),
            m_pAnchors->UpdateAnchorPose(unAnchor, nullptr),
            m_pAnchors->GetAnchorPose(unAnchor, nullptr)};
        std::snprintf(pchResponse, unSize, "%d %d %d %d", rnErrors[0], rnErrors[1], rnErrors[2],
                      rnErrors[3]);
    }
    // The three rotations have only their first component set, which makes them identity
    // rotations. The velocity is 1 along x while no position is given, so motion in a predicted
    // pose comes from the prediction and not from the reports.
    DriverPose_t GetPose() override {
        return {.qWorldFromDriverRotation = {1},
                .qDriverFromHeadRotation = {1},
                .vVelocity = {{1, 0, 0}},
                .qRotation = {1},
                .bPoseValid = true,
                .bConnected = true};
    }

    const char* const* GetInterfaceVersions() override { return k_rgpchDriverInterfaceVersions; }
    void* GetComponent(const char*) override { return nullptr; }
    bool ShouldBlockStandbyMode() override { return false; }
    void Cleanup() override {}
    void Deactivate() override {}
    void EnterStandby() override {}
    void LeaveStandby() override {}

    DriverServices_t m_server;
    IVRDriverSpatialAnchors* m_pAnchors = nullptr;
    TrackedDeviceIndex_t m_unDevice = k_unTrackedDeviceIndexInvalid;
    double m_flRequests = 0;
} g_driver;

} // namespace

TANDRIL_DRIVER_EXPORT void* HmdDriverFactory(const char* pchVersion, int* pnError) {
    // Converted to the provider interface before it becomes an untyped pointer. The driver has two
    // base classes at different addresses, and the caller will treat the pointer as this one.
    IServerTrackedDeviceProvider* pProvider = &g_driver;
    return FindOfferedInterface(pchVersion, {{IServerTrackedDeviceProvider_Version, pProvider}},
                                pnError);
}
