/*
 * Answers mailbox messages and debug commands on behalf of the system layer. Two registration
 * methods tie names to handlers, and nothing here is reached by name until they have run. A
 * handler then either changes persistent settings, writes the shared stage description under its
 * lock, posts a global event, or calls the room, dashboard or tracked device renderer it was
 * given. Commands that cycle or toggle work out the next value from the current one, so sending
 * the same command twice gives two steps.
 */
#include "scenemixer/systemlayer/systemlayercommands.h"

#include "scenemixer/context/screenshots.h"
#include "scenemixer/systemlayer/dashboard.h"
#include "scenemixer/systemlayer/room.h"
#include "scenemixer/systemlayer/trackeddevicerenderer.h"
#include "tandril/chaperone.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstdlib>

using namespace vr;
using vr_internal::VRSettings;

namespace {

constexpr const char* k_pchBoundsSection = "collisionBounds";
// Styles run from 0 to 4, and the last is also the one that switches the ground perimeter on.
constexpr int32_t k_nBoundsStyleCount = 5;
constexpr int32_t k_nDebugMipsModeCount = 4;

/// The stage's numbers come as text.
float ReadNumberText(const Json::Value& message, const char* pchKey) {
    // Text that does not begin with a number gives 0, not an error.
    return static_cast<float>(std::atof(JsonGetString(message, pchKey).c_str()));
}

/// Only a JSON string matches: a JSON true is no "true".
bool IsText(const Json::Value& message, const char* pchKey, std::string_view svText) {
    const Json::Value& value = JsonMember(message, pchKey);
    return value.isString() && value.asString() == svText;
}

/// A switch of a debug command: a boolean, or the text "true"; anything else the default.
bool ReadLenientSwitch(const Json::Value& message, const char* pchKey, bool bDefault) {
    const Json::Value& value = JsonMember(message, pchKey);
    if (value.isBool())
        return value.asBool();
    // Any string settles the switch: "true" gives true, while "false", "1" or "True" give false.
    // The default is left for a value that is neither boolean nor string.
    return value.isString() ? IsText(message, pchKey, "true") : bDefault;
}

void ResetZeroPoses(std::initializer_list<ETrackingUniverseOrigin> origins) {
    for (const ETrackingUniverseOrigin eOrigin : origins)
        vr_internal::VRChaperone()->ResetZeroPoseForOrigin(eOrigin);
}

} // namespace

void CSystemLayerCommands::RegisterMessages() {
    // The bound handlers keep a plain pointer to this object, so it must outlive every call the
    // mailbox makes to them.
    m_mailbox.RegisterHandler(
        "set_dashboard_visibility",
        std::bind_front(&CSystemLayerCommands::OnSetDashboardVisibility, this));
    m_mailbox.RegisterHandler("set_stage",
                              std::bind_front(&CSystemLayerCommands::OnSetStage, this));
}

void CSystemLayerCommands::RegisterDebugCommands() {
    using Command = std::pair<const char*, CVRMailbox::Handler>;
    const Command commands[] = {
        {"seated_position_reset",
         [](const Json::Value&) { ResetZeroPoses({TrackingUniverseSeated}); }},
        {"seated_and_standing_position_reset",
         [](const Json::Value&) {
             ResetZeroPoses({TrackingUniverseSeated, TrackingUniverseStanding});
         }},
        {"collision_bounds_style_cycle",
         [this](const Json::Value&) { CycleCollisionBoundsStyle(); }},
        {"collision_bounds_ground_perimeter_toggle",
         [this](const Json::Value&) {
             ToggleCollisionBoundsSwitch("CollisionBoundsGroundPerimeterOn");
         }},
        {"collision_bounds_play_space_toggle",
         [this](const Json::Value&) { ToggleCollisionBoundsSwitch("CollisionBoundsPlaySpaceOn"); }},
        {"collision_bounds_center_marker_toggle",
         [this](const Json::Value&) {
             ToggleCollisionBoundsSwitch("CollisionBoundsCenterMarkerOn");
         }},
        {"grid_mode_cycle", [this](const Json::Value&) { m_room.CycleGridMode(); }},
        {"application_render_model_visibility_toggle",
         [this](const Json::Value&) { ToggleApplicationRenderModels(); }},
        {"tracking_debug_mode_cycle",
         [this](const Json::Value&) { m_trackedDevices.CycleDebugMode(); }},
        {"debug_mips",
         [this](const Json::Value&) {
             // Steps through 0, 1, 2, 3 and back to 0, since (3 + 1) % 4 is 0.
             const int32_t nMode = (m_nDebugMipsMode + 1) % k_nDebugMipsModeCount;
             m_nDebugMipsMode = nMode;
             LogInfo("debug_mips: mode=%d\n", nMode);
         }},
        {"toggle_perf_graph",
         [](const Json::Value& message) {
             // The opposite of the stored value serves as the default, so a message without
             // "enabled" toggles, while one with it sets that state whatever it was before.
             const bool bShown = VRSettings()->GetBool("perfcheck", "perfGraphInHMD");
             VRSettings()->SetBool("perfcheck", "perfGraphInHMD",
                                   ReadLenientSwitch(message, "enabled", !bShown));
         }},
        {"toggle_supersample_filtering",
         [](const Json::Value& message) {
             const bool bAllowed = VRSettings()->GetBool("lumetra", "allowSupersampleFiltering");
             VRSettings()->SetBool("lumetra", "allowSupersampleFiltering",
                                   ReadLenientSwitch(message, "enabled", !bAllowed));
         }},
        {"dump_systemlayer_textures",
         [this](const Json::Value&) {
             // Only leaves a request; no texture is written in this handler, and the folder is
             // opened without waiting for one.
             m_bDumpTexturesRequested = true;
             OpenScreenshotsFolder();
         }},
    };
    for (const auto& [pchName, handler] : commands)
        m_debugCommands.RegisterDebugCommand(pchName, handler);
}

void CSystemLayerCommands::OnSetStage(const Json::Value& message) {
    StageOverride_t stage;
    stage.flInnerRadius = ReadNumberText(message, "inner_radius");
    stage.flOuterRadius = ReadNumberText(message, "outer_radius");
    stage.flFresnel = ReadNumberText(message, "fresnel");
    // A colour that cannot be parsed becomes opaque black.
    stage.secondaryColor =
        ParseHtmlColor(JsonGetString(message, "html_color")).value_or(HmdColor_t{0, 0, 0, 1});
    // These three switches need the exact text, so "greyscale": true as a JSON boolean leaves
    // greyscale off.
    stage.bBackfaceCulling = IsText(message, "culling", "backface");
    stage.bGreyscale = IsText(message, "greyscale", "true");
    stage.bWireframe = IsText(message, "wireframe", "true");
    // A path that fills the field is cut short, so that it stays terminated.
    SafeStrCopy(stage.rchPath, JsonGetString(message, "path"));

    // Taken only once the message is fully parsed, so other users of the state wait just for the
    // copy.
    const auto pState = m_sharedState.Lock();
    // The message carries no primary colour, and the assignment below replaces the whole stage, so
    // the present one is carried over first.
    stage.primaryColor = pState->stage.primaryColor;
    pState->stage = stage;
}

void CSystemLayerCommands::OnSetDashboardVisibility(const Json::Value& message) {
    LogInfo("OnMbox_SetDashboardVisibility %s\n", message.toStyledString().c_str());
    const TrackedDeviceIndex_t unDevice =
        JsonGetUint32(message, "tracked_device_index", k_unTrackedDeviceIndexInvalid);
    // A message that leaves out "visible" asks for the dashboard to be shown.
    const bool bVisible = JsonGetBool(message, "visible", true);
    // Comes before the early return, so the dashboard hears of each report, even one that changes
    // nothing and posts no event.
    m_dashboard.OnVisibilityReported(bVisible);
    if (bVisible == IsDashboardVisible())
        return;
    // Whoever hears the announcement reads the new state.
    SetDashboardVisible(bVisible);
    if (bVisible)
        PostGlobalEvent(VREvent_DashboardActivated, {}, 0, unDevice);
    else
        PostGlobalEvent(VREvent_DashboardDeactivated);
}

void CSystemLayerCommands::CycleCollisionBoundsStyle() {
    // Clamping keeps a stored value outside the range from upsetting the cycle: 9 counts as 4 and
    // moves on to 0, and -3 counts as 0 and moves on to 1.
    const int32_t nOld =
        std::clamp(VRSettings()->GetInt32(k_pchBoundsSection, "CollisionBoundsStyle"), 0,
                   k_nBoundsStyleCount - 1);
    const int32_t nStyle = (nOld + 1) % k_nBoundsStyleCount;
    VRSettings()->SetInt32(k_pchBoundsSection, "CollisionBoundsStyle", nStyle);
    // Written on every step, so cycling overrides what the separate perimeter toggle had set: on
    // for style 4, off for 0 to 3.
    VRSettings()->SetBool(k_pchBoundsSection, "CollisionBoundsGroundPerimeterOn",
                          nStyle == k_nBoundsStyleCount - 1);
    // Follows both writes, so that settings read in response are already the new ones.
    m_room.NoteSettingsChanged();
}

void CSystemLayerCommands::ToggleCollisionBoundsSwitch(const char* pchKey) {
    VRSettings()->SetBool(k_pchBoundsSection, pchKey,
                          !VRSettings()->GetBool(k_pchBoundsSection, pchKey));
    m_room.NoteSettingsChanged();
}

void CSystemLayerCommands::ToggleApplicationRenderModels() {
    // The event is picked from the old flag, which flips afterwards: while it is false, the
    // command posts the hide event and then sets it to true.
    PostGlobalEvent(m_bApplicationRenderModelsHidden ? VREvent_ShowRenderModels
                                                     : VREvent_HideRenderModels);
    m_bApplicationRenderModelsHidden = !m_bApplicationRenderModelsHidden;
}
