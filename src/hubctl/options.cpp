#include "hubctl/options.h"

#include "hubctl/debugrequests.h"
#include "hubctl/deviceinfo.h"
#include "hubctl/mailboxcommands.h"
#include "hubctl/speedtests.h"
#include "hubctl/statusjson.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdio>

using namespace vr;

namespace {

/// The options so far, and the arguments that an option's handler may consume.
/// An option whose arguments are missing consumes none.
struct Parser_t {
    Options_t& options;
    std::span<const std::string> rest;
    bool bSoleArgument;
    Outcome outcome;

    bool Has(size_t unCount) const { return rest.size() >= unCount; }
    bool NextIsDigit() const { return Has(1) && isdigit(static_cast<unsigned char>(rest[0][0])); }
    bool NextIsValue() const { return Has(1) && !rest[0].starts_with('-'); }

    const std::string& Take() { return std::exchange(rest, rest.subspan(1))[0]; }
    void TakeDevice() { options.unDevice = StringToInt32(Take()); }

    void TakeOptional(std::string& sText) {
        if (Has(1))
            sText = Take();
    }

    void TakeOptional(float& flNumber) {
        if (Has(1))
            flNumber = static_cast<float>(StringToDouble(Take()));
    }
};

using Action = void (*)(Parser_t&);

/// Does each action in turn.
template <Action... actions>
void All(Parser_t& parser) {
    (actions(parser), ...);
}

template <bool Options_t::*... flags>
void Set(Parser_t& parser) {
    ((parser.options.*flags = true), ...);
}

template <auto... members>
void Take(Parser_t& parser) {
    (parser.TakeOptional(parser.options.*members), ...);
}

template <EVRApplicationType eType>
void ConnectAs(Parser_t& parser) {
    parser.options.eApplicationType = eType;
}

constexpr Action Background = ConnectAs<VRApplication_Background>;
constexpr Action Overlay = ConnectAs<VRApplication_Overlay>;
constexpr Action Utility = ConnectAs<VRApplication_Utility>;

void DeviceIfDigit(Parser_t& parser) {
    if (parser.NextIsDigit())
        parser.TakeDevice();
}

void DeviceIfValue(Parser_t& parser) {
    if (parser.NextIsValue())
        parser.TakeDevice();
}

void Universe(Parser_t& parser) {
    if (!parser.NextIsValue())
        return;
    const std::string& sWord = parser.Take();
    for (const auto& [pchName, eOrigin] : {std::pair{"seated", TrackingUniverseSeated},
                                           {"standing", TrackingUniverseStanding},
                                           {"raw", TrackingUniverseRaw}}) {
        if (sWord == pchName)
            parser.options.eOrigin = eOrigin;
    }
}

template <ESettingKind eKind>
void ReadSetting(Parser_t& parser) {
    Background(parser);
    if (parser.Has(1))
        parser.options.settingReads.push_back({eKind, parser.Take()});
}

template <ESettingKind eKind>
void WriteSetting(Parser_t& parser) {
    Background(parser);
    if (parser.Has(2))
        parser.options.settingWrites.push_back({eKind, parser.Take(), parser.Take()});
}

template <bool bToHeadset, bool bWait>
void DebugRequest(Parser_t& parser) {
    Background(parser);
    if (!parser.Has(bToHeadset ? 1 : 2))
        return;
    parser.options.unDevice =
        bToHeadset ? k_unTrackedDeviceIndex_Hmd : StringToInt32(parser.Take());
    parser.options.sDebugRequest = JoinStrings(std::exchange(parser.rest, {}), " ");
    parser.options.bWaitForReply = bWait;
}

template <bool bStart>
void Capture(Parser_t& parser) {
    parser.options.unDevice = k_unTrackedDeviceIndex_Hmd;
    parser.options.sDebugRequest = !bStart         ? MakeStopCaptureRequest()
                                   : parser.Has(1) ? MakeStartCaptureRequest(parser.Take())
                                                   : MakeStartCaptureRequest(std::nullopt);
}

template <bool bStart>
void Recording(Parser_t& parser) {
    if (!parser.Has(bStart ? 2 : 1) || !parser.NextIsDigit())
        return;
    parser.TakeDevice();
    parser.options.sDebugRequest =
        bStart ? MakeStartRecordingRequest(parser.Take()) : MakeStopRecordingRequest();
}

void Property(Parser_t& parser) {
    if (parser.Has(2)) {
        parser.TakeDevice();
        parser.options.sPropertyId = parser.Take();
    }
}

void OverlayFlag(Parser_t& parser) {
    if (parser.Has(2)) {
        parser.options.sFlagOverlayKey = parser.Take();
        parser.options.nOverlayFlagBit = StringToInt32(parser.Take());
    }
}

void MailboxCommand(Parser_t& parser) {
    if (parser.Has(2)) {
        const std::string& sMailbox = parser.Take();
        if (!TranslateRetiredMailboxCommand(sMailbox, parser.Take(), parser.options))
            parser.outcome = 1;
    }
}

void PadCommand(Parser_t& parser) {
    Background(parser);
    parser.options.bPad = true;
    parser.options.padCommand.assign(parser.rest.begin(), parser.rest.end());
    parser.rest = {};
}

void VsyncToPhotonsOffset(Parser_t& parser) {
    SendVsyncToPhotonsOffset(parser.Has(1) ? std::optional(StringToDouble(parser.Take()))
                                           : std::nullopt);
}

void UsbPresence(Parser_t& parser) {
    if (!parser.Has(2))
        return;
    const auto usVendor = static_cast<uint16_t>(StringToUint64(parser.Take()));
    PrintUsbPresence(usVendor, static_cast<uint16_t>(StringToUint64(parser.Take())));
    parser.options.bDone = true;
}

template <void (*pCommand)()>
void RunNow(Parser_t& parser) {
    pCommand();
    parser.options.bDone = true;
}

template <bool (*pTest)()>
void RunIfAlone(Parser_t& parser) {
    if (parser.bSoleArgument)
        parser.outcome = pTest() ? 0 : 1;
}

struct Option_t {
    std::string_view svName;
    Action action;
    std::string_view svArguments; ///< What follows the name, as the help shows it.
    std::string_view svHelp;
    bool bListed = true;
};

using O = Options_t;

constexpr Option_t k_options[] = {
    {"--anchortopose", Take<&O::sAnchorDescriptor>, "DESCRIPTOR",
     "Resolves an anchor's descriptor to a pose."},
    {"--appmanifest", All<Utility, Take<&O::sManifestPath>>, "PATH",
     "Registers an application manifest."},
    {"--background", Background, "",
     "Connects as a background application: the system is not started for it."},
    {"--chaperonesetuptest", Set<&O::bChaperoneSetupTest>, "",
     "Prints the play area's sizes and checks its setup calls."},
    {"--cmd", DebugRequest<false, true>, "DEVICE WORDS...",
     "Sends the rest of the line to the device's driver as a debug request and prints its answer. "
     "With the simulated devices: pose X Y Z, input PATH VALUE, haptics, ..."},
    {"--cmdasync", DebugRequest<false, false>, "DEVICE WORDS...",
     "The same without waiting for the answer."},
    {"--cmdhmd", DebugRequest<true, true>, "WORDS...", "--cmd to the headset."},
    {"--compositorcmd", All<Background, Take<&O::sCompositorCommand>>, "JSON",
     "Sends a command to the compositor's mailbox."},
    {"--dock-overlay", All<Background, Take<&O::sDockLocation, &O::sDockOverlayKey>>,
     "LOCATION [KEY]", "Docks the dashboard, or one of its overlays, there."},
    {"--dumpapps", Set<&O::bDumpApps>, "", "Lists the registered applications."},
    {"--dumpsensors", Set<&O::bDumpSensors>, "",
     "The position and orientation of each device's sensors."},
    {"--dumpsensorstomaya", All<Set<&O::bDumpSensorsToMaya>, DeviceIfDigit>, "[DEVICE]",
     "The same as a Maya ASCII scene."},
    {"--exitafterone", Set<&O::bExitAfterOne>, "",
     "With --watchdog: exits after the first wake-up."},
    {"--farspiredebugstring", All<DeviceIfDigit, Take<&O::sTrackingDebugMessage>>,
     "[DEVICE] MESSAGE", "Sends a debug message to the tracking driver."},
    {"--fastposes", All<Set<&O::bFastPoses>, DeviceIfValue>, "[DEVICE]",
     "Measures the pose rate and counts jumps, until interrupted."},
    {"--gametheatersample", Set<&O::bGameTheaterSample>, "",
     "Round trip through the default handler of a content type."},
    {"--getanchor", All<Set<&O::bGetAnchor>, DeviceIfDigit>, "[DEVICE]",
     "Creates a spatial anchor at the device and prints its descriptor."},
    {"--handlewakeup", Set<&O::bExitAfterOne, &O::bHandleWakeup>, "",
     "With --watchdog: handles one wake-up, then exits."},
    {"--help", Set<&O::bHelp>, "", "Lists these options; docs/hubctl.md says more."},
    {"--info", Set<&O::bInfo>, "",
     "Every connected device with its properties, then every driver's displays."},
    {"--is-pid-present", UsbPresence, "VENDOR PRODUCT",
     "Whether a USB device with these ids is plugged in."},
    {"--mailboxcmd", All<Background, MailboxCommand>, "", "Retired.", false},
    {"--notify", All<Background, Take<&O::sNotificationText>>, "TEXT", "Shows a notification."},
    {"--overlay", Overlay, "", "Connects as an overlay application."},
    {"--overlays", Set<&O::bListOverlays>, "", "Lists the overlays."},
    {"--pad", PadCommand, "attach|press|release|axis|detach ...",
     "Plugs in, works and unplugs a simulated game pad, with driver_sdlpads.enable."},
    {"--pollcontrollers", Set<&O::bPollControllers>, "",
     "Prints controller input as it changes, until interrupted."},
    {"--pollhmdpresent", Set<&O::bPollHmdPresent>, "",
     "With --info: times the headset-presence call."},
    {"--pollinit", Set<&O::bPollInit>, "",
     "Connects and disconnects for two minutes, printing X for each success and . for each "
     "failure."},
    {"--pollposes", All<Set<&O::bPollPoses>, DeviceIfValue>, "[DEVICE]",
     "Prints the poses of every device, or of one, until interrupted."},
    {"--predictiontime", Take<&O::flPredictionSeconds>, "SECONDS",
     "How far ahead the poses that it prints are predicted."},
    {"--prelaunch", Take<&O::sPrelaunchKey>, "KEY", "Runs an application's prelaunch check."},
    {"--printexportlivetobuffer", Set<&O::bPrintExportLive>, "",
     "Prints the live play-area export."},
    {"--prop", All<Background, Property>, "DEVICE PROPERTY",
     "One property of one device, as text."},
    {"--recenter", All<Background, Set<&O::bRecenter, &O::bWaitForPose>>, "",
     "Recentres the seated play area on the headset."},
    {"--replay", All<DeviceIfDigit, Take<&O::sReplayFile>>, "[DEVICE] FILE",
     "Replays a tracking recording."},
    {"--resetroomheight",
     All<Background, Set<&O::bResetRoomHeight, &O::bWaitForPose>, Take<&O::flRoomHeight>>, "METRES",
     "Sets the floor that far below the headset."},
    {"--resetroomsetup",
     All<Background, Set<&O::bResetRoomSetup, &O::bWaitForPose>,
         Take<&O::flRoomHeight, &O::flRoomSizeX, &O::flRoomSizeZ>>,
     "[HEIGHT [SIZE_X [SIZE_Z]]]", "Resets the play area to a rectangle of that size, in metres."},
    {"--rewind", All<Set<&O::bRewind>, DeviceIfDigit>, "[DEVICE]", "Rewinds the replay."},
    {"--set-settings-bool", WriteSetting<ESettingKind::Bool>, "SECTION.KEY NUMBER",
     "Sets a setting; a number other than 0 is true."},
    {"--set-settings-float", WriteSetting<ESettingKind::Float>, "SECTION.KEY VALUE",
     "Sets a setting."},
    {"--set-settings-string", WriteSetting<ESettingKind::String>, "SECTION.KEY VALUE",
     "Sets a setting."},
    {"--set-vsync-to-photons-offset-ms", All<VsyncToPhotonsOffset, Set<&O::bDone>>, "[MS]",
     "Sets the compositor's vsync-to-photons offset, then exits."},
    {"--settings-bool", ReadSetting<ESettingKind::Bool>, "SECTION.KEY", "Prints a setting."},
    {"--settings-float", ReadSetting<ESettingKind::Float>, "SECTION.KEY", "Prints a setting."},
    {"--settings-int", ReadSetting<ESettingKind::Int>, "SECTION.KEY", "Prints a setting."},
    {"--settings-string", ReadSetting<ESettingKind::String>, "SECTION.KEY", "Prints a setting."},
    {"--showdashboard", All<Background, Take<&O::sDashboardOverlayKey>>, "KEY",
     "Shows the dashboard with that overlay."},
    {"--showevents", Set<&O::bShowEvents>, "",
     "Prints every event that the runtime posts, until it quits."},
    {"--showmodels", Set<&O::bShowModels>, "", "The render models that the runtime knows."},
    {"--spamhaptics", Set<&O::bSpamHaptics, &O::bWaitForPose>, "",
     "Pulses the controllers' haptics, until interrupted."},
    {"--speedprops", RunIfAlone<RunPropertySpeedTest>, "",
     "Alone on the line: the property speed test; 1 when a write or read failed or read back what "
     "was not written."},
    {"--startcapture", Capture<true>, "[PATH]",
     "Start and stop the streaming driver's packet capture."},
    {"--startfarspirerecording", Recording<true>, "DEVICE PATH",
     "Start and stop a tracking recording."},
    {"--stats", RunNow<PrintStatus>, "",
     "One JSON snapshot of the runtime and its scene application's frame statistics."},
    {"--statsLoop", RunNow<PrintStatusUntilQuit>, "",
     "One snapshot a second until the runtime quits."},
    {"--stopcapture", Capture<false>, "", "Start and stop the streaming driver's packet capture."},
    {"--stopfarspirerecording", Recording<false>, "DEVICE", "Start and stop a tracking recording."},
    {"--testdisabledashboard", All<Overlay, Set<&O::bTestDisableDashboard, &O::bWaitForDashboard>>,
     "", "Switches the dashboard off for ten seconds."},
    {"--testmessageoverlay", All<Overlay, Set<&O::bTestMessageOverlay, &O::bWaitForDashboard>>, "",
     "Shows the message dialog from several threads at once."},
    {"--testpipe", RunIfAlone<RunPipeSpeedTest>, "",
     "Alone on the line: the pipe speed test; 1 when a run could not connect or lost a message."},
    {"--toggle-overlay-flag", OverlayFlag, "KEY BIT", "Flips one flag of an overlay."},
    {"--toggle-theater-stereo", All<Background, Set<&O::bToggleTheaterStereo>>, "",
     "Switches the theatre screen between mono and stereo."},
    {"--universe", Universe, "seated|standing|raw",
     "The tracking origin of every pose that it prints."},
    {"--util", Utility, "", "Connects as a utility application."},
    {"--waitforpose", Set<&O::bWaitForPose>, "", "Waits for the headset's first pose."},
    {"--waitforquit", Set<&O::bWaitForQuit>, "", "Waits for the runtime's quit event."},
    {"--watchdog", Set<&O::bWatchdog>, "",
     "Runs as the watchdog: waits for the runtime's wake-up request and starts the start-up "
     "helper."},
};
static_assert(std::ranges::is_sorted(k_options, {}, &Option_t::svName), "help lists them so");

void PrintHelp() {
    constexpr size_t k_unColumns = 80;
    constexpr int k_nHelpColumn = 36;
    printf("Options are:\n");
    for (const Option_t& option : k_options) {
        if (!option.bListed)
            continue;
        int nColumn = printf("  %s %s", option.svName.data(), option.svArguments.data());
        // The help's words fill the lines from their column on.
        std::string_view svRest = option.svHelp;
        while (!svRest.empty()) {
            if (nColumn >= k_nHelpColumn) {
                printf("\n");
                nColumn = 0;
            }
            nColumn += printf("%*s", k_nHelpColumn - nColumn, "");
            size_t unLength = svRest.size();
            if (nColumn + unLength > k_unColumns) {
                const size_t unBreak = svRest.rfind(' ', k_unColumns - nColumn);
                unLength = unBreak == std::string_view::npos ? svRest.find(' ') : unBreak;
            }
            nColumn +=
                printf("%.*s", static_cast<int>(std::min(unLength, svRest.size())), svRest.data());
            svRest.remove_prefix(std::min(unLength + 1, svRest.size()));
        }
        printf("\n");
    }
}

} // namespace

Outcome ParseCommandLine(const std::vector<std::string>& arguments, Options_t& options) {
    Parser_t parser{options, arguments, arguments.size() == 1};
    while (parser.Has(1)) {
        const std::string& sName = parser.Take();
        const Option_t* pOption = std::ranges::find(k_options, sName, &Option_t::svName);
        if (pOption == std::end(k_options)) {
            printf("Unknown command '%s'\n", sName.c_str());
            return 1;
        }
        pOption->action(parser);
    }
    if (options.bHelp || arguments.empty()) {
        PrintHelp();
        return 0;
    }
    return options.bDone ? 0 : parser.outcome;
}
