#include "hubctl/connection.h"

#include "vrcore/userfolders.h"

using namespace vr;

namespace {

template <typename Predicate>
TrackedDeviceIndex_t FindDeviceAfterHeadset(Predicate isSought) {
    for (TrackedDeviceIndex_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (isSought(unDevice))
            return unDevice;
    }
    return k_unTrackedDeviceIndexInvalid;
}

bool s_bCommandFailed = false;

} // namespace

void NoteFailedCommand() {
    s_bCommandFailed = true;
}

bool HasFailedCommand() {
    return s_bCommandFailed;
}

bool EnsureRuntimeInitialized(EVRApplicationType eType) {
    static const bool s_bConnected = [&] {
        const EVRInitError eError = VR_Init(eType);
        if (!eError)
            return true;
        // A folder that cannot be written is the user's to mend, and its line says how.
        if (const std::optional<FolderProblem_t> problem = CheckUserFolders())
            fprintf(stderr, "hubctl: %s\n", problem->sMessage.c_str());
        else
            printf("VR_Init failed with %s\n", VR_GetVRInitErrorAsSymbol(eError));
        return false;
    }();
    return s_bConnected;
}

Poses_t GetPoses(const Options_t& options) {
    Poses_t poses{};
    VRSystem()->GetDeviceToAbsoluteTrackingPose(options.eOrigin, options.flPredictionSeconds,
                                                poses.data(), poses.size());
    return poses;
}

std::string GetStringProperty(TrackedDeviceIndex_t unDevice, ETrackedDeviceProperty eProperty) {
    std::string sValue(VRSystem()->GetStringTrackedDeviceProperty(unDevice, eProperty, nullptr, 0),
                       '\0');
    VRSystem()->GetStringTrackedDeviceProperty(unDevice, eProperty, sValue.data(), sValue.size());
    return sValue.c_str();
}

TrackedDeviceIndex_t FindFirstController() {
    return FindDeviceAfterHeadset([](TrackedDeviceIndex_t unDevice) {
        return VRSystem()->GetTrackedDeviceClass(unDevice) == TrackedDeviceClass_Controller;
    });
}

TrackedDeviceIndex_t FindFirstPlaybackDevice() {
    return FindDeviceAfterHeadset([](TrackedDeviceIndex_t unDevice) {
        return GetStringProperty(unDevice, Prop_SerialNumber_String).find("PLAY-") !=
               std::string::npos;
    });
}

bool DrainEvents(EVREventType eSought) {
    bool bSeen = false;
    for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));)
        bSeen |= event.eType == eSought;
    return bSeen;
}
