/*
 * Builds JSON messages and posts them to the mailboxes of the compositor and the dashboard.
 * Messages start in ParseQueryText, get extra fields where a command needs them, and leave through
 * Send. Most commands expect an open connection, but SendVsyncToPhotonsOffset is called while the
 * command line is still being parsed and so makes its own. TranslateRetiredMailboxCommand sends
 * nothing: it fills in options, and the matching command runs later.
 */
#include "hubctl/mailboxcommands.h"

#include "hubctl/connection.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr const char* k_pchCompositorMailbox = "scenemixer_mailbox";

// Turns "a?b=1&c=x=y&d" into type "a", b "1" and c "x=y". A piece without '=' is dropped, and only
// the first '=' splits. Values stay strings and are not unescaped. A repeated name keeps its last
// value, and a piece named "type" replaces the type.
Json::Value ParseQueryText(const std::string& sText) {
    const size_t unQuestionMark = sText.find('?');
    Json::Value message;
    // With no question mark the position is npos, and substr then yields the whole text.
    message["type"] = sText.substr(0, unQuestionMark);
    if (unQuestionMark == std::string::npos)
        return message;
    for (const std::string& sPiece : SplitString(sText.substr(unQuestionMark + 1), '&')) {
        if (const size_t unEquals = sPiece.find('='); unEquals != std::string::npos)
            message[sPiece.substr(0, unEquals)] = sPiece.substr(unEquals + 1);
    }
    return message;
}

// True means that the interface was obtained; it says nothing about delivery.
bool Send(const char* pchMailbox, const Json::Value& message) {
    auto* pCore = GetInterface<IAppCoreInternal>(IAppCoreInternal_Version, "client core");
    if (pCore)
        pCore->SendWebMessageJson(pchMailbox, message);
    return pCore != nullptr;
}

Outcome SendToDashboard(const Json::Value& message) {
    if (!Send("systemui_dashboard_private", message))
        return 1;
    printf("Sent command.\n");
    // Empty rather than 0, so that further commands on the same command line still run.
    return {};
}

} // namespace

Outcome SendCompositorCommand(const Options_t& options) {
    if (!Send(k_pchCompositorMailbox, ParseQueryText(options.sCompositorCommand)))
        return 1;
    printf("Sent compositor mailbox command: %s\n", options.sCompositorCommand.c_str());
    // A value, unlike the empty outcome of SendToDashboard, so the run ends here with exit code 0.
    return 0;
}

Outcome DockOverlay(const Options_t& options) {
    const std::string locations[] = {"dashboard", "lefthand", "righthand", "world", "theater"};
    // The lowercase form is both checked and sent, so "Theater" is accepted and goes out as
    // "theater".
    const std::string sLocation = StringToLower(options.sDockLocation);
    if (std::ranges::count(locations, sLocation) == 0) {
        fprintf(stderr, "Invalid dock location \"%s\". Possible values are: %s", sLocation.c_str(),
                JoinStrings(locations, ", ").c_str());
        return 1;
    }
    Json::Value message = ParseQueryText("hubctl_dock_overlay");
    message["dock_location"] = sLocation;
    // Without a key the field is absent from the message, not present and empty.
    if (!options.sDockOverlayKey.empty())
        message["overlay_key"] = options.sDockOverlayKey;
    return SendToDashboard(message);
}

Outcome ToggleTheaterStereo(const Options_t&) {
    return SendToDashboard(ParseQueryText("hubctl_toggle_theater_stereo"));
}

// Without a number the message carries only its type, with no value field.
void SendVsyncToPhotonsOffset(std::optional<double> flMilliseconds) {
    Json::Value message = ParseQueryText("set_vsync_to_photons_offset");
    // Milliseconds become seconds: 12.5 is sent as 0.0125.
    if (flMilliseconds)
        message["value"] = static_cast<float>(*flMilliseconds) * 0.001f;
    // The parser calls this before RunCommands gets to its Connect step, so the connection has to
    // be made here.
    if (EnsureRuntimeInitialized(VRApplication_Background))
        Send(k_pchCompositorMailbox, message);
}

bool TranslateRetiredMailboxCommand(const std::string& sMailbox, const std::string& sMessage,
                                    Options_t& options) {
    constexpr const char* k_pchWarning =
        "WARNING: This command is deprecated and will stop working in the future.\n";
    const Json::Value message = ParseQueryText(sMessage);
    // The type is read only for this one mailbox. A message to another one ends in the error
    // branch, whatever its type.
    const std::string sType =
        sMailbox == "systemui_dashboard" ? JsonGetString(message, "type") : "";
    if (sType == "dock_overlay_requested") {
        // Only stored here. DockOverlay checks the location when RunCommands reaches it.
        options.sDockLocation = JsonGetString(message, "dock_location");
        options.sDockOverlayKey = JsonGetString(message, "overlay_key");
        printf("%sUse hubctl --dock-overlay \"%s\" \"%s\"\n\n", k_pchWarning,
               options.sDockLocation.c_str(), options.sDockOverlayKey.c_str());
    } else if (sType == "toggle_theater_stereo") {
        options.bToggleTheaterStereo = true;
        printf("%sUse hubctl --toggle-theater-stereo\n\n", k_pchWarning);
    } else {
        fprintf(stderr, "ERROR: --mailboxcmd is no longer supported.\n"
                        "For docking overlays to theater mode etc, use --dock-overlay <location> "
                        "[overlay_key].\n"
                        "For toggling stereo theater mode to theater mode etc, use "
                        "--toggle-theater-stereo.\n");
        return false;
    }
    return true;
}
