#include "hubctl/anchorcommands.h"

#include "hubctl/connection.h"
#include "hubctl/trackingmonitors.h"
#include "vrcore/thread.h"

using namespace vr;

namespace {

IVRSpatialAnchors* GetAnchors() {
    return GetInterface<IVRSpatialAnchors>(IVRSpatialAnchors_Version, "spatial anchors");
}

/// Gives the driver about a second.
bool WaitForUpdate(EVREventType eType) {
    printf("waiting for update event...\n");
    for (int nTry = 0; nTry < 100; ++nTry) {
        if (DrainEvents(eType))
            return true;
        ThreadSleep(10);
    }
    return false;
}

/// False, once it has said so, when the anchor has no descriptor to print.
bool PrintDescriptor(IVRSpatialAnchors& anchors, SpatialAnchorHandle_t unAnchor) {
    uint32_t unSize = 0;
    EVRSpatialAnchorError eError = anchors.GetAnchorDescriptor(unAnchor, nullptr, &unSize);
    if (eError == VRSpatialAnchorError_BufferTooSmall) {
        printf("descriptor len %u\n", unSize);
        std::string sDescriptor(unSize, '\0');
        eError = anchors.GetAnchorDescriptor(unAnchor, sDescriptor.data(), &unSize);
        if (!eError) {
            printf("Anchor: %s\n", sDescriptor.c_str());
            return true;
        }
    }
    printf("GetSpatialAnchorDescriptor => %d\n", eError);
    return false;
}

} // namespace

Outcome GetAnchor(const Options_t& options) {
    IVRSpatialAnchors* pAnchors = GetAnchors();
    if (!pAnchors)
        return 1;
    const TrackedDeviceIndex_t unDevice =
        DeviceOr(options.unDevice, DeviceOr(FindFirstController(), k_unTrackedDeviceIndex_Hmd));
    const Poses_t poses = GetPoses(options);
    if (unDevice >= poses.size() || !poses[unDevice].bPoseIsValid) {
        printf("device pose is not valid\n");
        return 1;
    }

    SpatialAnchorHandle_t unAnchor = 0;
    const EVRSpatialAnchorError eError = pAnchors->CreateAnchorFromDevicePose(
        unDevice, options.eOrigin, &poses[unDevice].xfDeviceToAbsoluteTracking, &unAnchor);
    printf("err %u handle %u\n", eError, unAnchor);
    if (eError)
        return 1;
    if (!WaitForUpdate(VREvent_AnchorDescriptorUpdated))
        printf("Timed out waiting for DescriptorUpdated event\n");
    return PrintDescriptor(*pAnchors, unAnchor) ? 0 : 1;
}

Outcome AnchorToPose(const Options_t& options) {
    IVRSpatialAnchors* pAnchors = GetAnchors();
    if (!pAnchors)
        return 1;
    SpatialAnchorHandle_t unAnchor = 0;
    if (const auto eError =
            pAnchors->CreateAnchorFromDescriptor(options.sAnchorDescriptor.c_str(), &unAnchor)) {
        printf("GetSpatialAnchorFromDescriptor => %d\n", eError);
        return 1;
    }
    if (!WaitForUpdate(VREvent_AnchorPoseUpdated))
        printf("Timed out waiting for PoseUpdated event\n");

    HmdMatrix34_t pose;
    if (const auto eError = pAnchors->GetAnchorPose(unAnchor, options.eOrigin, &pose)) {
        printf("GetSpatialAnchorPose => %d\n", eError);
        return 1;
    }
    PrintPoseLine(unAnchor, pose);
    return 0;
}
