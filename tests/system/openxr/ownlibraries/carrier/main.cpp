// xrcarrier: an OpenXR application that carries its own, broken, copies of libraries that the
// runtime uses, under the same names. It makes a headless session, a hand tracker, and an action
// that it attaches, syncs and reads, and prints a line for each. A call into one of its copies
// ends it with exit code 3; any other failure with 1.

#include "brokencopy.h"

#include <openxr/openxr.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

// The landing point of the functions that BROKEN_COPY defines: whichever of them is called ends
// the process here, with the library's symbol name on standard output. A caller never gets control
// back, so no later step can hide the call.
void CallBrokenCopy(const char* pchName) {
    std::fprintf(stdout, "broken copy called: %s\n", pchName);
    // _exit does not flush stdio, so without this the line would be lost whenever standard output
    // is a pipe. _exit also skips exit handlers and static destructors, which could otherwise run
    // into another broken copy and print a second name.
    std::fflush(stdout);
    _exit(3);
}

namespace {

// Ends the program at the first failed call, so a printed line proves that the calls before it
// succeeded. XR_SUCCEEDED accepts any result that is not negative, so a qualified success such as
// XR_SESSION_NOT_FOCUSED (8) from xrSyncActions passes.
void Check(XrResult eResult, const char* pchCall) {
    if (XR_SUCCEEDED(eResult))
        return;
    std::printf("%s failed: %d\n", pchCall, eResult);
    std::exit(1);
}
#define CHECK(call) Check(call, #call)

// Looks up extension functions at run time, as the loader need not export them for linking. A
// failed lookup is reported under the function's own name and exits, so the result can be called
// without a null check.
template <class Function>
Function GetFunction(XrInstance instance, const char* pchName) {
    PFN_xrVoidFunction pfnFunction = nullptr;
    Check(xrGetInstanceProcAddr(instance, pchName, &pfnFunction), pchName);
    return reinterpret_cast<Function>(pfnFunction);
}

XrPath ToPath(XrInstance instance, const char* pchPath) {
    XrPath ulPath = XR_NULL_PATH;
    CHECK(xrStringToPath(instance, pchPath, &ulPath));
    return ulPath;
}

} // namespace

int main() {
    // Its copies are what the process finds first under those names.
    Dl_info found{}, own{};
    // dladdr gives the load address of the module that holds a symbol. Equal bases mean that a
    // default lookup of the first copied name ends in the same module as CallBrokenCopy. If the
    // lookup finds nothing, dladdr returns 0 and the answer is "elsewhere".
    const bool bHere = dladdr(dlsym(RTLD_DEFAULT, g_pchFirstBrokenCopy), &found) &&
                       dladdr(reinterpret_cast<void*>(&CallBrokenCopy), &own) &&
                       found.dli_fbase == own.dli_fbase;
    std::printf("copies: %d, first found: %s\n", g_nBrokenCopies, bHere ? "here" : "elsewhere");

    const char* const extensions[] = {XR_EXT_HAND_TRACKING_EXTENSION_NAME,
                                      XR_MND_HEADLESS_EXTENSION_NAME};
    XrInstanceCreateInfo instanceInfo{XR_TYPE_INSTANCE_CREATE_INFO};
    std::strcpy(instanceInfo.applicationInfo.applicationName, "xrcarrier");
    instanceInfo.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    instanceInfo.enabledExtensionCount = 2;
    instanceInfo.enabledExtensionNames = extensions;
    XrInstance instance = XR_NULL_HANDLE;
    CHECK(xrCreateInstance(&instanceInfo, &instance));
    XrSystemGetInfo systemInfo{XR_TYPE_SYSTEM_GET_INFO};
    systemInfo.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    XrSystemId system = XR_NULL_SYSTEM_ID;
    CHECK(xrGetSystem(instance, &systemInfo, &system));
    std::printf("instance\n");

    // The next pointer stays null: with the headless extension enabled, a session needs no
    // graphics binding.
    XrSessionCreateInfo sessionInfo{XR_TYPE_SESSION_CREATE_INFO};
    sessionInfo.systemId = system;
    XrSession session = XR_NULL_HANDLE;
    CHECK(xrCreateSession(instance, &sessionInfo, &session));
    XrSessionBeginInfo beginInfo{XR_TYPE_SESSION_BEGIN_INFO};
    beginInfo.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
    CHECK(xrBeginSession(session, &beginInfo));
    std::printf("session\n");

    XrHandTrackerCreateInfoEXT trackerInfo{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
    trackerInfo.hand = XR_HAND_LEFT_EXT;
    trackerInfo.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
    XrHandTrackerEXT tracker = XR_NULL_HANDLE;
    CHECK(GetFunction<PFN_xrCreateHandTrackerEXT>(instance, "xrCreateHandTrackerEXT")(
        session, &trackerInfo, &tracker));
    std::printf("hand tracker\n");

    XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
    std::strcpy(setInfo.actionSetName, "carried");
    std::strcpy(setInfo.localizedActionSetName, "Carried");
    XrActionSet actionSet = XR_NULL_HANDLE;
    CHECK(xrCreateActionSet(instance, &setInfo, &actionSet));
    XrActionCreateInfo actionInfo{XR_TYPE_ACTION_CREATE_INFO};
    std::strcpy(actionInfo.actionName, "select");
    std::strcpy(actionInfo.localizedActionName, "Select");
    actionInfo.actionType = XR_ACTION_TYPE_BOOLEAN_INPUT;
    XrAction action = XR_NULL_HANDLE;
    CHECK(xrCreateAction(actionSet, &actionInfo, &action));
    // OpenXR fixes the order from here: the action must exist before a binding can name it,
    // bindings must be suggested before the set is attached, and the set must be attached before
    // it can be synced or read.
    const XrActionSuggestedBinding binding{action,
                                           ToPath(instance, "/user/hand/left/input/select/click")};
    XrInteractionProfileSuggestedBinding suggestion{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
    suggestion.interactionProfile = ToPath(instance, "/interaction_profiles/khr/simple_controller");
    suggestion.countSuggestedBindings = 1;
    suggestion.suggestedBindings = &binding;
    CHECK(xrSuggestInteractionProfileBindings(instance, &suggestion));
    XrSessionActionSetsAttachInfo attachInfo{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attachInfo.countActionSets = 1;
    attachInfo.actionSets = &actionSet;
    CHECK(xrAttachSessionActionSets(session, &attachInfo));
    const XrActiveActionSet active{actionSet, XR_NULL_PATH};
    XrActionsSyncInfo syncInfo{XR_TYPE_ACTIONS_SYNC_INFO};
    syncInfo.countActiveActionSets = 1;
    syncInfo.activeActionSets = &active;
    CHECK(xrSyncActions(session, &syncInfo));
    XrActionStateGetInfo getInfo{XR_TYPE_ACTION_STATE_GET_INFO};
    getInfo.action = action;
    XrActionStateBoolean state{XR_TYPE_ACTION_STATE_BOOLEAN};
    // The call's success is what counts; the state itself is not looked at, as nobody presses the
    // button.
    CHECK(xrGetActionStateBoolean(session, &getInfo, &state));
    std::printf("actions\n");

    // Children go before their parents: the tracker belongs to the session, and the session to the
    // instance. The action set and its action have no call of their own and go with the instance.
    CHECK(GetFunction<PFN_xrDestroyHandTrackerEXT>(instance, "xrDestroyHandTrackerEXT")(tracker));
    CHECK(xrDestroySession(session));
    CHECK(xrDestroyInstance(instance));
    std::printf("done\n");
    return 0;
}
