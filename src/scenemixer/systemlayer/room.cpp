/*
 * Builds the room that surrounds the user into each frame's parameters: floor grid, play area,
 * horizon, stage model and boundary walls. ProcessEvent just raises flags; ReadChangedSettings
 * answers one by rereading the settings into members, and AddWalls passes the other on as a reset.
 * BuildFrame then chooses between an application's stage and the room's own floor, and adds the
 * walls in both cases. The shared block supplies the stage, the sky override and the walls'
 * opacities.
 */
#include "scenemixer/systemlayer/room.h"

#include "scenemixer/context/compositorsettings.h"
#include "tandril/chaperone.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/math/vector.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace vr;
using vr_internal::VRSettings;

namespace {

// The settings section that the Read helpers below share.
constexpr char k_pchSection[] = "collisionBounds";
constexpr float k_flLargestLength = 999999;
/// sRGB 50, 50, 50.
constexpr HmdColor_t k_defaultGridColor{0.031896032f, 0.031896032f, 0.031896032f, 1};
/// sRGB 25, 25, 25.
constexpr HmdColor_t k_defaultPlayAreaColor{0.009721217f, 0.009721217f, 0.009721217f, 1};

// With the spacing below, this makes 13 lines each way and 6 rings.
constexpr float k_flGridHalfSize = 3;   ///< Metres from the centre of standing space.
constexpr float k_flGridSpacing = 0.5f; ///< Metres.

// A failed read returns the default as it is; a value that was read is limited, so -2 becomes 0.
float ReadLength(const char* pchKey, float flDefault) {
    EVRSettingsError eError = VRSettingsError_None;
    const float flValue = VRSettings()->GetFloat(k_pchSection, pchKey, &eError);
    return eError ? flDefault : std::clamp(flValue, 0.0f, k_flLargestLength);
}

bool ReadSwitch(const char* pchKey) {
    return VRSettings()->GetBool(k_pchSection, pchKey);
}

/// A channel from 0 to 255, or nothing when the key is missing.
std::optional<float> ReadChannel(const char* pchKey) {
    EVRSettingsError eError = VRSettingsError_None;
    const int32_t nValue = VRSettings()->GetInt32(k_pchSection, pchKey, &eError);
    if (eError)
        return std::nullopt;
    // The result is a fraction: 51 gives 0.2, 300 is limited to 1 and -5 to 0.
    return std::clamp(static_cast<float>(nValue) / 255, 0.0f, 1.0f);
}

/// Lines across the floor, both ways, subdivided so that they bend with the lens.
void AppendGridLines(std::vector<MeshVertex_t>& vertices) {
    // The small margin keeps the last line, at +3, even if adding up the spacing were to overshoot
    // slightly.
    for (float flAt = -k_flGridHalfSize; flAt <= k_flGridHalfSize + 0.001f;
         flAt += k_flGridSpacing) {
        AppendLineSegments(vertices, {{flAt, 0, -k_flGridHalfSize}}, {{flAt, 0, k_flGridHalfSize}},
                           true);
        AppendLineSegments(vertices, {{-k_flGridHalfSize, 0, flAt}}, {{k_flGridHalfSize, 0, flAt}},
                           true);
    }
}

/// Rings on the floor around the centre of standing space.
void AppendGridCircles(std::vector<MeshVertex_t>& vertices) {
    constexpr int k_nSegments = 96;
    // Starts one spacing out, since a ring of radius 0 would be a point.
    for (float flRadius = k_flGridSpacing; flRadius <= k_flGridHalfSize + 0.001f;
         flRadius += k_flGridSpacing) {
        for (int i = 0; i < k_nSegments; ++i) {
            const float flFrom = 2 * 3.14159265f * i / k_nSegments;
            const float flTo = 2 * 3.14159265f * (i + 1) / k_nSegments;
            // Both ends are worked out from the segment's index. A segment spans 3.75 degrees, and
            // the last one ends at a full turn, which closes the ring.
            AppendLineSegments(vertices,
                               {{flRadius * std::cos(flFrom), 0, flRadius * std::sin(flFrom)}},
                               {{flRadius * std::cos(flTo), 0, flRadius * std::sin(flTo)}}, false);
        }
    }
}

} // namespace

// Starts from the struct's defaults. The style, lengths and colour channels keep theirs when a key
// can't be read, while the switches take whatever GetBool returns.
CollisionBoundsSettings_t CollisionBoundsSettings_t::Read() {
    CollisionBoundsSettings_t settings;
    EVRSettingsError eError = VRSettingsError_None;
    // Styles outside 0 to 4 go to the nearest end, so 7 becomes 4.
    if (const int32_t nStyle =
            VRSettings()->GetInt32(k_pchSection, "CollisionBoundsStyle", &eError);
        !eError)
        settings.nStyle = std::clamp(nStyle, 0, 4);
    settings.bGroundPerimeterOn = ReadSwitch("CollisionBoundsGroundPerimeterOn");
    settings.bCenterMarkerOn = ReadSwitch("CollisionBoundsCenterMarkerOn");
    settings.bPlaySpaceOn = ReadSwitch("CollisionBoundsPlaySpaceOn");
    settings.flFadeDistance = ReadLength("CollisionBoundsFadeDistance", settings.flFadeDistance);
    settings.flWallHeight = ReadLength("CollisionBoundsWallHeight", settings.flWallHeight);

    // Matched by position with the keys below, so both lists must keep the same order.
    float* const channels[] = {&settings.color.r, &settings.color.g, &settings.color.b};
    const char* const keys[] = {"CollisionBoundsColorGammaR", "CollisionBoundsColorGammaG",
                                "CollisionBoundsColorGammaB"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        // The settings hold gamma-encoded channels, while the colour is kept linear. Alpha, read
        // further down, is not a light level and is not converted.
        if (const auto flValue = ReadChannel(keys[i]))
            *channels[i] = SrgbToLinear(*flValue);
    }
    // An alpha from the settings can't go below 80/255, about 0.31, so the walls can't be made
    // invisible here: a setting of 0 still gives 0.31.
    if (const auto flAlpha = ReadChannel("CollisionBoundsColorGammaA"))
        settings.color.a = std::clamp(*flAlpha, 80.0f / 255, 1.0f);
    return settings;
}

void CRoom::ProcessEvent(const VREvent_t& event) {
    switch (event.eType) {
    case VREvent_ChaperoneSettingsHaveChanged:
    case VREvent_LumetraSectionSettingChanged:
        // One flag serves both events, because ReadChangedSettings rereads both groups of settings
        // together.
        return m_settingsChanged.Raise();
    case VREvent_ChaperoneDataHasChanged:
    case VREvent_ChaperoneTempDataHasChanged:
    case VREvent_ChaperoneFlushCache:
        return m_boundsChanged.Raise();
    default:
        return;
    }
}

void CRoom::ReadChangedSettings() {
    // Without a raised flag the members keep their values, which spares the settings calls.
    if (!m_settingsChanged.Take())
        return;
    m_bounds = CollisionBoundsSettings_t::Read();
    m_gridColor = GetColorSetting("gridColor", k_defaultGridColor);
    // Falls back to the grid colour, so it has to be read after it. SetGrid uses this colour for
    // the circles.
    m_floorColor = GetColorSetting("floorColor", m_gridColor);
    m_playAreaColor = GetColorSetting("playAreaColor", k_defaultPlayAreaColor);
    m_bGridCircles = VRSettings()->GetBool("lumetra", "showGridCircles");
    m_bSkyDome = VRSettings()->GetBool("lumetra", "showSkydome");
    m_flHorizonHeight = VRSettings()->GetFloat("lumetra", "constructHorizonHeight");
}

void CRoom::CycleGridMode() {
    // After the last mode it wraps round to 0.
    m_nGridMode = (m_nGridMode + 1) % k_nGridModeCount;
}

uint32_t CRoom::GetGridFlags(bool bSkybox) const {
    uint32_t unFlags = GridFlag_PlayArea;
    // Mode 1 draws lines, plus circles if they are switched on; mode 2 draws circles alone, under
    // the same switch; other modes draw neither. The play area's flag is set in all of them.
    switch (m_nGridMode.load()) {
    case 1:
        unFlags |= GridFlag_Lines | (m_bGridCircles ? uint32_t{GridFlag_Circles} : 0);
        break;
    case 2:
        unFlags |= m_bGridCircles ? uint32_t{GridFlag_Circles} : 0;
        break;
    default:
        break;
    }
    unFlags |= m_bSkyDome ? uint32_t{GridFlag_SkyDome} : 0;
    // A sky has a floor of its own.
    return bSkybox ? unFlags & ~GridFlag_Lines : unFlags;
}

void CRoom::BuildFrame(const RenderFrameState& frame, SystemLayerFrameParams& params) {
    // The parameters are reused from frame to frame, so last frame's floors have to go before new
    // ones are added.
    params.roomFloors.clear();
    if (IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal()) {
        pChaperone->SetBoundsMode(frame.eTrackingOrigin);
        pChaperone->UpdateCollisionBoundsFade({.flFadeDistance = m_bounds.flFadeDistance,
                                               .bTestOutside = false,
                                               .bPredictHeadset = true,
                                               .bZeroCameraAlpha = false,
                                               .bFadeWhileOutside = false,
                                               .bSuppress = false});
    }
    // Copied out of the block, so that the lock is not held while the frame is put together.
    std::optional<StageOverride_t> stage;
    bool bClientSky = false;
    if (const auto pState = m_sharedState.Lock()) {
        // An empty path means that no stage is set.
        if (pState->stage.rchPath[0] != '\0')
            stage = pState->stage;
        bClientSky = pState->HasSkyboxOverride();
    }
    params.stageModels.clear();
    // A stage brings its own floor and sky.
    if (stage) {
        // No flags still means a call: it empties the grid lines left in the parameters by an
        // earlier frame.
        SetGrid(params, 0);
        AddStage(frame, *stage, params);
    } else {
        const uint32_t unFlags = GetGridFlags(params.skybox.textures[0] != 0);
        // The walls show over the application's scene, the grid only without it.
        const bool bShowsRoom = frame.unVisibleSceneProcessId == 0;
        if (bShowsRoom)
            AddPlayArea(params, unFlags);
        // Called even when the room is hidden, since skipping it would leave the previous frame's
        // lines in place.
        SetGrid(params, bShowsRoom ? unFlags : 0);
        // An application's sky is seen as it made it.
        if ((unFlags & GridFlag_SkyDome) && !bClientSky)
            params.skybox.horizonHeight = m_flHorizonHeight;
    }
    AddWalls(params);
}

void CRoom::AddStage(const RenderFrameState& frame, const StageOverride_t& stage,
                     SystemLayerFrameParams& params) {
    // It shows as the application's scene fades, as the sky does.
    const float flShown = frame.bHasTexture ? 1 - frame.flSceneVisibility : 1;
    // A scene visibility of 0.25 gives a stage at 0.75. Under a fully visible scene nothing is
    // queued at all.
    if (!(flShown > 0))
        return;
    RenderModelDrawParams_t draw;
    draw.color = stage.primaryColor;
    // The fade goes into the tint, which leaves the alpha of the stage's own colour as it was set.
    draw.tint.a = flShown;
    draw.flFresnelStrength = stage.flFresnel;
    draw.outerColor = stage.secondaryColor;
    draw.flInnerRadius = stage.flInnerRadius;
    draw.flOuterRadius = stage.flOuterRadius;
    draw.bWireframe = stage.bWireframe;
    draw.bCullBackFaces = stage.bBackfaceCulling;
    draw.bGreyscale = stage.bGreyscale;
    QueueRenderModelDraw(&params.stageModels, StringFromBuffer(stage.rchPath), true,
                         stage.transform, &draw);
}

void CRoom::AddPlayArea(SystemLayerFrameParams& params, uint32_t unFlags) const {
    float flSizeX = 0, flSizeZ = 0;
    IVRChaperone* pChaperone = vr_internal::VRChaperone();
    // The order matters: the pointer is tested before the size is asked for, and the size is
    // tested after the call has filled it in. A missing or zero size leaves the floor without a
    // play area.
    if (!(unFlags & GridFlag_PlayArea) || !(m_playAreaColor.a > 0) || !pChaperone ||
        !pChaperone->GetPlayAreaSize(&flSizeX, &flSizeZ) || !(flSizeX > 0 && flSizeZ > 0))
        return;
    // Centred on standing space, in two triangles that face up.
    const float x = flSizeX / 2, z = flSizeZ / 2;
    // The corners lie at half the size from the centre: an area of 4 by 3 metres runs from (-2,
    // -1.5) to (2, 1.5). The texture coordinates run from 0 to 1 across it.
    const auto Corner = [](float flX, float flZ, float u, float v) {
        return MeshVertex_t{{{flX, 0, flZ}}, {{u, v}}};
    };
    const MeshVertex_t a = Corner(-x, -z, 0, 0), b = Corner(x, -z, 1, 0), c = Corner(x, z, 1, 1),
                       d = Corner(-x, z, 0, 1);
    // Both triangles share the diagonal from a to c. Their vertex order decides which side is the
    // front, so swapping two corners would turn a triangle to face down.
    params.roomFloors.push_back({m_playAreaColor, {a, d, c, a, c, b}});
}

void CRoom::SetGrid(SystemLayerFrameParams& params, uint32_t unFlags) {
    // A fully transparent colour counts as switched off, so no geometry is built for it.
    const bool bLines = unFlags & GridFlag_Lines && m_gridColor.a > 0;
    const bool bCircles = unFlags & GridFlag_Circles && m_floorColor.a > 0;
    const uint32_t unShown =
        (bLines ? uint32_t{GridFlag_Lines} : 0) | (bCircles ? uint32_t{GridFlag_Circles} : 0);
    // The vertices are rebuilt only when the set of shown parts changes; a mere change of colour
    // takes the cheap path below.
    if (std::exchange(m_unGridShown, unShown) != unShown) {
        m_grid.clear();
        if (bLines)
            AppendGridLines(m_grid.emplace_back().vertices);
        if (bCircles)
            AppendGridCircles(m_grid.emplace_back().vertices);
    }
    // The colours may have changed since, and the frame's copies are tinted after.
    auto batch = m_grid.begin();
    // Follows the order in which the batches were built: lines first, if shown, then circles. With
    // circles alone, the first batch is theirs.
    if (bLines)
        (batch++)->color = m_gridColor;
    if (bCircles)
        batch->color = m_floorColor;
    // Into the vertices that the frame's batches kept from the last frame: nothing is allocated.
    params.roomLines = m_grid;
}

void CRoom::AddWalls(SystemLayerFrameParams& params) {
    // The colours' room is kept from frame to frame.
    std::vector<HmdColor_t> wallColors = std::move(params.bounds.wallColors);
    wallColors.clear();
    // Replaces the whole struct, so fields not named here return to their defaults. The vector had
    // to be moved out beforehand, or its storage would be lost.
    params.bounds = {.params = {.nStyle = m_bounds.nStyle,
                                .bGroundPerimeterOn = m_bounds.bGroundPerimeterOn,
                                .bCenterMarkerOn = m_bounds.bCenterMarkerOn,
                                .bPlaySpaceOn = m_bounds.bPlaySpaceOn,
                                .flWallHeight = m_bounds.flWallHeight},
                     .bReset = m_boundsChanged.Take(),
                     .wallColors = std::move(wallColors)};
    std::vector<float>& alphas = m_boundsAlphas;
    alphas.clear();
    if (const auto pState = m_sharedState.Lock()) {
        // Limited to the array's size, so that a larger count in the shared block can't lead the
        // copy past its end.
        const uint32_t unAlphas =
            std::min<uint32_t>(pState->unBoundsAlphaCount, pState->flBoundsAlpha.size());
        alphas.assign(pState->flBoundsAlpha.begin(), pState->flBoundsAlpha.begin() + unAlphas);
    }
    // The first is that of the bounds as a whole.
    const auto colorAt = [&](size_t unElement) {
        HmdColor_t color = m_bounds.color;
        // The element's opacity scales the configured one: 0.8 times 0.5 gives 0.4. The clamp
        // keeps it from going above the configured alpha.
        color.a *= std::clamp(alphas[unElement], 0.0f, 1.0f);
        return color;
    };
    // Colours keep the order of the opacities, so index 0 stays that of the bounds as a whole.
    for (size_t i = 0; i < alphas.size(); ++i)
        params.bounds.wallColors.push_back(colorAt(i));
    // With the ground perimeter on, the extras keep the full configured colour and do not fade
    // with the walls. Otherwise they take the colour of the bounds as a whole, and without any
    // opacities they keep the default from the assignment above.
    if (m_bounds.bGroundPerimeterOn)
        params.bounds.extrasColor = m_bounds.color;
    else if (!alphas.empty())
        params.bounds.extrasColor = params.bounds.wallColors[0];
}
