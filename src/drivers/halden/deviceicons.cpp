#include "drivers/halden/deviceicons.h"

#include "drivers/haldenshared/iconpaths.h"

#include "outside/libovr.h"

namespace {

constexpr std::string_view k_svIconRoot = "{halden}";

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
    return FormatIconPath(k_svIconRoot, IconFamily(nHmdType, svKind), svKind, eProperty, peError);
}

void SetIconProperties(vr::IVRProperties* pProperties, vr::PropertyContainerHandle_t ulContainer,
                       int32_t nHmdType, std::string_view svKind) {
    SetFormattedIconProperties(pProperties, ulContainer, k_svIconRoot, IconFamily(nHmdType, svKind),
                               svKind);
}
