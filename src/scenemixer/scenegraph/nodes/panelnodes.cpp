#include "scenemixer/scenegraph/nodes/panelnodes.h"

#include "scenemixer/scenegraph/nodes/properties.h"
#include "tandril/internal/systemlayerinternal.h"
#include "vrcommon/context/interfacecontext.h"

#include <cstdlib>

namespace sg {

namespace {

/// By its key, or failing that by its handle, which is written as a text.
vr::VROverlayHandle_t ReadOverlay(const CProperties& properties, std::string_view svKeyName,
                                  std::string_view svHandleName) {
    vr::VROverlayHandle_t ulOverlay = 0;
    vr::IVRSystemLayerInternal* pSystemLayer = vr_internal::VRSystemLayerInternal();
    if (std::string sKey; properties.Typed(svKeyName, sKey) && !sKey.empty() && pSystemLayer)
        pSystemLayer->FindOverlay(sKey.c_str(), &ulOverlay);
    return ulOverlay ? ulOverlay
                     : std::strtoull(JsonAsString(properties[svHandleName]).c_str(), nullptr, 0);
}

void ReadCorner(const Json::Value& array, float& u, float& v) {
    u = JsonAsFloat(JsonElement(array, 0), u);
    v = JsonAsFloat(JsonElement(array, 1), v);
}

} // namespace

void CPanel::ReadProperties(const CProperties& properties) {
    properties.Defaulted("width", m_flWidth);
    properties.Defaulted("height", m_flHeight);
    properties.Defaulted("meters-per-pixel", m_flMetersPerPixel);
    properties.Defaulted("target-width-anchor-id", m_sTargetWidthAnchorId);
    properties.Defaulted("min-width", m_flMinWidth);
    properties.Defaulted("target-dpi-panel-id", m_sTargetDpiPanelId);
    properties.Defaulted("target-dpi-multiplier", m_flTargetDpiMultiplier);
    properties.Present("origin", m_vOrigin);
    properties.Typed("curvature-origin-id", m_sCurvatureOriginId);
    properties.Defaulted("sort-order", m_unSortOrder);
    properties.Defaulted("sort-depth-bias", m_flSortDepthBias);
    properties.Defaulted("debug_name", m_sDebugName);
    properties.Defaulted("requires-laser", m_bRequiresLaser);
    properties.Defaulted("interactive", m_bInteractive);
    properties.Defaulted("spherical", m_bSpherical);
    properties.Defaulted("sampler", m_nSampler);
    properties.Defaulted("reflect", m_flReflect);
    properties.Defaulted("stereoscopy", m_nStereoscopy);
    properties.Defaulted("visibility", m_nVisibility);

    m_ulOverlay = ReadOverlay(properties, "key", "overlay_handle");
    m_ulSubviewParentOverlay =
        ReadOverlay(properties, "subview-parent-panel-key", "subview_parent_overlay_handle");
    ReadCorner(properties["uv_min"], m_uv.uMin, m_uv.vMin);
    ReadCorner(properties["uv_max"], m_uv.uMax, m_uv.vMax);
    properties.Typed("curvature", m_flCurvature);
    m_bInheritCurvature = properties["curvature"] == "inherit-from-parent-panel";
}

void CPanelAnchor::ReadProperties(const CProperties& properties) {
    properties.Defaulted("anchor-u", m_flAnchorU);
    properties.Defaulted("anchor-v", m_flAnchorV);
}

void CReparentToPanel::ReadProperties(const CProperties& properties) {
    properties.Defaulted("parent-overlay-key", m_sParentOverlayKey);
}

} // namespace sg
