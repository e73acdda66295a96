#include "drivers/halden/deviceicons.h"

#include "outside/libovr.h"

#include "tandril/propertyaccessor.h"

#include <array>
#include <cstdio>
#include <utility>

namespace {

constexpr size_t k_unMaxPathLength = 199;

constexpr std::array<std::pair<vr::ETrackedDeviceProperty, const char*>, 8> k_rgIconTemplates = {{
    {vr::Prop_NamedIconPathDeviceOff_String, "{halden}/icons/%s_%s_off.png"},
    {vr::Prop_NamedIconPathDeviceSearching_String, "{halden}/icons/%s_%s_searching.gif"},
    {vr::Prop_NamedIconPathDeviceSearchingAlert_String, "{halden}/icons/%s_%s_alert_searching.gif"},
    {vr::Prop_NamedIconPathDeviceReady_String, "{halden}/icons/%s_%s_ready.png"},
    {vr::Prop_NamedIconPathDeviceReadyAlert_String, "{halden}/icons/%s_%s_ready_alert.png"},
    {vr::Prop_NamedIconPathDeviceNotReady_String, "{halden}/icons/%s_%s_error.png"},
    {vr::Prop_NamedIconPathDeviceStandby_String, "{halden}/icons/%s_%s_standby.png"},
    {vr::Prop_NamedIconPathDeviceAlertLow_String, ""},
}};

/// The Quest family's controllers look like the Rift S's; its headset has icons of its own.
const char* IconFamily(int32_t nHmdType, std::string_view svKind) {
    switch (nHmdType) {
    case OvrHmd_DK1:
        return "dk1";
    case OvrHmd_DK2:
        return "dk2";
    case OvrHmd_CB:
        return "cb";
    case OvrHmd_CV1:
        return "cv1";
    case OvrHmd_RiftS:
        return "rifts";
    case OvrHmd_Quest:
    case OvrHmd_Quest2:
    case OvrHmd_QuestPro:
    case OvrHmd_Quest3:
    case OvrHmd_Quest3Family:
        return svKind == "headset" ? "quest" : "rifts";
    default:
        return "cv1";
    }
}

} // namespace

std::string BuildIconPath(int32_t nHmdType, std::string_view svKind,
                          vr::ETrackedDeviceProperty eProperty,
                          vr::ETrackedPropertyError* peError) {
    const char* pchTemplate = nullptr;
    for (const auto& [eIconProperty, pchIconTemplate] : k_rgIconTemplates) {
        if (eIconProperty == eProperty)
            pchTemplate = pchIconTemplate;
    }
    if (peError)
        *peError = pchTemplate ? vr::TrackedProp_Success : vr::TrackedProp_ValueNotProvidedByDevice;
    if (!pchTemplate || !*pchTemplate)
        return {};
    const std::string sKind(svKind);
    char rchPath[k_unMaxPathLength + 1];
    std::snprintf(rchPath, sizeof(rchPath), pchTemplate, IconFamily(nHmdType, svKind),
                  sKind.c_str());
    return rchPath;
}

void SetIconProperty(vr::IVRProperties* pProperties, vr::PropertyContainerHandle_t ulContainer,
                     int32_t nHmdType, vr::ETrackedDeviceProperty eProperty,
                     std::string_view svKind) {
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const std::string sPath = BuildIconPath(nHmdType, svKind, eProperty, &eError);
    if (eError == vr::TrackedProp_Success)
        vr::CPropertyAccessor(pProperties).SetStringProperty(ulContainer, eProperty, sPath);
}

void SetIconProperties(vr::IVRProperties* pProperties, vr::PropertyContainerHandle_t ulContainer,
                       int32_t nHmdType, std::string_view svKind) {
    for (const auto& [eProperty, pchTemplate] : k_rgIconTemplates)
        SetIconProperty(pProperties, ulContainer, nHmdType, eProperty, svKind);
}
