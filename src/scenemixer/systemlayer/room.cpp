#include "scenemixer/systemlayer/room.h"

#include "scenemixer/context/compositorsettings.h"
#include "tandril/chaperonesetup.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/color.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/math/vector.h"

#include <algorithm>
#include <cmath>

using namespace vr;
using vr_internal::VRSettings;

namespace {

constexpr char k_pchSection[] = "collisionBounds";
constexpr float k_flLargestLength = 999999;
/// sRGB 50, 50, 50.
constexpr HmdColor_t k_defaultGridColor{0.031896032f, 0.031896032f, 0.031896032f, 1};

constexpr float k_flGridHalfSize = 3;   ///< Metres from the centre of standing space.
constexpr float k_flGridSpacing = 0.5f; ///< Metres.
constexpr float k_flLatticeSpacing = 0.3f;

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
    return std::clamp(static_cast<float>(nValue) / 255, 0.0f, 1.0f);
}

} // namespace

CollisionBoundsSettings_t CollisionBoundsSettings_t::Read() {
    CollisionBoundsSettings_t settings;
    EVRSettingsError eError = VRSettingsError_None;
    if (const int32_t nStyle =
            VRSettings()->GetInt32(k_pchSection, "CollisionBoundsStyle", &eError);
        !eError)
        settings.nStyle = std::clamp(nStyle, 0, 4);
    settings.bGroundPerimeterOn = ReadSwitch("CollisionBoundsGroundPerimeterOn");
    settings.bCenterMarkerOn = ReadSwitch("CollisionBoundsCenterMarkerOn");
    settings.bPlaySpaceOn = ReadSwitch("CollisionBoundsPlaySpaceOn");
    settings.flFadeDistance = ReadLength("CollisionBoundsFadeDistance", settings.flFadeDistance);
    settings.flWallHeight = ReadLength("CollisionBoundsWallHeight", settings.flWallHeight);

    float* const channels[] = {&settings.color.r, &settings.color.g, &settings.color.b};
    const char* const keys[] = {"CollisionBoundsColorGammaR", "CollisionBoundsColorGammaG",
                                "CollisionBoundsColorGammaB"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (const auto flValue = ReadChannel(keys[i]))
            *channels[i] = SrgbToLinear(*flValue);
    }
    if (const auto flAlpha = ReadChannel("CollisionBoundsColorGammaA"))
        settings.color.a = std::clamp(*flAlpha, 80.0f / 255, 1.0f);
    return settings;
}

void CRoom::ProcessEvent(const VREvent_t& event) {
    if (event.eType == VREvent_ChaperoneSettingsHaveChanged ||
        event.eType == VREvent_LumetraSectionSettingChanged)
        m_settingsChanged.Raise();
}

void CRoom::ReadChangedSettings() {
    if (!m_settingsChanged.Take())
        return;
    m_bounds = CollisionBoundsSettings_t::Read();
    m_gridColor = GetColorSetting("gridColor", k_defaultGridColor);
    m_bGridCircles = VRSettings()->GetBool("lumetra", "showGridCircles");
}

void CRoom::CycleGridMode() {
    m_nGridMode = (m_nGridMode + 1) % k_nGridModeCount;
}

uint32_t CRoom::GetGridFlags(bool bSkybox) const {
    uint32_t unFlags = 0;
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
    // A sky has a floor of its own.
    return bSkybox ? unFlags & ~GridFlag_Lines : unFlags;
}

void CRoom::BuildFrame(const RenderFrameState& frame, SystemLayerFrameParams& params) {
    params.roomLines.clear();
    if (IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal()) {
        pChaperone->SetBoundsMode(frame.eTrackingOrigin);
        pChaperone->UpdateCollisionBoundsFade({.flFadeDistance = m_bounds.flFadeDistance,
                                               .bTestOutside = false,
                                               .bPredictHeadset = true,
                                               .bZeroCameraAlpha = false,
                                               .bFadeWhileOutside = false,
                                               .bSuppress = false});
    }
    // The walls show over the application's scene, the grid only without it.
    if (frame.unVisibleSceneProcessId == 0)
        AddGrid(params, GetGridFlags(params.skybox.textures[0] != 0));
    AddWalls(params);
}

void CRoom::AddGrid(SystemLayerFrameParams& params, uint32_t unFlags) const {
    if (!(m_gridColor.a > 0) || !(unFlags & (GridFlag_Lines | GridFlag_Circles)))
        return;
    CSimpleDraw::Batch_t& grid = params.roomLines.emplace_back(m_gridColor);
    if (unFlags & GridFlag_Lines) {
        for (float flAt = -k_flGridHalfSize; flAt <= k_flGridHalfSize + 0.001f;
             flAt += k_flGridSpacing) {
            AppendLineSegments(grid.vertices, {{flAt, 0, -k_flGridHalfSize}},
                               {{flAt, 0, k_flGridHalfSize}}, true);
            AppendLineSegments(grid.vertices, {{-k_flGridHalfSize, 0, flAt}},
                               {{k_flGridHalfSize, 0, flAt}}, true);
        }
    }
    if (unFlags & GridFlag_Circles) {
        constexpr int k_nSegments = 96;
        for (float flRadius = k_flGridSpacing; flRadius <= k_flGridHalfSize + 0.001f;
             flRadius += k_flGridSpacing) {
            for (int i = 0; i < k_nSegments; ++i) {
                const float flFrom = 2 * 3.14159265f * i / k_nSegments;
                const float flTo = 2 * 3.14159265f * (i + 1) / k_nSegments;
                AppendLineSegments(
                    grid.vertices, {{flRadius * std::cos(flFrom), 0, flRadius * std::sin(flFrom)}},
                    {{flRadius * std::cos(flTo), 0, flRadius * std::sin(flTo)}}, false);
            }
        }
    }
}

void CRoom::AddWalls(SystemLayerFrameParams& params) {
    std::vector<float> alphas;
    if (const auto pState = m_sharedState.Lock()) {
        const uint32_t unAlphas =
            std::min<uint32_t>(pState->unBoundsAlphaCount, pState->flBoundsAlpha.size());
        alphas.assign(pState->flBoundsAlpha.begin(), pState->flBoundsAlpha.begin() + unAlphas);
    }
    // The first is that of the bounds as a whole.
    if (alphas.empty() || !(alphas.front() > 0))
        return;

    uint32_t unCount = 0;
    IVRChaperoneSetup* pSetup = vr_internal::VRChaperoneSetup();
    if (!pSetup)
        return;
    // Asked without a buffer, it only gives the count.
    pSetup->GetLiveCollisionBoundsInfo(nullptr, &unCount);
    if (unCount == 0)
        return;
    m_walls.resize(unCount);
    if (!pSetup->GetLiveCollisionBoundsInfo(m_walls.data(), &unCount))
        return;
    m_walls.resize(std::min<size_t>(unCount, m_walls.size()));

    for (size_t k = 0; k < m_walls.size(); ++k) {
        const float flAlpha = k + 1 < alphas.size() ? std::clamp(alphas[k + 1], 0.0f, 1.0f) : 0;
        if (!(flAlpha > 0))
            continue;
        const HmdVector3_t vA = m_walls[k].vCorners[0];
        const HmdVector3_t vB = m_walls[(k + 1) % m_walls.size()].vCorners[0];
        const HmdVector3_t vUp{{0, m_bounds.flWallHeight, 0}};
        HmdColor_t color = m_bounds.color;
        color.a *= flAlpha;
        CSimpleDraw::Batch_t& wall = params.roomLines.emplace_back(color);

        const float flLength = Vector_Distance(vA, vB);
        const int nColumns =
            std::max(1, static_cast<int>(std::ceil(flLength / k_flLatticeSpacing)));
        for (int nColumn = 0; nColumn <= nColumns; ++nColumn) {
            const HmdVector3_t vFoot = Vector_Lerp(vA, vB, static_cast<float>(nColumn) / nColumns);
            AppendLineSegments(wall.vertices, vFoot, vFoot + vUp, true);
        }
        const int nRows =
            std::max(1, static_cast<int>(std::ceil(m_bounds.flWallHeight / k_flLatticeSpacing)));
        for (int nRow = 0; nRow <= nRows; ++nRow) {
            const HmdVector3_t vRise = vUp * (static_cast<float>(nRow) / nRows);
            AppendLineSegments(wall.vertices, vA + vRise, vB + vRise, true);
        }
    }
}
