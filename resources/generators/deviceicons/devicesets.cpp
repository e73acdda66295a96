/*
 * Builds the list of icon files for a named set of devices, without drawing anything.
 * DeviceIconSet picks a set's function, which calls Device once per picture with a file name
 * prefix and a list of endings; AddBothHands does so for a left and right pair. Device has File
 * look up each ending in k_endings, the one table that ties an ending to its state, and joins
 * prefix and ending into the file name. A new ending therefore has to go into k_endings before a
 * list can use it. The lists and the table are constant, so the result depends on the set's name
 * alone.
 */
#include "devicesets.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace {

struct Ending_t {
    std::string_view svEnding;
    EIconState eState;
};

/// Every file name ending that a driver asks for, and the state it shows.
constexpr Ending_t k_endings[] = {
    {"off.png", EIconState::Off},
    {"searching.gif", EIconState::Searching},
    {"alert_searching.gif", EIconState::SearchingAlert},
    {"searching_alert.png", EIconState::SearchingAlert},
    {"ready.png", EIconState::Ready},
    {"ready_alert.png", EIconState::ReadyAlert},
    {"ready_info.png", EIconState::ReadyInfo},
    {"ready_low.png", EIconState::ReadyLow},
    {"low.png", EIconState::ReadyLow},
    {"alert.png", EIconState::StandbyAlert},
    {"info.png", EIconState::Info},
    {"error.png", EIconState::Error},
    {"standby.png", EIconState::Standby},
};

// Compares whole endings, so "alert_searching.gif" is not taken for "searching.gif" and the
// table's order does not matter. The extension alone decides whether the icon is animated:
// "searching_alert.png" has a searching state but is a still picture. An ending that is not in the
// table gives nullopt.
std::optional<IconFile_t> File(const std::string& sPrefix, std::string_view svEnding) {
    for (const Ending_t& ending : k_endings) {
        if (ending.svEnding == svEnding)
            return IconFile_t{sPrefix + std::string(svEnding), ending.eState,
                              svEnding.ends_with(".gif")};
    }
    return std::nullopt;
}

using Endings_t = std::span<const std::string_view>;

// Requires each ending to be in k_endings, as the result of File is dereferenced without a test.
// The files keep the order of the endings: "null_headset_" with "off.png" first gives
// "null_headset_off.png" first.
DeviceIcons_t Device(DeviceGlyph_t glyph, const std::string& sPrefix, Endings_t endings) {
    DeviceIcons_t device{glyph, {}};
    for (const std::string_view svEnding : endings)
        device.files.push_back(*File(sPrefix, svEnding));
    return device;
}

/// The streamed devices' own endings: an information badge where others show an alert.
constexpr std::string_view k_streamedEndings[] = {"off.png",   "searching.gif", "error.png",
                                                  "ready.png", "info.png",      "ready_low.png"};

/// The outside maker's endings, for every device kind.
constexpr std::string_view k_makerEndings[] = {
    "off.png",         "searching.gif", "alert_searching.gif", "ready.png",
    "ready_alert.png", "error.png",     "standby.png"};
// Differs from k_streamedEndings only in its last name: "low.png" and "ready_low.png" both stand
// for ReadyLow and so give the same badge.
constexpr std::string_view k_focusVisionEndings[] = {"off.png",   "searching.gif", "error.png",
                                                     "ready.png", "info.png",      "low.png"};
// Hands have no error and no low battery icon; their information badge belongs to the ready state.
constexpr std::string_view k_handEndings[] = {"off.png", "searching.gif", "ready.png",
                                              "ready_info.png"};
// Holds only what k_makerEndings lacks, since it is used with prefixes that already have those
// files.
constexpr std::string_view k_streamedTouchEndings[] = {"searching_alert.png", "alert.png",
                                                       "ready_low.png"};

// Adds the left hand first, as the mirrored picture, then the right. Both get the same style and
// endings, so the two hands differ only in mirroring and prefix.
void AddBothHands(std::vector<DeviceIcons_t>& devices, EGlyphKind eKind, EGlyphStyle eStyle,
                  const std::string& sLeftPrefix, const std::string& sRightPrefix,
                  Endings_t endings) {
    devices.push_back(Device({eKind, eStyle, true}, sLeftPrefix, endings));
    devices.push_back(Device({eKind, eStyle, false}, sRightPrefix, endings));
}

std::vector<DeviceIcons_t> StreamedSet() {
    using enum EGlyphStyle;
    std::vector<DeviceIcons_t> devices;
    devices.push_back(
        Device({EGlyphKind::Headset, SlantVisor, false}, "headset_pico4_", k_streamedEndings));
    devices.push_back(Device({EGlyphKind::Headset, LensVisor, false}, "headset_vivefocusvision_",
                             k_focusVisionEndings));
    const std::pair<EGlyphStyle, const char*> controllers[] = {
        {InnerRing, "pico4_"}, {Ringless, "pico4u_"}, {FaceRing, "vivefocusvision_"}};
    // The hand comes before the family in these names, unlike in MakerSet, where the family comes
    // first.
    for (const auto& [eStyle, pchFamily] : controllers)
        AddBothHands(devices, EGlyphKind::Controller, eStyle, std::string("left_") + pchFamily,
                     std::string("right_") + pchFamily, k_streamedEndings);
    AddBothHands(devices, EGlyphKind::Hand, Plain, "left_handtracking_", "right_handtracking_",
                 k_handEndings);
    return devices;
}

/// Named "<family>_<kind>_<state>" for each family of the maker's headsets, and the kinds
/// headset, left and right controller and tracking camera.
std::vector<DeviceIcons_t> MakerSet() {
    using enum EGlyphStyle;
    struct Family_t {
        const char* pchName;
        EGlyphStyle eHeadset, eController, eCamera;
    };
    constexpr Family_t k_families[] = {
        {"dk1", BoxVisor, OuterRing, ClipCamera},   {"dk2", DottedVisor, OuterRing, ClipCamera},
        {"cb", RoundVisor, OuterRing, StandCamera}, {"cv1", EarVisor, OuterRing, StandCamera},
        {"rifts", HaloVisor, TopRing, StandCamera},
    };
    std::vector<DeviceIcons_t> devices;
    // Each family yields four devices: a headset, two controllers and a camera. With seven endings
    // each, that makes 28 files per family and 140 for the five.
    for (const Family_t& family : k_families) {
        const std::string sFamily = std::string(family.pchName) + "_";
        devices.push_back(Device({EGlyphKind::Headset, family.eHeadset, false},
                                 sFamily + "headset_", k_makerEndings));
        AddBothHands(devices, EGlyphKind::Controller, family.eController,
                     sFamily + "left_controller_", sFamily + "right_controller_", k_makerEndings);
        devices.push_back(Device({EGlyphKind::Camera, family.eCamera, false}, sFamily + "camera_",
                                 k_makerEndings));
    }
    // This headset comes alone: it has no entry in k_families, and so gets no controllers or
    // camera of its own.
    devices.push_back(
        Device({EGlyphKind::Headset, CornerCameraVisor, false}, "quest_headset_", k_makerEndings));
    // The streamed headsets of this maker name a few more states of its controllers.
    AddBothHands(devices, EGlyphKind::Controller, TopRing, "rifts_left_controller_",
                 "rifts_right_controller_", k_streamedTouchEndings);
    return devices;
}

// Controllers only, drawn as the halves of a game pad, with the six streamed endings for each
// hand.
std::vector<DeviceIcons_t> VeyraSet() {
    std::vector<DeviceIcons_t> devices;
    AddBothHands(devices, EGlyphKind::Controller, EGlyphStyle::PadHalf, "left_veyra_controller_",
                 "right_veyra_controller_", k_streamedEndings);
    return devices;
}

/// The simulated headset and controllers: every state, the low battery and the standby alert.
constexpr std::string_view k_simulatedEndings[] = {
    "off.png",   "searching.gif", "alert_searching.gif", "ready.png", "ready_alert.png",
    "error.png", "standby.png",   "ready_low.png",       "alert.png"};

// Three devices with nine endings each, 27 files in all, drawn with styles that other sets use
// too.
std::vector<DeviceIcons_t> SimulatedSet() {
    std::vector<DeviceIcons_t> devices;
    devices.push_back(Device({EGlyphKind::Headset, EGlyphStyle::RoundVisor, false}, "null_headset_",
                             k_simulatedEndings));
    AddBothHands(devices, EGlyphKind::Controller, EGlyphStyle::InnerRing, "null_left_controller_",
                 "null_right_controller_", k_simulatedEndings);
    return devices;
}

} // namespace

// Matches the name exactly, including case; "null" gives the simulated devices. The caller has to
// treat an empty result as an unknown name, since every known set has at least one device.
std::vector<DeviceIcons_t> DeviceIconSet(const std::string& sSet) {
    if (sSet == "null")
        return SimulatedSet();
    if (sSet == "tethra")
        return StreamedSet();
    if (sSet == "halden")
        return MakerSet();
    if (sSet == "veyra_controller")
        return VeyraSet();
    return {};
}
