/*
 * Turns the command line into Options_t, driven by a sorted table that maps each option name to an
 * action. ParseCommandLine takes a name, finds its row and calls the action, which may consume
 * following arguments through the shared Parser_t. Most actions only record what RunCommands is to
 * do later, but a few do their work at once and then mark the run as done. Small templates make
 * the actions, so a typical row needs no function of its own.
 */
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
    // A view into the caller's vector that shrinks from the front. The strings stay where they
    // are, so a reference from Take remains valid after further takes.
    std::span<const std::string> rest;
    bool bSoleArgument;
    // Stays empty unless an action sets an exit code. Parsing goes on after that, and a later
    // action may overwrite it.
    Outcome outcome;

    bool Has(size_t unCount) const { return rest.size() >= unCount; }
    // Looks at the first character only, so "3abc" counts. An empty argument yields the
    // terminating zero, which is no digit. The cast is needed because isdigit is undefined for
    // negative char values.
    bool NextIsDigit() const { return Has(1) && isdigit(static_cast<unsigned char>(rest[0][0])); }
    // A leading '-' marks the next option, so "-1" is not a value here, while an empty argument
    // is.
    bool NextIsValue() const { return Has(1) && !rest[0].starts_with('-'); }

    // Needs Has(1). The exchange stores the shortened view and returns the old one, whose first
    // element is the result.
    const std::string& Take() { return std::exchange(rest, rest.subspan(1))[0]; }
    void TakeDevice() { options.unDevice = StringToInt32(Take()); }

    // Takes the next argument whatever it looks like, even with a leading '-'. If there is none,
    // the field keeps its default.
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

// The flags are template arguments, so each use is a plain function that fits Action.
template <bool Options_t::*... flags>
void Set(Parser_t& parser) {
    ((parser.options.*flags = true), ...);
}

// Fills the members in the order listed until the arguments run out: "--resetroomsetup 1.8 3" sets
// the height and the X size and leaves the Z size alone. The type of each member picks the
// overload.
template <auto... members>
void Take(Parser_t& parser) {
    (parser.TakeOptional(parser.options.*members), ...);
}

template <EVRApplicationType eType>
void ConnectAs(Parser_t& parser) {
    // The last option that sets a type wins. It takes effect only later, in the Connect step.
    parser.options.eApplicationType = eType;
}

constexpr Action Background = ConnectAs<VRApplication_Background>;
constexpr Action Overlay = ConnectAs<VRApplication_Overlay>;
constexpr Action Utility = ConnectAs<VRApplication_Utility>;

// For an optional device in front of other text: "--replay 2 run" sets device 2 and leaves "run"
// for the file, while "--replay run" leaves the device as it was.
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
    // The word is consumed even if it matches no universe, and the origin then stays unchanged.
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
    // Each use appends, so the option can be repeated to read several settings.
    if (parser.Has(1))
        parser.options.settingReads.push_back({eKind, parser.Take()});
}

template <ESettingKind eKind>
void WriteSetting(Parser_t& parser) {
    Background(parser);
    // Braces evaluate from left to right, so the first argument lands before the second.
    // Parentheses would not promise that order.
    if (parser.Has(2))
        parser.options.settingWrites.push_back({eKind, parser.Take(), parser.Take()});
}

template <bool bToHeadset, bool bWait>
void DebugRequest(Parser_t& parser) {
    Background(parser);
    // To the headset only the text is needed; otherwise a device number must precede it.
    if (!parser.Has(bToHeadset ? 1 : 2))
        return;
    parser.options.unDevice =
        bToHeadset ? k_unTrackedDeviceIndex_Hmd : StringToInt32(parser.Take());
    // Swallows the rest of the line, so "--cmd 1 foo --info" sends "foo --info" to device 1 and no
    // later option is seen.
    parser.options.sDebugRequest = JoinStrings(std::exchange(parser.rest, {}), " ");
    parser.options.bWaitForReply = bWait;
}

template <bool bStart>
void Capture(Parser_t& parser) {
    parser.options.unDevice = k_unTrackedDeviceIndex_Hmd;
    // The name after a start is optional; nullopt stands for its absence.
    parser.options.sDebugRequest = !bStart         ? MakeStopCaptureRequest()
                                   : parser.Has(1) ? MakeStartCaptureRequest(parser.Take())
                                                   : MakeStartCaptureRequest(std::nullopt);
}

template <bool bStart>
void Recording(Parser_t& parser) {
    // Starting needs a device and one more argument, stopping only a device. The check precedes
    // any take, so a mismatch consumes nothing.
    if (!parser.Has(bStart ? 2 : 1) || !parser.NextIsDigit())
        return;
    parser.TakeDevice();
    parser.options.sDebugRequest =
        bStart ? MakeStartRecordingRequest(parser.Take()) : MakeStopRecordingRequest();
}

void Property(Parser_t& parser) {
    // With too few arguments nothing is taken, and the leftover is read as an option name: "--prop
    // 0" ends with "Unknown command '0'".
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
        // Taken in its own statement because the evaluation order of function arguments is not
        // fixed.
        const std::string& sMailbox = parser.Take();
        if (!TranslateRetiredMailboxCommand(sMailbox, parser.Take(), parser.options))
            parser.outcome = 1;
    }
}

void PadCommand(Parser_t& parser) {
    Background(parser);
    parser.options.bPad = true;
    // Everything left belongs to the pad command, so this option has to come last.
    parser.options.padCommand.assign(parser.rest.begin(), parser.rest.end());
    parser.rest = {};
}

// Sends during parsing; the table row then sets bDone so that RunCommands is skipped.
void VsyncToPhotonsOffset(Parser_t& parser) {
    SendVsyncToPhotonsOffset(parser.Has(1) ? std::optional(StringToDouble(parser.Take()))
                                           : std::nullopt);
}

void UsbPresence(Parser_t& parser) {
    if (!parser.Has(2))
        return;
    // The vendor comes first. Both casts keep only the low 16 bits.
    const auto usVendor = static_cast<uint16_t>(StringToUint64(parser.Take()));
    PrintUsbPresence(usVendor, static_cast<uint16_t>(StringToUint64(parser.Take())));
    parser.options.bDone = true;
}

// Runs in the middle of parsing, so options further along the line have not been read yet.
template <void (*pCommand)()>
void RunNow(Parser_t& parser) {
    pCommand();
    parser.options.bDone = true;
}

template <bool (*pTest)()>
void RunIfAlone(Parser_t& parser) {
    // Beside other arguments the option has no effect. Alone, it always leaves a value, so the run
    // ends after the test.
    if (parser.bSoleArgument)
        parser.outcome = pTest() ? 0 : 1;
}

struct Option_t {
    // PrintHelp prints this through data() with %s, so it must view a null-terminated string such
    // as a literal.
    std::string_view svName;
    Action action;
    bool bListed = true;
};

using O = Options_t;

// Within All the order matters: each action sees only the arguments that those before it left.
constexpr Option_t k_options[] = {
    {"--anchortopose", Take<&O::sAnchorDescriptor>},
    {"--appmanifest", All<Utility, Take<&O::sManifestPath>>},
    {"--background", Background},
    {"--chaperonesetuptest", Set<&O::bChaperoneSetupTest>},
    {"--cmd", DebugRequest<false, true>},
    {"--cmdasync", DebugRequest<false, false>},
    {"--cmdhmd", DebugRequest<true, true>},
    {"--compositorcmd", All<Background, Take<&O::sCompositorCommand>>},
    {"--dock-overlay", All<Background, Take<&O::sDockLocation, &O::sDockOverlayKey>>},
    {"--dumpapps", Set<&O::bDumpApps>},
    {"--dumpsensors", Set<&O::bDumpSensors>},
    {"--dumpsensorstomaya", All<Set<&O::bDumpSensorsToMaya>, DeviceIfDigit>},
    {"--exitafterone", Set<&O::bExitAfterOne>},
    {"--farspiredebugstring", All<DeviceIfDigit, Take<&O::sTrackingDebugMessage>>},
    {"--fastposes", All<Set<&O::bFastPoses>, DeviceIfValue>},
    {"--gametheatersample", Set<&O::bGameTheaterSample>},
    {"--getanchor", All<Set<&O::bGetAnchor>, DeviceIfDigit>},
    {"--handlewakeup", Set<&O::bExitAfterOne, &O::bHandleWakeup>},
    {"--help", Set<&O::bHelp>},
    {"--info", Set<&O::bInfo>},
    {"--is-pid-present", UsbPresence},
    {"--mailboxcmd", All<Background, MailboxCommand>, false},
    {"--notify", All<Background, Take<&O::sNotificationText>>},
    {"--overlay", Overlay},
    {"--overlays", Set<&O::bListOverlays>},
    {"--pad", PadCommand},
    {"--pollcontrollers", Set<&O::bPollControllers>},
    {"--pollhmdpresent", Set<&O::bPollHmdPresent>},
    {"--pollinit", Set<&O::bPollInit>},
    {"--pollposes", All<Set<&O::bPollPoses>, DeviceIfValue>},
    {"--predictiontime", Take<&O::flPredictionSeconds>},
    {"--prelaunch", Take<&O::sPrelaunchKey>},
    {"--printexportlivetobuffer", Set<&O::bPrintExportLive>},
    {"--prop", All<Background, Property>},
    {"--recenter", All<Background, Set<&O::bRecenter, &O::bWaitForPose>>},
    {"--replay", All<DeviceIfDigit, Take<&O::sReplayFile>>},
    {"--resetroomheight",
     All<Background, Set<&O::bResetRoomHeight, &O::bWaitForPose>, Take<&O::flRoomHeight>>},
    {"--resetroomsetup", All<Background, Set<&O::bResetRoomSetup, &O::bWaitForPose>,
                             Take<&O::flRoomHeight, &O::flRoomSizeX, &O::flRoomSizeZ>>},
    {"--rewind", All<Set<&O::bRewind>, DeviceIfDigit>},
    {"--set-settings-bool", WriteSetting<ESettingKind::Bool>},
    {"--set-settings-float", WriteSetting<ESettingKind::Float>},
    {"--set-settings-string", WriteSetting<ESettingKind::String>},
    {"--set-vsync-to-photons-offset-ms", All<VsyncToPhotonsOffset, Set<&O::bDone>>},
    {"--settings-bool", ReadSetting<ESettingKind::Bool>},
    {"--settings-float", ReadSetting<ESettingKind::Float>},
    {"--settings-int", ReadSetting<ESettingKind::Int>},
    {"--settings-string", ReadSetting<ESettingKind::String>},
    {"--showdashboard", All<Background, Take<&O::sDashboardOverlayKey>>},
    {"--showevents", Set<&O::bShowEvents>},
    {"--showmodels", Set<&O::bShowModels>},
    {"--spamhaptics", Set<&O::bSpamHaptics, &O::bWaitForPose>},
    {"--speedprops", RunIfAlone<RunPropertySpeedTest>},
    {"--startcapture", Capture<true>},
    {"--startfarspirerecording", Recording<true>},
    {"--stats", RunNow<PrintStatus>},
    {"--statsLoop", RunNow<PrintStatusUntilQuit>},
    {"--stopcapture", Capture<false>},
    {"--stopfarspirerecording", Recording<false>},
    {"--testdisabledashboard", All<Overlay, Set<&O::bTestDisableDashboard, &O::bWaitForDashboard>>},
    {"--testmessageoverlay", All<Overlay, Set<&O::bTestMessageOverlay, &O::bWaitForDashboard>>},
    {"--testpipe", RunIfAlone<RunPipeSpeedTest>},
    {"--toggle-overlay-flag", OverlayFlag},
    {"--toggle-theater-stereo", All<Background, Set<&O::bToggleTheaterStereo>>},
    {"--universe", Universe},
    {"--util", Utility},
    {"--waitforpose", Set<&O::bWaitForPose>},
    {"--waitforquit", Set<&O::bWaitForQuit>},
    {"--watchdog", Set<&O::bWatchdog>},
};
// Names compare by character code, so '-' precedes letters and "--set-vsync-to-photons-offset-ms"
// precedes "--settings-bool". A misplaced row stops the build. The lookup is linear and does not
// depend on the order.
static_assert(std::ranges::is_sorted(k_options, {}, &Option_t::svName), "help lists them so");

void PrintHelp() {
    constexpr size_t k_unColumns = 80;
    // printf returns the number of characters written, so counting starts at column 13.
    size_t unColumn = printf("Options are: ");
    for (const Option_t& option : k_options) {
        if (!option.bListed)
            continue;
        // The extra 1 is the trailing space. Breaking at 80 or more keeps each line to 79
        // characters.
        if (unColumn + option.svName.size() + 1 >= k_unColumns) {
            printf("\n");
            unColumn = 0;
        }
        unColumn += printf("%s ", option.svName.data());
    }
    printf("\n");
}

} // namespace

// An empty result means that RunCommands should go on; a value is the exit code.
Outcome ParseCommandLine(const std::vector<std::string>& arguments, Options_t& options) {
    Parser_t parser{options, arguments, arguments.size() == 1};
    while (parser.Has(1)) {
        const std::string& sName = parser.Take();
        const Option_t* pOption = std::ranges::find(k_options, sName, &Option_t::svName);
        // Stops at once, but actions that ran immediately for earlier options have already had
        // their effect.
        if (pOption == std::end(k_options)) {
            printf("Unknown command '%s'\n", sName.c_str());
            return 1;
        }
        pOption->action(parser);
    }
    // Help wins over an exit code set by an action, and an empty command line counts as asking for
    // it.
    if (options.bHelp || arguments.empty()) {
        PrintHelp();
        return 0;
    }
    // A finished command gives 0 even if another action has set the outcome.
    return options.bDone ? 0 : parser.outcome;
}
