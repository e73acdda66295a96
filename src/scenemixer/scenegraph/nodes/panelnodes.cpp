/*
 * Fills the fields of the panel and frame nodes from their JSON properties. Each ReadProperties
 * goes through CProperties, whose reading methods differ in how they treat null and values of the
 * wrong type, so the choice between them is part of the format. CPanel does more than copy values:
 * it also turns overlay keys and handles into one another by asking the system layer, and without
 * that interface it goes on with handle 0 or an empty key.
 */
#include "scenemixer/scenegraph/nodes/panelnodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"
#include "tandril/internal/systemlayerinternal.h"
#include "vrcommon/context/interfacecontext.h"

#include <cstdlib>

namespace sg {

namespace {

/// Written as a text, in any base: "16", "0x10" or "020".
vr::VROverlayHandle_t ParseHandle(const std::string& sText) {
    // All three spellings above give 16. A text that does not begin with a number gives 0, which
    // ReadOverlay takes for no overlay; whatever follows the digits is ignored.
    return std::strtoull(sText.c_str(), nullptr, 0);
}

// The handle starts at 0, so without the system layer the result is no overlay and ReadOverlay
// goes on to the handle property.
vr::VROverlayHandle_t FindOverlay(const std::string& sKey) {
    vr::VROverlayHandle_t ulOverlay = 0;
    if (vr::IVRSystemLayerInternal* pSystemLayer = vr_internal::VRSystemLayerInternal())
        pSystemLayer->FindOverlay(sKey.c_str(), &ulOverlay);
    return ulOverlay;
}

std::string GetOverlayKey(vr::VROverlayHandle_t ulOverlay) {
    // The interface may be null; the key then stays empty.
    vr::IVRSystemLayerInternal* pSystemLayer = vr_internal::VRSystemLayerInternal();
    return pSystemLayer ? pSystemLayer->GetOverlayKey(ulOverlay) : std::string();
}

/// By its key, or failing that by its handle. Gives the key of the handle when there is no key.
void ReadOverlay(const CProperties& properties, std::string_view svKeyName,
                 std::string_view svHandleName, vr::VROverlayHandle_t& ulOverlay,
                 std::string& sKey) {
    // A given key replaces the handle that was there, even when it finds nothing. With a key that
    // is not found and a handle of "0x10", the lookup gives 0 and the handle below gives 16.
    if (std::string sGivenKey; properties.Typed(svKeyName, sGivenKey) && !sGivenKey.empty())
        ulOverlay = FindOverlay(sGivenKey);
    // Also taken when no key is given but the field already holds a handle: the handle property is
    // then not looked at.
    if (ulOverlay != 0)
        return;
    // Without the property "0" is parsed, and with null an empty text; both give 0.
    std::string sHandle = "0";
    properties.Defaulted(svHandleName, sHandle);
    ulOverlay = ParseHandle(sHandle);
    // A key that is already known is kept, even if it is not the one under which this handle is
    // registered.
    if (ulOverlay != 0 && sKey.empty())
        sKey = GetOverlayKey(ulOverlay);
}

/// Only from an array, whose missing elements keep their defaults.
void ReadCorner(const CProperties& properties, std::string_view svKey, float& u, float& v,
                float flDefault) {
    vr::HmdVector2_t corner{{u, v}};
    // Pair would put the defaults into both coordinates for an empty array, whereas here such an
    // array changes nothing. A "uv_max" of [0.5] gives u 0.5 and v 1.
    if (!JsonAsArray(properties[svKey]).empty())
        properties.Pair(svKey, corner, {{flDefault, flDefault}});
    u = corner.v[0];
    v = corner.v[1];
}

} // namespace

void CPanel::ReadProperties(const CProperties& properties) {
    // Has to come before ReadOverlay, which fills in the key only while it is empty: read
    // afterwards, a "key" of "" would wipe the one found from the handle.
    properties.Typed("key", m_sKey);
    ReadOverlay(properties, "key", "overlay_handle", m_ulOverlay, m_sKey);
    ReadOverlay(properties, "subview-parent-panel-key", "subview_parent_overlay_handle",
                m_ulSubviewParentOverlay, m_sKey);

    ReadCorner(properties, "uv_min", m_uv.uMin, m_uv.vMin, 0);
    ReadCorner(properties, "uv_max", m_uv.uMax, m_uv.vMax, 1);
    properties.Defaulted("width", m_flWidth);
    properties.Defaulted("height", m_flHeight);
    properties.Defaulted("min-width", m_flMinWidth);
    properties.Defaulted("scale-index", m_nScaleIndex);
    properties.Defaulted("target-width-anchor-id", m_sTargetWidthAnchorId);
    properties.Defaulted("target-dpi-panel-id", m_sTargetDpiPanelId);
    properties.Defaulted("target-dpi-multiplier", m_flTargetDpiMultiplier);
    properties.Defaulted("meters-per-pixel", m_flMetersPerPixel);
    // The property holds either a number or a text. Typed takes only the number, so the text
    // leaves the curvature alone and is recognised by the next statement.
    properties.Typed("curvature", m_flCurvature);
    // Once set, the flag is not cleared by reading a number later.
    m_bInheritCurvature |= properties["curvature"] == "inherit-from-parent-panel";
    properties.Typed("curvature-origin-id", m_sCurvatureOriginId);
    properties.Defaulted("spherical", m_bSpherical);
    properties.Defaulted("interactive", m_bInteractive);
    properties.Defaulted("scrollable", m_bScrollable);
    properties.Defaulted("undocked", m_bUndocked);
    properties.Defaulted("modal", m_bModal);
    properties.Defaulted("requires-laser", m_bRequiresLaser);
    properties.Defaulted("allow-input-capture", m_bAllowInputCapture);
    properties.Defaulted("make-overlays-interactive-if-visible",
                         m_bMakeOverlaysInteractiveIfVisible);
    properties.Typed("hide-laser-when-clicking", m_bHideLaserWhenClicking);
    properties.Typed("hide-laser-intersection", m_bHideLaserIntersection);
    properties.Typed("is-grab-handle", m_bIsGrabHandle);
    properties.Defaulted("visibility", m_nVisibility);
    properties.Defaulted("lasermouse-filtering", m_nLaserMouseFiltering);
    // Typed, so null keeps -1; Defaulted would turn it into 0, which is a different index.
    properties.Typed("embedded-uv-index", m_nEmbeddedUvIndex);
    // Anything but an array of two gives 0, 0, the middle of the panel.
    properties.Present("origin", m_vOrigin);
    // Tells a sort order that was left out from one given as 0, as both leave 0 in the field.
    m_bSortOrderMissing = !properties.Has("sort-order");
    properties.Defaulted("sort-order", m_unSortOrder);
    properties.Defaulted("sort-depth-bias", m_flSortDepthBias);
    properties.Defaulted("debug_name", m_sDebugName);
    properties.Defaulted("sampler", m_nSampler);
    // Null gives 0 here, not the -1 that stands when the key is missing.
    properties.Defaulted("reflect", m_flReflect);
    properties.Defaulted("stereoscopy", m_nStereoscopy);
    // The component name counts only together with a device index. An index of -1 is not unsigned,
    // so it leaves the device invalid and the name unread.
    if (properties.Typed("rendermodel_component_device_index", m_unRenderModelComponentDevice))
        properties.Defaulted("rendermodel_component_name", m_sRenderModelComponentName);
    properties.Defaulted("cursor_owning_overlay_key", m_sCursorOwningOverlayKey);
    properties.Defaulted("cursor_mountable_id", m_sCursorMountableId);
    properties.Typed("texture-id", m_sTextureId);
    properties.Defaulted("frame-resize-scale-factor", m_flFrameResizeScaleFactor);
    properties.Defaulted("main-panel-for-frame-page", m_bMainPanelForFramePage);
}

void CFrameNode::ReadProperties(const CProperties& properties) {
    properties.Typed("frame-id", m_unFrameId);
    properties.Typed("dock-location", m_unDockLocation);
    properties.Typed("dock-location-preview", m_unDockLocationPreview);
    properties.Typed("frame-resize-displacement", m_flFrameResizeDisplacement);
    // Typed, so that null keeps a scale of 1 for both limits instead of making it 0.
    properties.Typed("frame-resize-scale-min", m_flFrameResizeScaleMin);
    properties.Typed("frame-resize-scale-max", m_flFrameResizeScaleMax);
    properties.Defaulted("override-pre-resize-main-panel-height",
                         m_flOverridePreResizeMainPanelHeight);
    properties.Defaulted("allow-input-capture", m_bAllowInputCapture);
    properties.Defaulted("suppress-panel-backsides", m_bSuppressPanelBacksides);
}

void CAssociatedFrameNode::ReadProperties(const CProperties& properties) {
    // A missing or mistyped id stays 0, the same value that a CFrameNode without an id has.
    properties.Typed("frame-id", m_unFrameId);
}

void CPanelAnchor::ReadProperties(const CProperties& properties) {
    // Taken as written, without a clamp to the range from 0 to 1.
    properties.Defaulted("anchor-u", m_flAnchorU);
    properties.Defaulted("anchor-v", m_flAnchorV);
}

void CReparentToPanel::ReadProperties(const CProperties& properties) {
    // Kept as a text; unlike the keys of CPanel, it is not looked up while reading.
    properties.Defaulted("parent-overlay-key", m_sParentOverlayKey);
}

} // namespace sg
