#pragma once

// What the system layer wants drawn besides overlays. The lists are made anew for each frame, on
// the render thread. Transforms lead to standing space, and colours are linear.

#include "tandril/textures.h"
#include "vrcommon/math/matrix34.h"

#include <optional>
#include <string>
#include <vector>

struct RenderModelDrawParams_t {
    /// In place of the model's own texture; the handle goes before the id.
    vr::SharedTextureHandle_t ulSharedTexture = 0;
    int32_t nTextureId = -1;
    vr::EColorSpace eColorSpace = vr::ColorSpace_Linear; ///< Of the shared texture.
    /// Changes with each texture installed in the overlay that the shared texture is the one of.
    uint32_t unSharedTextureInstalls = 0;
    /// The shared texture may change while the draw stays the same.
    bool bSharedTextureWrittenInPlace = true;
    vr::HmdColor_t tint{1, 1, 1, 1};
    vr::HmdColor_t color{1, 1, 1, 1};
    float flFresnelStrength = 0; ///< How far surfaces that face the eye fade away.
    /// Between the radii, metres from the middle of standing space along the floor, the colour
    /// goes over into this one; with the outer one not above the inner, the colour stays.
    vr::HmdColor_t outerColor{1, 1, 1, 1};
    float flInnerRadius = 0;
    float flOuterRadius = 0;

    bool bEvictable = false; ///< The model leaves the cache once it is no longer drawn.
    bool bWireframe = false;
    bool bStencilMask = false; ///< It only hides what lies behind it.
    bool bCullBackFaces = false;
    bool bSolid = false; ///< The colour alone, without texture or shading.
    bool bNoDepthWrite = false;
    bool bNoDepthTest = false;
    bool bGreyscale = false; ///< Of the colour, after the radii.
};

struct RenderModelDraw_t {
    std::string sName;
    vr::HmdMatrix34_t transform = k_identityMatrix34;
    RenderModelDrawParams_t params;
    bool bVisible = true;
};

/// The rectangle of a panel that an item is placed at, in metres.
struct TargetQuad_t {
    float flWidth = 1;
    float flHeight = 1;
    float flNearZ = 0;
    float flFarZ = 1;
    float flCurvature = 0; ///< As in CurvedPanel, as is the pitch.
    float flPitch = 0;
    bool bDebug = false;
};

struct AudioSourceParams_t {
    TargetQuad_t quad;
    std::string sName;
    std::string sChannel;
};

/// A panel that lights the floor.
struct LTCQuadParams_t {
    TargetQuad_t quad;
    float flDiffuseSize = 20;
    int32_t nDiffuseResolution = 1024;
    vr::HmdVector3_t vColor{{0.1f, 0.1f, 0.1f}};
    float flIntensity = 1;
};

template <class TParams>
struct PlacedItem_t {
    vr::HmdMatrix34_t transform = k_identityMatrix34;
    TParams params;
};
using AudioSourceDraw_t = PlacedItem_t<AudioSourceParams_t>;
using LTCQuadDraw_t = PlacedItem_t<LTCQuadParams_t>;
using VideoCaptureQuadDraw_t = PlacedItem_t<TargetQuad_t>;

/// Lengths are in metres.
struct TileFloorParams_t {
    float flTileSize = 0.0508f;
    float flTileGap = 0.0015875f;
    float flInnerRadius = 0;
    float flOuterRadius = 2.5f;
    float flFadeDistance = 0;
    float flMinTileScaleAtPeriphery = 0.1f;
    float flHeight = 0.001f;
    vr::HmdVector2_t vOffset{};
    float flCenterRandomization = 0;
    float flLumaMinGain = 1;
    float flLumaMaxGain = 1;
    float flReflectionMinGain = 1;
    float flReflectionMaxGain = 1;
    float flNormalRandomizationDegrees = 0;
    float flChevronLumaScale = 1.6f;
    float flChevronReflectionScale = 1;
    float flPedestalHeight = 0;
    float flPedestalRadius = 0;
    bool bChevron = false;
    bool bAutoSubdivide = false;
    bool bStableFade = false;
};

/// A dark, slightly warm stone, for floors whose scene gives them no colour.
inline constexpr vr::HmdColor_t k_defaultTileFloorColor{0.32f, 0.3f, 0.28f, 1};

struct TileFloorDraw_t {
    vr::HmdMatrix34_t transform = k_identityMatrix34;
    TileFloorParams_t params;
    bool bAntialiased = false;
    std::optional<vr::HmdColor_t> color;
};

struct GraphicsDeviceItemLists {
    std::vector<RenderModelDraw_t> renderModels;
    std::vector<RenderModelDraw_t> stencilModels;
    std::vector<AudioSourceDraw_t> audioSources;
    std::vector<LTCQuadDraw_t> ltcQuads;
    std::vector<VideoCaptureQuadDraw_t> videoCaptureQuads;
    std::vector<TileFloorDraw_t> tileFloors;

    void Clear();
};

// Each appends one record, with the defaults where it is given no parameters. A null list takes
// nothing.

void QueueRenderModelDraw(std::vector<RenderModelDraw_t>* pList, std::string_view svName,
                          bool bVisible, const vr::HmdMatrix34_t& transform,
                          const RenderModelDrawParams_t* pParams = nullptr);
/// Folds the transform, the name and the channel into the running checksum.
void QueueAudioSourceDraw(std::vector<AudioSourceDraw_t>* pList, const vr::HmdMatrix34_t& transform,
                          const AudioSourceParams_t* pParams, uint32_t* punChecksum);
void QueueLTCQuadDraw(std::vector<LTCQuadDraw_t>* pList, const vr::HmdMatrix34_t& transform,
                      const LTCQuadParams_t* pParams);
void QueueVideoCaptureQuadDraw(std::vector<VideoCaptureQuadDraw_t>* pList,
                               const vr::HmdMatrix34_t& transform, const TargetQuad_t* pQuad);
void QueueTileFloorDraw(std::vector<TileFloorDraw_t>* pList, const vr::HmdMatrix34_t& transform,
                        bool bAntialiased, const TileFloorParams_t& params,
                        std::optional<vr::HmdColor_t> color);
