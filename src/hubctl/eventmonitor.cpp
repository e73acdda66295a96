/*
 * Prints the system's events as text and waits for the one that ends the run. ShowEvents drains
 * the queue and hands each event to PrintEvent, which picks a format by type and leaves button and
 * binding events to helpers. ShowEventsUntilQuit uses a connection that is already open, while
 * RunWatchdogMode opens and closes its own and may start another program after closing it.
 */
#include "hubctl/eventmonitor.h"

#include "hubctl/connection.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/process.h"
#include "vrcore/thread.h"

using namespace vr;

namespace {

void PrintButtonEvent(const VREvent_t& event, const char* pchName) {
    const EVRButtonId eButton = event.data.button.eButton;
    printf("Button event: %s from %u %s\n", pchName, event.unDeviceIndex,
           VRSystem()->GetButtonIdNameFromEnum(eButton));
    // Only a press pulses the device, not a touch or a release. Axis 0 passes 500 and axis 1
    // passes 2000.
    if (event.eType == VREvent_ButtonPress &&
        (eButton == k_EButton_Axis0 || eButton == k_EButton_Axis1))
        VRSystem()->TriggerHapticPulse(event.unDeviceIndex, 0,
                                       eButton == k_EButton_Axis0 ? 500 : 2000);
}

void PrintBindingEvent(const BindingLoadEventData_t& data, const char* pchName) {
    // The event carries path handles instead of text, so each one is resolved to a string within
    // the app container that the event names.
    const CPathAccessor paths(VRPaths());
    printf("Event: %s for %s: %s %s\n", pchName,
           paths.GetString(data.ulAppContainer, "/client_info/app_key").c_str(),
           paths.GetString(data.ulAppContainer, data.ulErrorPath).c_str(),
           paths.GetString(data.ulAppContainer, data.ulUrlPath).c_str());
}

void PrintEvent(const VREvent_t& event) {
    const char* pchName = VRSystem()->GetEventTypeNameFromEnum(event.eType);
    // The first two 64-bit words of the event data, read raw whatever the event type, for the
    // formats that print hex.
    const unsigned long long ulFirst = event.data.rulWords[0], ulSecond = event.data.rulWords[1];
    switch (event.eType) {
    case VREvent_ButtonPress:
    case VREvent_ButtonUnpress:
    case VREvent_ButtonTouch:
    case VREvent_ButtonUntouch:
        PrintButtonEvent(event, pchName);
        break;
    case VREvent_IpdChanged:
        // Metres become millimetres, so 0.0635 prints as 63.5mm.
        printf("Event: %s from %u: ipd=%2.1fmm\n", pchName, event.unDeviceIndex,
               event.data.flIpdMeters * 1000);
        break;
    case VREvent_PropertyChanged:
        printf("Event: %s from %u: %llx.%s\n", pchName, event.unDeviceIndex, ulFirst,
               ETrackedDevicePropertyToString(event.data.property.eProperty));
        break;
    case VREvent_PathValueWritten:
    case VREvent_AliasPathSet:
        printf("Event: %s %s\n",
               event.eType == VREvent_PathValueWritten ? "PathValueChanged" : "PathAliasChanged",
               CPathAccessor(VRPaths()).ToString(event.data.path.ulPath).c_str());
        break;
    case VREvent_Input_BindingLoadFailed:
    case VREvent_Input_BindingLoadSuccessful:
        PrintBindingEvent(event.data.bindingLoad, pchName);
        break;
    default:
        // An event that belongs to no device carries the invalid index, so the "from" part is left
        // out.
        if (event.unDeviceIndex == k_unTrackedDeviceIndexInvalid)
            printf("Event: %s data %16llx %16llx\n", pchName, ulFirst, ulSecond);
        else
            printf("Event: %s from %u data %16llx %16llx\n", pchName, event.unDeviceIndex, ulFirst,
                   ulSecond);
    }
}

/// Prints events until one of the type, or the quit event, has come and the queue is empty.
/// True when the type came.
bool ShowEvents(EVREventType eAwaited) {
    printf("Showing events. Press ctrl-C to exit\n");
    bool bAwaited = false;
    // Both flags are tested only after the inner loop has emptied the queue, so events queued
    // behind the awaited one are still printed. The sleep runs before that test and so also delays
    // the exit by 100 ms.
    for (bool bQuit = false; !bQuit && !bAwaited; ThreadSleep(100)) {
        for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));) {
            PrintEvent(event);
            bQuit |= event.eType == VREvent_Quit;
            bAwaited |= event.eType == eAwaited;
        }
    }
    return bAwaited;
}

int StartLaunchGate() {
    const std::string sFolder = PathRegistry_GetBinPath();
    const std::string sPath = JoinPath(sFolder, "launchgate");
    std::string sError;
    // The checks run in order and the first failure is printed. Only a successful spawn reaches
    // the return of 0.
    if (sFolder.empty())
        printf("Failed to get runtime path\n");
    else if (!FileExists(sPath))
        printf("launchgate path not found: %s\n", sPath.c_str());
    else if (!SpawnProcess(sPath, {}, {}, nullptr, &sError))
        printf("BCreateProcess error: %s\n", sError.c_str());
    else
        return 0;
    return -1;
}

} // namespace

Outcome ShowEventsUntilQuit(const Options_t&) {
    ShowEvents(VREvent_Quit);
    // An empty outcome lets later commands run after the quit event.
    return {};
}

Outcome RunWatchdogMode(const Options_t& options) {
    if (const EVRInitError eError = VR_Init(VRApplication_QuarnWatchdog)) {
        printf("Unable to init watchdog mode: %s\n", EVRInitErrorToString(eError));
        return -1;
    }
    if (!VRSystem()) {
        printf("VRSystem is null in watchdog mode\n");
        // VR_Init has succeeded by now, so this early return must close the connection too.
        VR_ShutdownInternal();
        return -2;
    }
    // The parser sets bHandleWakeup only together with bExitAfterOne, so when a launch is wanted,
    // true here means that the wake-up request came.
    const bool bWoken =
        ShowEvents(options.bExitAfterOne ? VREvent_WatchdogWakeUpRequested : VREvent_Quit);
    VR_ShutdownInternal();
    // This is a value even on success, so RunCommands stops here and never reaches its Connect
    // step.
    return options.bHandleWakeup && bWoken ? StartLaunchGate() : 0;
}
