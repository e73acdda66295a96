/*
 * Builds the paths of status icons from a root, a family and a kind, and writes them to a device's
 * property container. One table ties each property to its file ending: the plural setter walks it,
 * the single setter formats and stores one entry, and FormatIconPath looks the ending up. The
 * error code, not an empty path, decides whether a property is written.
 */
#include "drivers/haldenshared/iconpaths.h"

#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

/// Each icon's state, as its file name ends; null: the property has no icon.
constexpr std::array<std::pair<vr::ETrackedDeviceProperty, const char*>, 8> k_rgIconEndings = {{
    {vr::Prop_NamedIconPathDeviceOff_String, "off.png"},
    {vr::Prop_NamedIconPathDeviceSearching_String, "searching.gif"},
    {vr::Prop_NamedIconPathDeviceSearchingAlert_String, "alert_searching.gif"},
    {vr::Prop_NamedIconPathDeviceReady_String, "ready.png"},
    {vr::Prop_NamedIconPathDeviceReadyAlert_String, "ready_alert.png"},
    {vr::Prop_NamedIconPathDeviceNotReady_String, "error.png"},
    {vr::Prop_NamedIconPathDeviceStandby_String, "standby.png"},
    {vr::Prop_NamedIconPathDeviceAlertLow_String, nullptr},
}};

// Counted in characters without a terminator; a path of 210 characters keeps its first 199.
constexpr size_t k_unMaxPathLength = 199;

} // namespace

std::string FormatIconPath(std::string_view svRoot, std::string_view svFamily,
                           std::string_view svKind, vr::ETrackedDeviceProperty eProperty,
                           vr::ETrackedPropertyError* peError) {
    // The projection compares the property alone, the first of each pair.
    const auto found = std::ranges::find(
        k_rgIconEndings, eProperty, &std::pair<vr::ETrackedDeviceProperty, const char*>::first);
    const bool bKnown = found != k_rgIconEndings.end();
    // A property listed without an ending still reports success, so a caller can tell "no icon"
    // from "not an icon property". The caller may pass null when it does not need to know.
    if (peError)
        *peError = bKnown ? vr::TrackedProp_Success : vr::TrackedProp_ValueNotProvidedByDevice;
    if (!bKnown || !found->second)
        return {};
    // Root "{x}", family "a", kind "b" and the Ready property give "{x}/icons/a_b_ready.png".
    std::string sPath = std::string(svRoot) + "/icons/" + std::string(svFamily) + "_" +
                        std::string(svKind) + "_" + found->second;
    if (sPath.size() > k_unMaxPathLength)
        sPath.resize(k_unMaxPathLength);
    return sPath;
}

void SetFormattedIconProperty(vr::IVRProperties* pProperties,
                              vr::PropertyContainerHandle_t ulContainer, std::string_view svRoot,
                              std::string_view svFamily, std::string_view svKind,
                              vr::ETrackedDeviceProperty eProperty) {
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const std::string sPath = FormatIconPath(svRoot, svFamily, svKind, eProperty, &eError);
    // Prop_NamedIconPathDeviceAlertLow_String passes this test with an empty path, so it goes to
    // SetStringProperty as an empty string.
    if (eError == vr::TrackedProp_Success)
        vr::CPropertyAccessor(pProperties).SetStringProperty(ulContainer, eProperty, sPath);
}

void SetFormattedIconProperties(vr::IVRProperties* pProperties,
                                vr::PropertyContainerHandle_t ulContainer, std::string_view svRoot,
                                std::string_view svFamily, std::string_view svKind) {
    for (const auto& [eProperty, pchEnding] : k_rgIconEndings)
        SetFormattedIconProperty(pProperties, ulContainer, svRoot, svFamily, svKind, eProperty);
}
