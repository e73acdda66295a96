/// The nodes that show overlays' textures, and those that hang on them.
#pragma once

#include "scenemixer/scenegraph/nodes/node.h"
#include "scenemixer/scenegraph/nodes/values.h"
#include "tandril/overlay.h"
#include "tandril/textures.h"
#include "tandril/tracking.h"

#include <optional>

namespace sg {

/// A rectangle, flat or curved, that shows an overlay's texture or a part of it.
/// A sub-panel is drawn upon every panel of its parent overlay.
class CPanel final : public CNode<CPanel> {
public:
    float m_flWidth =
        0; ///< Metres. Either may be 0, and then follows from the shape of the texture.
    float m_flHeight = 0;
    float m_flMetersPerPixel = 0;       ///< Unless 0, it gives the size.
    std::string m_sTargetWidthAnchorId; ///< To be as wide as the panel of that anchor,
    float m_flMinWidth = 0;             ///< but no less than this.
    std::string m_sTargetDpiPanelId;    ///< To have pixels as large as those of that panel,
    float m_flTargetDpiMultiplier = 1;  ///< times this.
    vr::HmdVector2_t m_vOrigin{};       ///< The point that is placed, from -1 to 1, with y up.
    std::string m_sCurvatureOriginId;   ///< The node around which it bends.
    uint32_t m_unSortOrder = 0;
    float m_flSortDepthBias = 0;
    std::string m_sDebugName;
    bool m_bRequiresLaser = false;
    bool m_bInteractive = false;
    bool m_bSpherical = false;
    int32_t m_nSampler = 0;
    float m_flReflect = -1;
    int32_t m_nStereoscopy = 0;
    int32_t m_nVisibility = 0;
    int32_t m_nScaleIndex = 0;
    bool m_bSortOrderMissing = true;
    bool m_bScrollable = false;
    bool m_bUndocked = false;
    bool m_bModal = false;
    bool m_bAllowInputCapture = false;
    bool m_bMakeOverlaysInteractiveIfVisible = false;
    bool m_bHideLaserWhenClicking = false;
    bool m_bHideLaserIntersection = false;
    bool m_bIsGrabHandle = false;
    int32_t m_nLaserMouseFiltering = 0;
    int32_t m_nEmbeddedUvIndex = -1;
    /// The panel is carried by this component of the device's render model.
    vr::TrackedDeviceIndex_t m_unRenderModelComponentDevice = vr::k_unTrackedDeviceIndexInvalid;
    std::string m_sRenderModelComponentName;
    std::string m_sCursorOwningOverlayKey;
    std::string m_sCursorMountableId; ///< Of the mountable that the cursor hangs on.
    std::string m_sTextureId;         ///< Of a CTexture that it shows in place of an overlay.
    float m_flFrameResizeScaleFactor = 0;
    bool m_bMainPanelForFramePage = false;

    std::string m_sKey; ///< Of the overlay.
    vr::VROverlayHandle_t m_ulOverlay = 0;
    vr::VROverlayHandle_t m_ulSubviewParentOverlay = 0;
    vr::VRTextureBounds_t m_uv = vr::k_fullTextureBounds; ///< Within the overlay's own bounds.
    float m_flCurvature = 0;
    bool m_bInheritCurvature = false;

    // Only set by code.
    vr::HmdVector2_t m_vSubviewPosition{}; ///< In the parent's pixels.
    float m_flCurvaturePitchOffset = 0;
    std::optional<vr::OverlayProjection_t> m_projection;
    bool m_bIgnoreTextureAlpha = false;
    bool m_bNoBackside = false;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// A point on the surface of the panel above, in its texture coordinates.
class CPanelAnchor final : public CNode<CPanelAnchor> {
public:
    float m_flAnchorU = 0;
    float m_flAnchorV = 0;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Groups the panels of one page, which can be docked and resized together.
class CFrameNode final : public CNode<CFrameNode> {
public:
    uint32_t m_unFrameId = 0;
    uint32_t m_unDockLocation = 0;
    uint32_t m_unDockLocationPreview = 0;
    float m_flFrameResizeDisplacement = 0;
    float m_flFrameResizeScaleMin = 1;
    float m_flFrameResizeScaleMax = 1;
    float m_flOverridePreResizeMainPanelHeight = 0; ///< Metres; 0 for none.
    bool m_bAllowInputCapture = false;
    bool m_bSuppressPanelBacksides = false;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Puts its subtree in the frame of that id, wherever that frame is.
class CAssociatedFrameNode final : public CNode<CAssociatedFrameNode> {
public:
    uint32_t m_unFrameId = 0;

private:
    void ReadProperties(const CProperties& properties) override;
};

/// Puts its subtree on the panel with which another tree shows an overlay.
class CReparentToPanel final : public CNode<CReparentToPanel> {
public:
    std::string m_sParentOverlayKey;

private:
    void ReadProperties(const CProperties& properties) override;
};

} // namespace sg
