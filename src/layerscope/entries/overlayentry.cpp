#include "layerscope/entries/overlayentry.h"

#include <QIcon>
#include <QTableWidgetItem>

#include <cinttypes>
#include <cstdio>
#include <vector>

using namespace vr;

namespace {

constexpr uint32_t k_unTextBuffer = 128;
constexpr uint32_t k_unTransformBuffer = 1024;

struct FlagName_t {
    uint32_t unBit;
    const char* pchName;
};

constexpr FlagName_t k_flagNames[] = {
    {8, "VROverlayFlags_NoDashboardTab"},
    {64, "VROverlayFlags_SendVRDiscreteScrollEvents"},
    {128, "VROverlayFlags_SendVRTouchpadEvents"},
    {256, "VROverlayFlags_ShowTouchPadScrollWheel"},
    {512, "VROverlayFlags_TransferOwnershipToInternalProcess"},
    {1024, "VROverlayFlags_SideBySide_Parallel"},
    {2048, "VROverlayFlags_SideBySide_Crossed"},
    {4096, "VROverlayFlags_Panorama"},
    {8192, "VROverlayFlags_StereoPanorama"},
    {0x4000, "VROverlayFlags_SortWithNonSceneOverlays"},
    {0x8000, "VROverlayFlags_VisibleInDashboard"},
    {0x10000, "VROverlayFlags_MakeOverlaysInteractiveIfVisible"},
    {0x20000, "VROverlayFlags_SendVRSmoothScrollEvents"},
    {0x40000, "VROverlayFlags_ProtectedContent"},
    {0x80000, "VROverlayFlags_HideLaserIntersection"},
    {0x100000, "VROverlayFlags_WantsModalBehavior"},
    {0x200000, "VROverlayFlags_IsPremultiplied"},
    {0x400000, "VROverlayFlags_IgnoreTextureAlpha"},
    {0x800000, "VROverlayFlags_EnableControlBar"},
    {0x1000000, "VROverlayFlags_EnableControlBarKeyboard"},
    {0x2000000, "VROverlayFlags_EnableControlBarClose"},
    {0x8000000, "VROverlayFlags_EnableClickStabilization"},
    {0x10000000, "VROverlayFlags_MultiCursor"},
    {0x20000000, "VROverlayFlags_NoBackside"},
};

constexpr std::array<const char*, k_unPropertyRows> k_propertyLabels = {
    "Key",
    "Name",
    "Main Handle",
    "Parent Handle",
    "Thumbnail Handle",
    "Visible",
    "Visibility details",
    "Size",
    "Rendering PID",
    "Flags",
    "Color (RGB)",
    "Alpha",
    "Texel Aspect Ratio",
    "Sort Order",
    "Width In Meters",
    "Auto Curve Distance Range",
    "Texture Color Space",
    "Texture Bounds U",
    "Texture Bounds V",
    "Transform Type",
    "Input Method",
    "Mouse Scale",
    "Protected",
};

/// Transform types that carry no further data, with their text.
struct TransformName_t {
    VROverlayTransformType eType;
    const char* pchText;
};
constexpr TransformName_t k_plainTransforms[] = {
    {VROverlayTransform_DashboardTab, "Dashboard Tab"},
    {VROverlayTransform_DashboardThumb, "Dashboard Thumbnail"},
    {VROverlayTransform_Projection, "Projection"},
    {VROverlayTransform_Subview, "Subview"},
};

template <typename... Args>
std::string Format(const char* pchFormat, Args... args) {
    std::vector<char> text(k_unTransformBuffer);
    snprintf(text.data(), text.size(), pchFormat, args...);
    return text.data();
}

std::string GetOverlayNameText(IVROverlay& overlay, VROverlayHandle_t ulHandle) {
    char chText[k_unTextBuffer] = "";
    EVROverlayError eError = VROverlayError_None;
    overlay.GetOverlayName(ulHandle, chText, sizeof(chText), &eError);
    return eError ? std::string() : chText;
}

std::string DescribeTransform(IVROverlay& overlay, VROverlayHandle_t ulHandle,
                              VROverlayTransformType eType) {
    HmdMatrix34_t m{};
    switch (eType) {
    case VROverlayTransform_Absolute: {
        ETrackingUniverseOrigin eOrigin{};
        overlay.GetOverlayTransformAbsolute(ulHandle, &eOrigin, &m);
        return Format("Absolute: xlate=(%f, %f, %f), universe=%d", m.m[0][3], m.m[1][3], m.m[2][3],
                      static_cast<int>(eOrigin));
    }
    case VROverlayTransform_TrackedDeviceRelative: {
        TrackedDeviceIndex_t unDevice = 0;
        overlay.GetOverlayTransformTrackedDeviceRelative(ulHandle, &unDevice, &m);
        return Format("TrackedDeviceRelative: xlate=(%f, %f, %f), device=%d", m.m[0][3], m.m[1][3],
                      m.m[2][3], static_cast<int>(unDevice));
    }
    case VROverlayTransform_TrackedComponent: {
        TrackedDeviceIndex_t unDevice = 0;
        char chComponent[k_unTextBuffer] = "";
        overlay.GetOverlayTransformTrackedDeviceComponent(ulHandle, &unDevice, chComponent,
                                                          sizeof(chComponent));
        return Format("TrackedDeviceRelative: device=%d, component=%s", static_cast<int>(unDevice),
                      chComponent);
    }
    case VROverlayTransform_Cursor: {
        HmdVector2_t vHotspot{};
        overlay.GetOverlayTransformCursor(ulHandle, &vHotspot);
        return Format("Cursor: hotspot= %f, %f", vHotspot.v[0], vHotspot.v[1]);
    }
    default:
        for (const TransformName_t& name : k_plainTransforms) {
            if (name.eType == eType)
                return name.pchText;
        }
        return Format("Unknown: %d", static_cast<int>(eType));
    }
}

void ReadFullProperties(IVROverlay& overlay, OverlayEntry_t& entry) {
    const VROverlayHandle_t h = entry.ulHandle;
    overlay.GetOverlayTextureSize(h, &entry.unTextureWidth, &entry.unTextureHeight);
    entry.unRenderingPid = overlay.GetOverlayRenderingPid(h);
    overlay.GetOverlayFlags(h, &entry.unFlags);
    overlay.GetOverlayColor(h, &entry.flRed, &entry.flGreen, &entry.flBlue);
    overlay.GetOverlayAlpha(h, &entry.flAlpha);
    overlay.GetOverlayTexelAspect(h, &entry.flTexelAspect);
    overlay.GetOverlaySortOrder(h, &entry.unSortOrder);
    overlay.GetOverlayWidthInMeters(h, &entry.flWidthInMeters);
    if (EColorSpace eColorSpace{}; !overlay.GetOverlayTextureColorSpace(h, &eColorSpace))
        entry.nTextureColorSpace = eColorSpace;
    overlay.GetOverlayTextureBounds(h, &entry.bounds);
    if (VROverlayTransformType eType{}; !overlay.GetOverlayTransformType(h, &eType))
        entry.sTransform = DescribeTransform(overlay, h, eType);
    if (VROverlayInputMethod eMethod{}; !overlay.GetOverlayInputMethod(h, &eMethod))
        entry.nInputMethod = eMethod;
    overlay.GetOverlayMouseScale(h, &entry.vMouseScale);
}

QString FormatHandle(VROverlayHandle_t ulHandle) {
    return QStringLiteral("0x%1").arg(ulHandle, 16, 16, QLatin1Char('0'));
}

QString FormatRelative(VROverlayHandle_t ulHandle, const std::string& sKey) {
    return ulHandle
               ? QStringLiteral("%1 (%2)").arg(FormatHandle(ulHandle), QString::fromStdString(sKey))
               : FormatHandle(0);
}

QString FormatFloat(float flValue) {
    return QStringLiteral("%1").arg(flValue, 5, 'f', 2);
}

QString FormatFloats(std::initializer_list<float> values) {
    QStringList texts;
    for (const float flValue : values)
        texts << FormatFloat(flValue);
    return texts.join(' ');
}

QString Bool(bool bValue) {
    return bValue ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

std::string GetOverlayKeyText(IVROverlay& overlay, VROverlayHandle_t ulHandle) {
    char chText[k_unTextBuffer] = "";
    EVROverlayError eError = VROverlayError_None;
    overlay.GetOverlayKey(ulHandle, chText, sizeof(chText), &eError);
    return eError ? std::string() : chText;
}

void UpdateEntry(const OverlayInterfaces_t& interfaces, OverlayEntry_t& entry, bool bFull,
                 uint32_t unGeneration) {
    IVROverlay& overlay = interfaces.overlay;
    const VROverlayHandle_t h = entry.ulHandle;
    entry.unGeneration = unGeneration;

    const VROverlayHandle_t ulParent = interfaces.internal.GetOverlayParent(h);
    const bool bParentChanged = ulParent != entry.ulParent;
    if (bParentChanged) {
        entry.ulParent = ulParent;
        entry.sParentKey = GetOverlayKeyText(overlay, ulParent);
    }
    // The low half of a handle is the overlay's slot, so a child sorts right after its parent.
    const auto slot = [](VROverlayHandle_t ulHandle) {
        return static_cast<unsigned long>(ulHandle & 0xFFFFFFFF);
    };
    entry.pSortItem->setText(QString::asprintf("%010lu:%010lu", slot(ulParent ? ulParent : h),
                                               ulParent ? slot(h) : 0ul));

    entry.bVisible = overlay.IsOverlayVisible(h);
    bool bShown = false;
    if (uint32_t unReasons = 0; !interfaces.internal.GetOverlayShownState(h, &bShown, &unReasons)) {
        entry.bShownByOverlay = unReasons & 1;
        entry.bShownByTextureLock = unReasons & 2;
        entry.bShownBySceneGraph = unReasons & 4;
    }
    entry.pKeyItem->setIcon(QIcon(entry.bVisible ? "icons:visible.png" : "icons:not_visible.png"));

    if (bParentChanged || entry.sKey.empty()) {
        entry.sKey = GetOverlayKeyText(overlay, h);
        const QByteArray key(entry.sKey.empty() ? "*** Blank Key ***" : entry.sKey.c_str());
        entry.pKeyItem->setText(ulParent ? QStringLiteral(" \u2517 ") + QString::fromUtf8(key)
                                         : QString::fromLatin1(key));
    }
    if (entry.sName.empty())
        entry.sName = GetOverlayNameText(overlay, h);
    if (bFull)
        ReadFullProperties(overlay, entry);
}

QString FormatOverlayFlags(uint32_t unFlags) {
    QStringList names;
    for (uint32_t unBit = 0; unBit < 32; ++unBit) {
        const uint32_t unValue = 1u << unBit;
        if (!(unFlags & unValue))
            continue;
        const auto name = std::ranges::find(k_flagNames, unValue, &FlagName_t::unBit);
        names << (name != std::end(k_flagNames)
                      ? QString(name->pchName)
                      : QString::asprintf("Unknown Overlay flag (%d)", static_cast<int>(unValue)));
    }
    return names.join(" | ");
}

const std::array<const char*, k_unPropertyRows>& GetPropertyLabels() {
    return k_propertyLabels;
}

PropertyTexts_t FormatProperties(const OverlayEntry_t* pEntry) {
    if (!pEntry)
        return {};
    const OverlayEntry_t& e = *pEntry;
    const auto number = [](auto value) { return QStringLiteral("%1").arg(value); };
    const auto bit = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return {
        QString::fromStdString(e.sKey),
        QString::fromStdString(e.sName),
        FormatHandle(e.ulHandle),
        FormatRelative(e.ulParent, e.sParentKey),
        FormatRelative(e.ulThumbnail, e.sThumbnailKey),
        Bool(e.bVisible),
        QStringLiteral("Overlay=%1, TextureLock=%2, SceneGraph=%3")
            .arg(bit(e.bShownByOverlay), bit(e.bShownByTextureLock), bit(e.bShownBySceneGraph)),
        QStringLiteral("%1 x %2").arg(e.unTextureWidth).arg(e.unTextureHeight),
        number(e.unRenderingPid),
        FormatOverlayFlags(e.unFlags),
        FormatFloats({e.flRed, e.flGreen, e.flBlue}),
        FormatFloat(e.flAlpha),
        FormatFloat(e.flTexelAspect),
        number(e.unSortOrder),
        FormatFloat(e.flWidthInMeters),
        FormatFloat(e.flAutoCurveDistance),
        number(e.nTextureColorSpace),
        FormatFloats({e.bounds.uMin, e.bounds.uMax}),
        FormatFloats({e.bounds.vMin, e.bounds.vMax}),
        QString::fromStdString(e.sTransform),
        number(e.nInputMethod),
        FormatFloats({e.vMouseScale.v[0], e.vMouseScale.v[1]}),
        Bool(e.unFlags & VROverlayFlags_ProtectedContent),
    };
}
