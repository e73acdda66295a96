/*
 * Maps the older runtime's headset type to an icon family and sets the device's icon properties
 * from it.
 */
#include "drivers/halden_legacy/legacydeviceicons.h"

#include "drivers/haldenshared/iconpaths.h"

#include "outside/libovrlegacy.h"

namespace {

constexpr int32_t k_nDk1 = 3, k_nDk2 = 6;

// Type 3 gives dk1 and 6 gives dk2; any other number falls back to cv1.
std::string_view LegacyIconFamily(int32_t nHmdType) {
    switch (nHmdType) {
    case k_nDk1:
        return "dk1";
    case k_nDk2:
        return "dk2";
    default:
        return "cv1";
    }
}

} // namespace

void SetLegacyIconProperties(vr::IVRProperties* pProperties,
                             vr::PropertyContainerHandle_t ulContainer, int32_t nHmdType,
                             std::string_view svKind) {
    SetFormattedIconProperties(pProperties, ulContainer, "{halden_legacy}",
                               LegacyIconFamily(nHmdType), svKind);
}
