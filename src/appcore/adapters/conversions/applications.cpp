#include "appcore/adapters/conversions/applications.h"

#include "appcore/adapters/latest.h"
#include "tandril/applications.h"

namespace vr::adapters {

EVRApplicationTransitionState GetTransitionState() {
    switch (Latest<IVRApplications>().GetSceneApplicationState()) {
    case EVRSceneApplicationState_Starting:
        return VRApplicationTransition_NewAppLaunched;
    case EVRSceneApplicationState_Quitting:
        return VRApplicationTransition_OldAppQuitSent;
    default:
        return VRApplicationTransition_None;
    }
}

const char* GetTransitionStateName(EVRApplicationTransitionState eState) {
    switch (eState) {
    case VRApplicationTransition_None:
        return "VRApplicationTransition_None";
    case VRApplicationTransition_OldAppQuitSent:
        return "VRApplicationTransition_OldAppQuitSent";
    case VRApplicationTransition_NewAppLaunched:
        return "VRApplicationTransition_NewAppLaunched";
    }
    return "Unknown EVRApplicationTransitionState";
}

} // namespace vr::adapters
