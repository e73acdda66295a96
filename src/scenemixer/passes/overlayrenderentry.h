#pragma once

#include "tandril/internal/overlayinternal.h"
#include "vrcommon/math/curvedpanel.h"

#include <vector>

struct SystemLayerSharedState_t;

/// One panel for the overlay pass to draw.
struct OverlayRenderEntry {
    /// @name From the overlay
    ///@{
    vr::VROverlayHandle_t ulOverlay = 0;
    vr::SharedTextureHandle_t ulTexture = 0;
    uint32_t unTextureSlot = 0; ///< Which of the overlay's textures it is.
    /// The part of the texture that holds the overlay's image.
    vr::VRTextureBounds_t slotBounds = vr::k_fullTextureBounds;
    vr::EColorSpace eColorSpace = vr::ColorSpace_Auto;
    uint32_t unFlags = 0;             ///< vr::VROverlayFlags.
    vr::HmdColor_t color{1, 1, 1, 1}; ///< Linear, with straight alpha.
    /// 0 for what belongs to the scene, and fades with it; 1 for what lies over that.
    int32_t nSecondaryPass = 1;
    /// Changes with each texture that the overlay's owner installs.
    uint32_t unTextureInstalls = 0;
    /// The texture may change while the entry stays the same, as a camera's or one that its
    /// owner paints unannounced does.
    bool bTextureWrittenInPlace = true;
    ///@}

    /// @name From whoever places it
    ///@{
    CurvedPanel panel; ///< In standing space. Its bounds are a part of the overlay's image.
    /// The part of the panel that is drawn, with the whole of the bounds on it.
    vr::VRTextureBounds_t subRectangle = vr::k_fullTextureBounds;
    vr::EOverlayStereoscopy eStereoscopy = vr::OverlayStereoscopy_FromFlags;
    int32_t nTextureId = -1; ///< A render-model texture, in place of the overlay's.
    /// Multiplies the colour of the back, and limits its alpha. At alpha 0 the back is not drawn.
    vr::HmdColor_t backsideColor{1, 1, 1, 1};

    uint32_t unSequence = 0; ///< Unique in the frame, from 1.
    uint32_t unSortOrder = 0;
    float flDistance = 0;          ///< From the head, with any bias.
    uint32_t unParentSequence = 0; ///< Not 0: it is drawn right after that entry,
    int32_t nChildOrder = 0;       ///< in this order among its siblings.
    ///@}
};

/// An entry with the overlay's own fields; nothing for an invalid handle. The caller holds the
/// block's lock.
std::optional<OverlayRenderEntry> MakeOverlayRenderEntry(const SystemLayerSharedState_t& state,
                                                         vr::VROverlayHandle_t ulOverlay,
                                                         uint32_t unSceneProcessId);

/// Into the order of drawing: by pass, by sort order, from far to near, and by sequence; each entry
/// is followed by its children. Children without a parent are dropped.
void SortOverlayRenderList(std::vector<OverlayRenderEntry>& entries);
