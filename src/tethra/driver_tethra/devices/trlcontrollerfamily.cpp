#include "tethra/driver_tethra/devices/trlcontrollerfamily.h"

#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <span>

const std::array<vr::ETrackedDeviceProperty, 9> k_eTRLControllerIconProperties = {
    vr::Prop_NamedIconPathDeviceOff_String,
    vr::Prop_NamedIconPathDeviceSearching_String,
    vr::Prop_NamedIconPathDeviceSearchingAlert_String,
    vr::Prop_NamedIconPathDeviceReady_String,
    vr::Prop_NamedIconPathDeviceReadyAlert_String,
    vr::Prop_NamedIconPathDeviceNotReady_String,
    vr::Prop_NamedIconPathDeviceStandby_String,
    vr::Prop_NamedIconPathDeviceStandbyAlert_String,
    vr::Prop_NamedIconPathDeviceAlertLow_String,
};

namespace {

using Endings_t = std::array<const char*, 9>;

constexpr Endings_t k_touchEndings = {"off.png",   "searching.gif",   "searching_alert.png",
                                      "ready.png", "ready_alert.png", "error.png",
                                      "off.png",   "alert.png",       "ready_low.png"};
constexpr Endings_t k_tethraEndings = {"off.png",   "searching.gif", "error.png",
                                       "ready.png", "info.png",      "error.png",
                                       "off.png",   "info.png",      "ready_low.png"};

std::array<std::string, 9> Icons(const std::string& sPrefix, const Endings_t& endings) {
    std::array<std::string, 9> icons;
    std::transform(endings.begin(), endings.end(), icons.begin(),
                   [&](const char* pchEnding) { return sPrefix + pchEnding; });
    return icons;
}

bool OneOf(std::string_view svValue, std::span<const std::string_view> candidates) {
    return std::find(candidates.begin(), candidates.end(), svValue) != candidates.end();
}

constexpr std::string_view k_touchLeft[] = {"Oculus Quest2 (Left Controller)",
                                            "Oculus Quest Pro (Left Controller)",
                                            "Oculus Quest3 (Left Controller)"};
constexpr std::string_view k_touchRight[] = {"Oculus Quest2 (Right Controller)",
                                             "Oculus Quest Pro (Right Controller)",
                                             "Oculus Quest3 (Right Controller)"};
constexpr std::string_view k_picoLeft[] = {"PICO Neo 3 (Left Controller)",
                                           "PICO 4 (Left Controller)"};
constexpr std::string_view k_picoRight[] = {"PICO Neo 3 (Right Controller)",
                                            "PICO 4 (Right Controller)"};
constexpr std::string_view k_viveLeft[] = {"Vive Focus 3 (Left Controller)"};
constexpr std::string_view k_viveRight[] = {"Vive Focus 3 (Right Controller)"};

std::string TouchRenderModel(std::string_view svModel, EClientHmdType eHeadset, bool bLeft) {
    std::string sModel = "oculus_quest2_controller";
    if (svModel.starts_with("Oculus Quest Pro"))
        sModel = "oculus_quest_pro_controller";
    else if (svModel.starts_with("Oculus Quest3") || eHeadset == ClientHmdType_Quest3)
        sModel = "oculus_quest_plus_controller";
    return sModel + (bLeft ? "_left" : "_right");
}

} // namespace

std::optional<TRLControllerFamily_t> TRLControllerFamilyFor(std::string_view svModel,
                                                            EClientHmdType eHeadset) {
    if (OneOf(svModel, k_touchLeft) || OneOf(svModel, k_touchRight)) {
        const bool bLeft = OneOf(svModel, k_touchLeft);
        return TRLControllerFamily_t{
            .sTrackingSystem = "oculus",
            .sRenderModel = TouchRenderModel(svModel, eHeadset, bLeft),
            .sInputProfile = "{halden}/input/touch_profile.json",
            .sControllerType = "oculus_touch",
            .icons = Icons(std::string("{halden}/icons/rifts_") + (bLeft ? "left" : "right") +
                               "_controller_",
                           k_touchEndings),
            .bLeft = bLeft,
        };
    }
    if (OneOf(svModel, k_picoLeft) || OneOf(svModel, k_picoRight)) {
        const bool bLeft = OneOf(svModel, k_picoLeft);
        const bool bUltra = eHeadset == ClientHmdType_Pico4Ultra;
        return TRLControllerFamily_t{
            .sTrackingSystem = "pico",
            .sRenderModel = std::string("{tethra}/rendermodels/") +
                            (bUltra ? "pico_4_ultra_controller_" : "pico_4_controller_") +
                            (bLeft ? "left" : "right"),
            .sInputProfile = "{tethra}/input/pico_controller_profile.json",
            .sControllerType = "pico_controller",
            .icons = Icons(std::string("{tethra}/icons/") + (bLeft ? "left_" : "right_") +
                               (bUltra ? "pico4u_" : "pico4_"),
                           k_tethraEndings),
            .bLeft = bLeft,
        };
    }
    if (OneOf(svModel, k_viveLeft) || OneOf(svModel, k_viveRight)) {
        const bool bLeft = OneOf(svModel, k_viveLeft);
        return TRLControllerFamily_t{
            .sTrackingSystem = "htc",
            .sRenderModel = std::string("{tethra}/rendermodels/vive_focus3_controller_") +
                            (bLeft ? "left" : "right"),
            .sInputProfile = "{tethra}/input/vive_focus3_controller_profile.json",
            .sControllerType = "vive_focus3_controller",
            .icons = Icons(std::string("{tethra}/icons/") + (bLeft ? "left_" : "right_") +
                               "vivefocusvision_",
                           k_tethraEndings),
            .bLeft = bLeft,
        };
    }
    return std::nullopt;
}

void TRLWriteLegacyControllerProperties(vr::IVRProperties& properties,
                                        vr::PropertyContainerHandle_t ulContainer) {
    const vr::CPropertyAccessor accessor(&properties);
    accessor.SetUint64Property(ulContainer, vr::Prop_SupportedButtons_Uint64, 0x700000087ull);
    accessor.SetInt32Property(ulContainer, vr::Prop_Axis0Type_Int32,
                              vr::k_eControllerAxis_Joystick);
    accessor.SetInt32Property(ulContainer, vr::Prop_Axis1Type_Int32, vr::k_eControllerAxis_Trigger);
    accessor.SetInt32Property(ulContainer, vr::Prop_Axis2Type_Int32, vr::k_eControllerAxis_Trigger);
    accessor.SetInt32Property(ulContainer, vr::Prop_Axis3Type_Int32, vr::k_eControllerAxis_None);
    accessor.SetInt32Property(ulContainer, vr::Prop_Axis4Type_Int32, vr::k_eControllerAxis_None);
}
