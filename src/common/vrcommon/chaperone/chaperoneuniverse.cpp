#include "vrcommon/chaperone/chaperoneuniverse.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/scalar.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>

namespace {

constexpr int32_t k_nDocumentVersion = 5;

std::optional<ChaperoneBounds_t> BoundsFromJson(const Json::Value& json) {
    if (!json.isNull() && !json.isArray())
        return std::nullopt;
    ChaperoneBounds_t bounds;
    for (const Json::Value& corners : json) {
        vr::HmdQuad_t& wall = bounds.emplace_back();
        if (corners.size() != std::size(wall.vCorners))
            return std::nullopt;
        for (size_t i = 0; i < std::size(wall.vCorners); ++i) {
            if (!JsonToFloats(JsonElement(corners, i), wall.vCorners[i].v) ||
                !Vector_IsFinite(wall.vCorners[i])) {
                return std::nullopt;
            }
        }
    }
    return bounds;
}

Json::Value BoundsToJson(const ChaperoneBounds_t& bounds) {
    Json::Value json(Json::arrayValue);
    for (const vr::HmdQuad_t& wall : bounds) {
        Json::Value& corners = json.append(Json::arrayValue);
        for (const vr::HmdVector3_t& corner : wall.vCorners)
            corners.append(FloatsToJson(corner.v));
    }
    return json;
}

/// Members that are read as they are, with the test of their type. One of another type makes the
/// universe unreadable, so that it is saved again as it was rather than without it.
constexpr std::pair<const char*, bool (*)(const Json::Value&)> k_typedMembers[] = {
    {"universeID", [](const Json::Value& id) { return id.isString() || id.isUInt64(); }},
    {"time", [](const Json::Value& time) { return time.isString(); }},
    {"driver_checksum", [](const Json::Value& checksum) { return checksum.isUInt(); }},
    {"collision_radius", [](const Json::Value& radius) { return radius.isNumeric(); }},
};

bool HasMembersOfTheirTypes(const Json::Value& json) {
    for (const auto& [pchName, pfnIsOfItsType] : k_typedMembers) {
        const Json::Value& member = JsonMember(json, pchName);
        if (!member.isNull() && !pfnIsOfItsType(member))
            return false;
    }
    return true;
}

} // namespace

void CChaperoneUniverse::SetTimeToNow() {
    m_sTime = GetTimestampString(false);
}

bool CChaperoneUniverse::SetZeroPose(vr::ETrackingUniverseOrigin eOrigin,
                                     const vr::HmdMatrix34_t& rawFromOrigin) {
    if (eOrigin == vr::TrackingUniverseSeated)
        return m_seated.SetFromPose(rawFromOrigin);
    return eOrigin == vr::TrackingUniverseStanding && m_standing.SetFromPose(rawFromOrigin);
}

bool CChaperoneUniverse::SetSetupStandingZeroPose(const vr::HmdMatrix34_t& rawFromOrigin) {
    return m_setupStanding.SetFromPose(rawFromOrigin);
}

void CChaperoneUniverse::ApplyTransform(const vr::HmdMatrix34_t& oldFromNewRaw) {
    for (CZeroPose* pPose : {&m_setupStanding, &m_standing, &m_seated}) {
        if (const auto originFromOldRaw = pPose->GetMatrix())
            pPose->SetFromPose(Matrix34_InvertRigid(*originFromOldRaw * oldFromNewRaw));
    }
}

bool CChaperoneUniverse::IsOriginNearZero() const {
    constexpr float k_flMaxDistanceMeters = 1000;
    return Vector_Length(m_standing.GetTranslation()) <= k_flMaxDistanceMeters &&
           Vector_Length(m_seated.GetTranslation()) <= k_flMaxDistanceMeters;
}

std::optional<vr::HmdVector2_t> CChaperoneUniverse::GetPlayAreaSize() const {
    if (m_playAreaSize.v[0] == 0 || m_playAreaSize.v[1] == 0)
        return std::nullopt;
    return m_playAreaSize;
}

void CChaperoneUniverse::SetRoundPlayArea(float flRadius) {
    if (!(flRadius > 0)) {
        m_playAreaSize = k_defaultPlayAreaSize;
        m_bounds = Chaperone_BuildWallQuads(k_defaultPerimeter);
        return;
    }

    // Just below the square root of 2, so that the corners stay inside the circle.
    constexpr float k_flSidePerRadius = 1.4142134f;
    m_playAreaSize = {{flRadius * k_flSidePerRadius, flRadius * k_flSidePerRadius}};

    constexpr float k_flWallLengthMeters = 0.8f;
    const float flWallsPerQuarter = std::ceil(flRadius * (k_flPi / 2 / k_flWallLengthMeters));
    std::vector<vr::HmdVector2_t> polygon(
        4 * static_cast<size_t>(std::clamp(flWallsPerQuarter, 2.0f, 10.0f)));
    for (size_t i = 0; i < polygon.size(); ++i) {
        const float flAngle = (i + 0.5f) / polygon.size() * 2 * k_flPi;
        polygon[i] = {{flRadius * std::sin(flAngle), flRadius * std::cos(flAngle)}};
    }
    m_bounds = Chaperone_BuildWallQuads(polygon);
}

std::optional<CChaperoneUniverse> CChaperoneUniverse::FromJson(const Json::Value& json) {
    CChaperoneUniverse universe(JsonGetUint64(json, "universeID"));
    const auto seated = CZeroPose::FromJson(JsonMember(json, "seated"));
    const auto standing = CZeroPose::FromJson(JsonMember(json, "standing"));
    const auto setupStanding = CZeroPose::FromJson(JsonMember(json, "setup_standing2"));
    if (universe.m_ulId == 0 || !seated || !standing || !setupStanding ||
        !HasMembersOfTheirTypes(json) || !universe.ReadPlayArea(json)) {
        return std::nullopt;
    }

    universe.m_sTime = JsonGetString(json, "time");
    universe.m_seated = *seated;
    universe.m_standing = standing->IsValid() ? *standing : *setupStanding;
    universe.m_setupStanding = setupStanding->IsValid() ? *setupStanding : *standing;
    universe.m_unDriverChecksum = JsonGetUint32(json, "driver_checksum");
    return universe;
}

bool CChaperoneUniverse::ReadPlayArea(const Json::Value& json) {
    auto bounds = BoundsFromJson(JsonMember(json, "collision_bounds"));
    if (!bounds)
        return false;
    if (bounds->empty() && JsonHasMember(json, "collision_radius"))
        SetRoundPlayArea(JsonGetFloat(json, "collision_radius"));
    else
        m_bounds = std::move(*bounds);

    const Json::Value& size = JsonMember(json, "play_area");
    return (size.isNull() || JsonToFloats(size, m_playAreaSize.v)) &&
           Vector_IsFinite(m_playAreaSize);
}

Json::Value CChaperoneUniverse::ToCommitJson() const {
    Json::Value json;
    // As text: not every reader of JSON keeps all 64 bits of a number.
    json["universeID"] = Uint64ToString(m_ulId);
    json["time"] = m_sTime;
    json["collision_bounds"] = BoundsToJson(m_bounds);
    if (m_bounds.size() >= k_unMinChaperoneWalls)
        json["play_area"] = FloatsToJson(m_playAreaSize.v);
    if (m_seated.IsValid())
        json["seated"] = m_seated.ToJson();
    if (const CZeroPose& standing = m_standing.IsValid() ? m_standing : m_setupStanding;
        standing.IsValid())
        json["standing"] = standing.ToJson();
    return json;
}

Json::Value CChaperoneUniverse::ToJson() const {
    Json::Value json = ToCommitJson();
    if (GetPlayAreaSize())
        json["play_area"] = FloatsToJson(m_playAreaSize.v);
    if (m_setupStanding.IsValid())
        json["setup_standing2"] = m_setupStanding.ToJson();
    if (m_unDriverChecksum != 0)
        json["driver_checksum"] = m_unDriverChecksum;
    return json;
}

CChaperoneUniverse* FindChaperoneUniverse(ChaperoneUniverses_t& universes, uint64_t ulId) {
    const auto found = universes.find(ulId);
    return found == universes.end() ? nullptr : &found->second;
}

std::optional<ChaperoneUniverses_t> ReadChaperoneDocument(const Json::Value& document,
                                                          Json::Value* pUnreadable) {
    const Json::Value& elements = JsonMember(document, "universes");
    if (!elements.isArray())
        return std::nullopt;

    ChaperoneUniverses_t universes;
    for (const Json::Value& element : elements) {
        if (const auto universe = CChaperoneUniverse::FromJson(element))
            universes.insert_or_assign(universe->GetId(), *universe);
        else if (pUnreadable)
            pUnreadable->append(element);
        else
            return std::nullopt;
    }
    return universes;
}

Json::Value WriteChaperoneDocument(const ChaperoneUniverses_t& universes) {
    Json::Value document;
    document["jsonid"] = "chaperone_info";
    document["version"] = k_nDocumentVersion;
    Json::Value& elements = document["universes"] = Json::arrayValue;
    for (const auto& [ulId, universe] : universes)
        elements.append(universe.ToJson());
    return document;
}
