#pragma once

#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

class QTableWidgetItem;

/// What the viewer knows of one overlay. The two items belong to the overlay table.
struct OverlayEntry_t {
    QTableWidgetItem* pKeyItem = nullptr;
    QTableWidgetItem* pSortItem = nullptr;
    uint32_t unGeneration = 0; ///< The viewer's poll that last listed the overlay.

    vr::VROverlayHandle_t ulHandle = 0;
    vr::VROverlayHandle_t ulParent = 0;
    vr::VROverlayHandle_t ulThumbnail = 0;
    std::string sKey;
    std::string sParentKey;
    std::string sThumbnailKey;
    std::string sName;
    bool bVisible = false;
    bool bShownByOverlay = false;
    bool bShownByTextureLock = false;
    bool bShownBySceneGraph = false;

    // Only the overlay in the image view gets these; for the others they stay zero.
    uint32_t unTextureWidth = 0;
    uint32_t unTextureHeight = 0;
    uint32_t unRenderingPid = 0;
    uint32_t unFlags = 0;
    float flRed = 0, flGreen = 0, flBlue = 0;
    float flAlpha = 0;
    float flTexelAspect = 0;
    uint32_t unSortOrder = 0;
    float flWidthInMeters = 0;
    float flAutoCurveDistance = 0;
    int32_t nTextureColorSpace = 0;
    vr::VRTextureBounds_t bounds{};
    std::string sTransform;
    int32_t nInputMethod = 0;
    vr::HmdVector2_t vMouseScale{};
};

/// The runtime's overlay interfaces that an entry is read through.
struct OverlayInterfaces_t {
    vr::IVROverlay& overlay;
    vr::IVROverlayInternal& internal;
};

/// "" when the runtime knows no key for the handle.
std::string GetOverlayKeyText(vr::IVROverlay& overlay, vr::VROverlayHandle_t ulHandle);

/// The per-poll refresh; `bFull` also reads what the property table shows beyond the row.
void UpdateEntry(const OverlayInterfaces_t& interfaces, OverlayEntry_t& entry, bool bFull,
                 uint32_t unGeneration);

/// The names of the set bits, lowest first, joined by " | ".
QString FormatOverlayFlags(uint32_t unFlags);

inline constexpr size_t k_unPropertyRows = 23;
using PropertyTexts_t = std::array<QString, k_unPropertyRows>;

/// The labels of the property table's rows, in order.
const std::array<const char*, k_unPropertyRows>& GetPropertyLabels();

/// The value column for an entry; all empty without one.
PropertyTexts_t FormatProperties(const OverlayEntry_t* pEntry);
