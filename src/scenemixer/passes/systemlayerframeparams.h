#pragma once

#include "scenemixer/passes/collisionbounds.h"
#include "scenemixer/passes/debuglines.h"
#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/passes/roomview.h"
#include "scenemixer/passes/simpledraw.h"
#include "vrcommon/sharedstate/trackingstate.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

/// A panorama photographed from above the floor, put back where its ground and surroundings
/// were: its ground onto the room's floor, the rest onto a dome around the floor below the
/// camera, so that both move with the head as near things do. Standing space, metres.
struct DomeProjection_t {
    float flCameraHeight = 0; ///< Above the floor; none at 0 or less.
    float flRadius = 0;       ///< Of the dome; 0 puts the sky infinitely far over an endless floor.
    float flOffsetX = 0;      ///< Where the camera stood.
    float flOffsetZ = 0;
    bool bOmitFloor = false; ///< The ground of the picture is not drawn, only what stands on it.

    bool IsOn() const { return flCameraHeight > 0; }
};

/// One panorama, one for each eye, or the six faces of a cube; nothing while the first is 0.
struct Skybox_t {
    std::array<vr::SharedTextureHandle_t, 6> textures{};
    std::array<vr::EColorSpace, 6> colorSpaces{};
    float flColorMult = 1; ///< Of the faces' linear colour.
    DomeProjection_t dome;
    /// With the sky dome and without a dome projection, the sky lies on a dome around the
    /// standing origin whose horizon is this many metres above the floor.
    std::optional<float> horizonHeight;
};

/// What each face of the reflection set holds.
enum class EReflectionFace : size_t {
    Room = 0,         ///< A panorama of the room, for whatever shines.
    LobeInverses = 1, ///< The lighting tables of rectangular lights.
    LobeMoments = 2,
    Floor = 3, ///< A panorama of the room as the floor mirrors it.
};

/// The play area's bounds, each mesh in its colour of the frame.
struct CollisionBoundsDraw_t {
    CollisionBoundsParams_t params;
    /// The play area has changed since the last frame, so its meshes are built anew.
    bool bReset = false;
    /// Linear: the outline as a whole, then each wall. A mesh without one is not drawn.
    std::vector<vr::HmdColor_t> wallColors;
    vr::HmdColor_t extrasColor{};
};

/// How overlays get the mip levels that the user's gaze needs.
struct OverlayMipSettings_t {
    uint32_t unOverlayMips = 0; ///< 0 for none.
    float flMipBias = 0;        ///< Added to the level that the gaze works out.
    int32_t nDebugMode = 0;     ///< 1 and 3 follow the head in place of the eyes.
    /// Otherwise every overlay gets all the levels that its size allows.
    bool bGazeDependent = false;
    /// The overlay render quality lets overlays have mips at all: 2 and up.
    bool bMipmapsAllowed = true;
    /// At quality 3, overlays seen up close are drawn sharper.
    bool bHighQualityFiltering = false;
};

/// What the system layer wants drawn in one frame.
struct SystemLayerFrameParams {
    bool bMultisample = true;
    /// Where this frame writes the textures that it draws the system layer into; empty in most.
    std::string sTextureDumpFolder;
    /// Somebody watches the overlay "system.HeadsetView".
    bool bMirrorOverlay = false;

    /// Each count that has grown since the last frame asks the render-model cache to drop all it
    /// holds, or the models' textures.
    uint32_t unRenderModelCacheClears = 0;
    uint32_t unRenderModelTextureClears = 0;
    /// The play area's universe, as the server last announced it; 0 until it has.
    uint64_t ulUniverseId = 0;
    /// To be dropped from the cache before this frame is drawn, such as stages no longer shown.
    std::vector<std::string> renderModelsToUnload;

    Skybox_t skybox;
    /// A panorama of the room to mirror in the first face, the lighting tables in the next two,
    /// the floor's own reflection in the fourth; nothing while the first is 0.
    Skybox_t reflections;
    /// Specks of light far around the room, in a panorama in the first face.
    Skybox_t motes;
    std::vector<OverlayRenderEntry> overlays; ///< In the order of drawing.
    OverlayMipSettings_t overlayMips;
    GraphicsDeviceItemLists items;

    /// The tracked devices as they are now; tracking references apart from the rest.
    std::vector<RenderModelDraw_t> trackingReferenceModels;
    std::vector<RenderModelDraw_t> deviceModels;
    PerDevice_t<bool> devicesDrawn{}; ///< Queued visible in this frame.

    /// The model that a client shows as the room, with its settings; behind all but the sky.
    std::vector<RenderModelDraw_t> stageModels;
    /// Areas of the floor, as triangles in standing space, behind everything but the sky.
    std::vector<CSimpleDraw::Batch_t> roomFloors;
    /// The floor grid, in standing space, behind everything else.
    std::vector<CSimpleDraw::Batch_t> roomLines;

    /// The camera's view of the room, over the sky. No renderer without a camera.
    RoomViewParams_t roomView;
    IRoomViewRenderer* pRoomView = nullptr;
    /// What other processes publish about the devices and the room.
    IDebugLineRenderer* pDebugLines = nullptr;

    /// The play area while it is edited, on the floor that is being set up; standing space.
    std::vector<CSimpleDraw::Batch_t> playAreaLines;
    /// Where the laser mouse aims and locks, while its debugging is switched on; standing space.
    std::vector<CSimpleDraw::Batch_t> laserDebugLines;
    CollisionBoundsDraw_t bounds;
};
