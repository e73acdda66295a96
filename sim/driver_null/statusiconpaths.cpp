/*
 * Builds the icon paths of one kind of device by joining a fixed prefix, the kind and the ending
 * for each property.
 */
#include "driver_null/statusiconpaths.h"

namespace {

// The endings carry the extension because the searching icons are GIFs and the others PNGs.
constexpr std::pair<vr::ETrackedDeviceProperty, const char*> k_iconEndings[] = {
    {vr::Prop_NamedIconPathDeviceOff_String, "off.png"},
    {vr::Prop_NamedIconPathDeviceSearching_String, "searching.gif"},
    {vr::Prop_NamedIconPathDeviceSearchingAlert_String, "alert_searching.gif"},
    {vr::Prop_NamedIconPathDeviceReady_String, "ready.png"},
    {vr::Prop_NamedIconPathDeviceReadyAlert_String, "ready_alert.png"},
    {vr::Prop_NamedIconPathDeviceNotReady_String, "error.png"},
    {vr::Prop_NamedIconPathDeviceStandby_String, "standby.png"},
    {vr::Prop_NamedIconPathDeviceAlertLow_String, "ready_low.png"},
    {vr::Prop_NamedIconPathDeviceStandbyAlert_String, "alert.png"},
};

} // namespace

std::vector<std::pair<vr::ETrackedDeviceProperty, std::string>>
GetStatusIconPaths(std::string_view svKind) {
    std::vector<std::pair<vr::ETrackedDeviceProperty, std::string>> paths;
    // For "left_controller" the ready state gives "{null}/icons/null_left_controller_ready.png".
    // The kind is not checked.
    for (const auto& [eProperty, pchEnding] : k_iconEndings)
        paths.emplace_back(eProperty, "{null}/icons/null_" + std::string(svKind) + "_" + pchEnding);
    return paths;
}
