// hubctl: inspects and drives a running system from the command line, as an ordinary client.

#include "hubctl/anchorcommands.h"
#include "hubctl/applicationcommands.h"
#include "hubctl/connection.h"
#include "hubctl/debugrequests.h"
#include "hubctl/deviceinfo.h"
#include "hubctl/eventmonitor.h"
#include "hubctl/mailboxcommands.h"
#include "hubctl/overlaycommands.h"
#include "hubctl/padcommands.h"
#include "hubctl/playareacommands.h"
#include "hubctl/settingscommands.h"
#include "hubctl/trackingmonitors.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

// These become the exit code of the process. Where only the low eight bits survive, as on POSIX
// systems, -1, -2 and -3 are seen as 255, 254 and 253.
constexpr int k_nExitNoConnection = -1;
constexpr int k_nExitNoHeadset = -2;
constexpr int k_nExitNotInstalled = -3;

// Connects and disconnects over and over for two minutes, without a pause between attempts. The
// time is checked only between attempts, so the last one may run past the end.
Outcome PollInit(const Options_t&) {
    constexpr double k_flSeconds = 120;
    for (const double flEnd = GetSecondsSinceStart() + k_flSeconds;
         GetSecondsSinceStart() < flEnd;) {
        // VR_Init returns zero on success, so "X" marks a failed attempt and "." a good one.
        printf(VR_Init(VRApplication_Background) ? "X" : ".");
        // Output is line buffered and no newline is printed here, so without the flush the marks
        // would not show up as they happen.
        fflush(stdout);
        VR_ShutdownInternal();
    }
    return 0;
}

// Neither check needs a connection, so this can stand ahead of Connect and give each cause its own
// exit code.
Outcome CheckInstallation(const Options_t&) {
    InitHighResTimer();
    if (!VR_IsRuntimeInstalled()) {
        printf("VR_IsRuntimeInstalled returned false to indicate that the runtime is not "
               "installed.\n");
        return k_nExitNotInstalled;
    }
    if (!VR_IsHmdPresent()) {
        printf("VR_IsHmdPresent returned false to indicate that there are no attached HMDs.\n");
        return k_nExitNoHeadset;
    }
    return {};
}

Outcome Connect(const Options_t& options) {
    // The empty outcome means "carry on"; a failure gives a value, which ends the run.
    return EnsureRuntimeInitialized(options.eApplicationType) ? Outcome() : k_nExitNoConnection;
}

// AddManifest stands before this step in the table, so it works without the debug interface. The
// commands after it run only when that interface is there.
Outcome RequireDebugInterface(const Options_t&) {
    return GetInterface<IVRDebug>(IVRDebug_Version, "debug") ? Outcome() : k_nExitNoConnection;
}

/// Whatever the order on the command line, commands run in this one, until one ends the run.
Outcome RunCommands(const Options_t& o) {
    // The position of a row is a dependency: rows marked true are steps that the rows below rely
    // on, and the waits for the dashboard and for a pose precede the commands that need them. A
    // new command belongs below the steps it needs. Waiting for quit displaces showing events, and
    // either displaces polling controllers. All conditions are evaluated here, before the first
    // command runs.
    const struct {
        bool bWanted;
        Outcome (*pRun)(const Options_t&);
    } commands[] = {
        {o.bPollInit, PollInit},
        {true, CheckInstallation},
        {o.bWatchdog, RunWatchdogMode},
        {true, Connect},
        {!o.sManifestPath.empty(), AddManifest},
        {true, RequireDebugInterface},
        {o.bWaitForDashboard, WaitForDashboardProcess},
        {!o.sPrelaunchKey.empty(), RunPrelaunchCheck},
        {!o.sDashboardOverlayKey.empty(), ShowDashboard},
        {!o.sFlagOverlayKey.empty(), ToggleOverlayFlag},
        {o.bWaitForPose, WaitForPose},
        {o.bResetRoomSetup, ResetRoomSetup},
        {o.bResetRoomHeight, ResetRoomHeight},
        {o.bRecenter, Recenter},
        {!o.sNotificationText.empty(), ShowNotification},
        {o.bGameTheaterSample, RunGameTheaterSample},
        {o.bTestMessageOverlay, TestMessageOverlay},
        {o.bTestDisableDashboard, TestDisableDashboard},
        {!o.settingWrites.empty(), WriteSettings},
        {!o.settingReads.empty(), ReadSettings},
        {!o.sDebugRequest.empty() && o.unDevice != k_unTrackedDeviceIndexInvalid, SendDebugRequest},
        {!o.sCompositorCommand.empty(), SendCompositorCommand},
        {!o.sDockLocation.empty(), DockOverlay},
        {o.bPad, RunPadCommand},
        {o.bToggleTheaterStereo, ToggleTheaterStereo},
        {!o.sPropertyId.empty(), PrintProperty},
        {o.bShowModels, ShowModels},
        {!o.sReplayFile.empty(), Replay},
        {!o.sTrackingDebugMessage.empty(), SendTrackingDebugMessage},
        {o.bRewind, Rewind},
        {o.bGetAnchor, GetAnchor},
        {!o.sAnchorDescriptor.empty(), AnchorToPose},
        {o.bPollPoses, PollPoses},
        {o.bFastPoses, MeasurePoseRate},
        {o.bSpamHaptics, SpamHaptics},
        {o.bWaitForQuit, WaitForQuit},
        {o.bShowEvents && !o.bWaitForQuit, ShowEventsUntilQuit},
        {o.bPollControllers && !o.bShowEvents && !o.bWaitForQuit, PollControllers},
        {o.bInfo && o.bPollHmdPresent, PollHmdPresent},
        {o.bInfo, PrintInfo},
        {o.bChaperoneSetupTest, TestChaperoneSetup},
        {o.bPrintExportLive, PrintPlayAreaExport},
        {o.bDumpSensors, DumpSensors},
        {o.bDumpSensorsToMaya, DumpSensorsToMaya},
        {o.bDumpApps, DumpApplications},
        {o.bListOverlays, ListOverlays},
    };
    for (const auto& command : commands) {
        // The test asks whether there is a value, not whether it is nonzero. A command that
        // returns 0 therefore ends the run as surely as one that returns 1, and only an empty
        // outcome moves on to the next row.
        if (const Outcome outcome = command.bWanted ? command.pRun(o) : Outcome())
            return outcome;
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    // The monitors run until they are interrupted, also into a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    Options_t options;
    // The two pointers are a range that skips the program name. The temporary vector lives until
    // the call returns, which is as long as the parser refers to its strings.
    Outcome outcome = ParseCommandLine({argv + 1, argv + argc}, options);
    // A value from the parser, as after help, an unknown option or a command already carried out,
    // skips the table.
    if (!outcome)
        outcome = RunCommands(options);
    // Reached on each path, because some options connect during parsing, even when RunCommands is
    // skipped.
    VR_ShutdownInternal();
    // A failure that let the later commands run was reported when it happened.
    if (HasFailedCommand() && outcome.value_or(0) == 0)
        return 1;
    // Empty counts as success. A nonzero code, such as -2 for no headset, is passed on unchanged.
    return outcome.value_or(0);
}
