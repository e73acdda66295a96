/*
 * Keeps the server's chaperone file and universe id in step with the runtime's guardian boundary.
 * Activate announces the file's path and forces a first write; RunFrame then queries the boundary
 * at intervals and its visibility on every frame with a ready session. A valid boundary becomes a
 * universe centred on the play area, with an id computed from the boundary's bytes, and otherwise
 * a default universe is written. The last written data is what later queries are compared with,
 * and it changes only after the file has been written.
 */
#include "guardianplayarea.h"

#include "polylinesimplifier.h"

#include "vrcore/encoding.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

/// The bytes that the universe id is taken over: little-endian IEEE floats.
void AppendFloats(std::vector<uint8_t>& bytes, const OvrVector3f_t& vector) {
    for (const float flValue : {vector.x, vector.y, vector.z}) {
        const uint32_t unBits = std::bit_cast<uint32_t>(flValue);
        // Shifting makes the byte order independent of the machine: 1.0f is 0x3F800000 and gives
        // 00 00 80 3F.
        for (int nShift = 0; nShift < 32; nShift += 8)
            bytes.push_back(uint8_t(unBits >> nShift));
    }
}

// Compares bits, as the universe id is computed from bits: 0.0 and -0.0 count as different here
// and also give different bytes there.
bool SameBits(const OvrVector3f_t& a, const OvrVector3f_t& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

bool SameBoundary(const GuardianBoundary_t& a, const GuardianBoundary_t& b) {
    // The sizes have to match before the loop, which indexes both lists with one counter. The
    // order of points matters too: the same outline starting at another corner counts as changed.
    if (!SameBits(a.dimensions, b.dimensions) || a.points.size() != b.points.size())
        return false;
    for (size_t unAt = 0; unAt < a.points.size(); ++unAt) {
        if (!SameBits(a.points[unAt], b.points[unAt]))
            return false;
    }
    return true;
}

bool IsFinite(const OvrVector3f_t& vector) {
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}

// JSON has no way to write infinity or NaN, so BuildChaperoneJson refuses a boundary that fails
// this.
bool IsFinite(const GuardianBoundary_t& boundary) {
    return IsFinite(boundary.dimensions) &&
           std::ranges::all_of(boundary.points, [](const auto& point) { return IsFinite(point); });
}

Json::Value Point(double x, double y, double z) {
    Json::Value point(Json::arrayValue);
    point.append(x);
    point.append(y);
    point.append(z);
    return point;
}

Json::Value Pose(double x, double y, double z) {
    Json::Value pose(Json::objectValue);
    pose["translation"] = Point(x, y, z);
    pose["yaw"] = 0;
    return pose;
}

Json::Value Pair(double a, double b) {
    Json::Value pair(Json::arrayValue);
    pair.append(a);
    pair.append(b);
    return pair;
}

/// Walls of height flHeight along the closed loop through the corners.
Json::Value Walls(std::span<const PlanePoint_t> corners, float flHeight) {
    Json::Value walls(Json::arrayValue);
    // The modulo closes the loop: with four corners the last wall runs from corner 3 back to
    // corner 0. No corners give an empty list.
    for (size_t unAt = 0; unAt < corners.size(); ++unAt) {
        const PlanePoint_t& from = corners[unAt];
        const PlanePoint_t& to = corners[(unAt + 1) % corners.size()];
        Json::Value quad(Json::arrayValue);
        // Goes up at one corner and down at the next. The plane's y is the room's z, as height
        // takes the middle coordinate.
        quad.append(Point(from.x, 0, from.y));
        quad.append(Point(from.x, flHeight, from.y));
        quad.append(Point(to.x, flHeight, to.y));
        quad.append(Point(to.x, 0, to.y));
        walls.append(std::move(quad));
    }
    return walls;
}

// Moves the origin to the average of the play area's points. With a centre of (1, 0.5, 2) the
// standing translation is (-1, -0.5, -2), and an outer point at x 3, z 2 becomes the plane point
// (2, 0).
Json::Value GuardianUniverse(const GuardianData_t& guardian) {
    const std::vector<OvrVector3f_t>& playPoints = guardian.playArea.points;
    double cx = 0, cy = 0, cz = 0;
    for (const OvrVector3f_t& point : playPoints) {
        cx += point.x;
        cy += point.y;
        cz += point.z;
    }
    // Without points the centre stays at zero instead of being divided by zero.
    if (!playPoints.empty()) {
        cx /= double(playPoints.size());
        cy /= double(playPoints.size());
        cz /= double(playPoints.size());
    }

    Json::Value universe(Json::objectValue);
    universe["standing"] = Pose(-cx, -cy, -cz);
    universe["play_area"] = Pair(guardian.playArea.dimensions.x, guardian.playArea.dimensions.z);

    // A boundary that reports no height still gets walls, of the default height.
    const float flHeight = guardian.outer.dimensions.y != 0
                               ? guardian.outer.dimensions.y
                               : CGuardianPlayArea::k_flDefaultWallHeight;
    std::vector<PlanePoint_t> outline;
    outline.reserve(guardian.outer.points.size());
    for (const OvrVector3f_t& point : guardian.outer.points)
        outline.push_back({float(point.x - cx), float(point.z - cz)});
    // The outline is simplified within the wall tolerance first, so that nearly straight runs of
    // points do not each become a wall.
    universe["collision_bounds"] =
        Walls(SimplifyPolyline(outline, CGuardianPlayArea::k_flWallTolerance), flHeight);
    return universe;
}

// A square of 1 by 1 around the origin: the corners at plus and minus 0.5 agree with the play
// area's size.
Json::Value DefaultUniverse() {
    constexpr float k_flHalf = 0.5f;
    static constexpr PlanePoint_t k_corners[] = {
        {-k_flHalf, -k_flHalf}, {-k_flHalf, k_flHalf}, {k_flHalf, k_flHalf}, {k_flHalf, -k_flHalf}};
    Json::Value universe(Json::objectValue);
    universe["play_area"] = Pair(1, 1);
    universe["seated"] = Pose(0, 0, 0);
    universe["standing"] = Pose(0, 0, 0);
    universe["collision_bounds"] = Walls(k_corners, CGuardianPlayArea::k_flDefaultWallHeight);
    return universe;
}

} // namespace

CGuardianPlayArea::CGuardianPlayArea(const IHaldenSession& session, vr::IVRProperties* pProperties,
                                     vr::PropertyContainerHandle_t ulHeadset,
                                     const std::string& sFolder)
    : m_session(session), m_properties(pProperties), m_ulHeadset(ulHeadset),
      m_sFilePath(JoinPath(sFolder, k_pchFileName)) {}

// Gives the server the file's path and then forces a write, so that the file does not depend on a
// detected change. If the write fails, the default universe id is still set.
void CGuardianPlayArea::Activate(double dNowSeconds) {
    m_properties.SetStringProperty(m_ulHeadset, vr::Prop_DriverProvidedChaperonePath_String,
                                   m_sFilePath);
    if (!UpdateChaperoneFromGuardian(true))
        m_properties.SetUint64Property(m_ulHeadset, vr::Prop_CurrentUniverseId_Uint64,
                                       k_ulDefaultUniverseId);
    UpdateGuardianVisibility(true);
    m_dNextCheckSeconds = dNowSeconds + k_dCheckIntervalSeconds;
}

void CGuardianPlayArea::RunFrame(double dNowSeconds) {
    // The next check time is not moved here, so an overdue check runs on the first frame with a
    // ready session.
    if (!m_session.IsSessionReady())
        return;
    if (dNowSeconds >= m_dNextCheckSeconds) {
        m_dNextCheckSeconds = dNowSeconds + k_dCheckIntervalSeconds;
        UpdateChaperoneFromGuardian(false);
    }
    UpdateGuardianVisibility(false);
}

// Keeps two answers apart: bSucceeded says that the runtime's calls went through, bValid that
// there is a boundary. A missing boundary is a successful query.
CGuardianPlayArea::Query_t CGuardianPlayArea::QueryBoundary(uint32_t unBoundaryType) const {
    Query_t query;
    m_session.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        query.bValid = true;
        int32_t nCount = 0;
        // With no buffer the call returns just the number of points, which sizes the buffer for
        // the second call.
        OvrResult_t nResult =
            api.ovr_GetBoundaryGeometry(session, unBoundaryType, nullptr, &nCount);
        if (nResult < 0)
            return;
        if (nResult == OvrSuccess_BoundaryInvalid || nCount <= 0) {
            query.bValid = false;
        } else {
            query.boundary.points.resize(size_t(nCount));
            nResult = api.ovr_GetBoundaryGeometry(session, unBoundaryType,
                                                  query.boundary.points.data(), &nCount);
            // A count that differs from the first call means the boundary changed in between. The
            // query then fails rather than return a mixed outline.
            if (nResult < 0 || size_t(nCount) != query.boundary.points.size())
                return;
            query.bValid = nResult != OvrSuccess_BoundaryInvalid;
        }
        nResult =
            api.ovr_GetBoundaryDimensions(session, unBoundaryType, &query.boundary.dimensions);
        if (nResult < 0)
            return;
        if (nResult == OvrSuccess_BoundaryInvalid)
            query.bValid = false;
        query.bSucceeded = true;
    });
    // The early returns leave bValid as set at the start, so it is cleared here for a failed
    // query.
    if (!query.bSucceeded)
        query.bValid = false;
    return query;
}

// The same boundary gives the same id, so the order below must stay as it is: both dimensions, the
// outer points, then the play area's points.
uint64_t CGuardianPlayArea::ComputeUniverseId(const GuardianBoundary_t& playArea,
                                              const GuardianBoundary_t& outer) {
    std::vector<uint8_t> bytes;
    // Three floats of 4 bytes per vector: with 4 points in each boundary that is 12 * (2 + 8) =
    // 120 bytes.
    bytes.reserve(12 * (2 + outer.points.size() + playArea.points.size()));
    AppendFloats(bytes, outer.dimensions);
    AppendFloats(bytes, playArea.dimensions);
    for (const OvrVector3f_t& point : outer.points)
        AppendFloats(bytes, point);
    for (const OvrVector3f_t& point : playArea.points)
        AppendFloats(bytes, point);
    return k_ulGuardianUniverseBase + ComputeCRC32(0, bytes.data(), bytes.size());
}

// Returns false when a query or the write failed, and true when the file was written or needed no
// change. bForced skips the comparison and writes even after a failed query.
bool CGuardianPlayArea::UpdateChaperoneFromGuardian(bool bForced) {
    GuardianData_t guardian;
    const Query_t playArea = QueryBoundary(OvrBoundary_PlayArea);
    Query_t outer;
    bool bLastSucceeded = playArea.bSucceeded;
    // The outer boundary is asked for only when there is a play area, so bLastSucceeded holds the
    // result of the last query actually made.
    if (playArea.bSucceeded && playArea.bValid) {
        outer = QueryBoundary(OvrBoundary_Outer);
        bLastSucceeded = outer.bSucceeded;
    }
    guardian.bValid = playArea.bValid && outer.bValid;
    if (guardian.bValid) {
        guardian.playArea = playArea.boundary;
        guardian.outer = outer.boundary;
        guardian.ulUniverseId = ComputeUniverseId(guardian.playArea, guardian.outer);
    } else {
        guardian.ulUniverseId = k_ulDefaultUniverseId;
        if (!bLastSucceeded) {
            LogInfo("Failed to update guardian data\n");
            // A passing failure keeps the present file and id; a forced update goes on and writes
            // the default universe.
            if (!bForced)
                return false;
        }
    }

    // Two invalid states count as equal whatever else they hold, so the default universe is not
    // rewritten at each check.
    if (!bForced && guardian.bValid == m_written.bValid &&
        (!guardian.bValid || (SameBoundary(guardian.playArea, m_written.playArea) &&
                              SameBoundary(guardian.outer, m_written.outer))))
        return true;

    LogInfo(bForced ? "Forcing chaperone update\n" : "Guardian changed, updating chaperone\n");
    if (!guardian.bValid)
        LogInfo("No valid guardian bounds. Creating standing chaperone\n");
    // Leaving m_written as it was makes the next check find the difference again and retry.
    if (!WriteFile(guardian))
        return false;

    m_written = std::move(guardian);
    // Set after the file is in place, so the server is not pointed to a universe that the file
    // does not hold yet.
    m_properties.SetUint64Property(m_ulHeadset, vr::Prop_CurrentUniverseId_Uint64,
                                   m_written.ulUniverseId);
    LogInfo("Chaperone updated with universe ID %d\n", int32_t(uint32_t(m_written.ulUniverseId)));
    return true;
}

std::optional<Json::Value> CGuardianPlayArea::BuildChaperoneJson(const GuardianData_t& guardian,
                                                                 const std::string& sTime) {
    if (guardian.bValid && (!IsFinite(guardian.playArea) || !IsFinite(guardian.outer)))
        return std::nullopt;
    Json::Value universe = guardian.bValid ? GuardianUniverse(guardian) : DefaultUniverse();
    universe["universeID"] =
        Json::UInt64(guardian.bValid ? guardian.ulUniverseId : k_ulDefaultUniverseId);
    universe["time"] = sTime;

    Json::Value root(Json::objectValue);
    root["version"] = 5;
    root["jsonid"] = "chaperone_info";
    root["universes"].append(std::move(universe));
    return root;
}

bool CGuardianPlayArea::WriteFile(const GuardianData_t& guardian) {
    const std::optional<Json::Value> root = BuildChaperoneJson(guardian, GetTimestampString(false));
    if (!root) {
        LogInfo("Failed to convert guardian data to chaperone\n");
        return false;
    }
    // The server may be reading the file: it must find the old content or the new, never a part.
    std::string sReason;
    if (!WriteStringToFileAtomic(m_sFilePath, Json_ToStyledString(*root), &sReason)) {
        LogInfo("Unable to write chaperone info to %s\n", m_sFilePath.c_str());
        return false;
    }
    return true;
}

// Tells the server whether the driver shows the bounds itself. The property is written on a
// change, or when forced.
bool CGuardianPlayArea::UpdateGuardianVisibility(bool bForced) {
    if (!m_session.IsSessionReady())
        return false;
    bool bVisible = false;
    // Starts as an error, so a session call that does not run counts as a failure and not as an
    // answer.
    OvrResult_t nResult = OvrError_InvalidSession;
    m_session.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        nResult = api.ovr_GetBoundaryVisible(session, &bVisible);
    });
    // No boundary is a success code and means not visible. A real failure keeps the last value
    // unless forced, in which case false is written.
    if (nResult == OvrSuccess_BoundaryInvalid)
        bVisible = false;
    else if (nResult < 0 && !bForced)
        return false;
    if (nResult < 0)
        bVisible = false;
    if (!bForced && bVisible == m_bVisible)
        return true;
    m_properties.SetBoolProperty(m_ulHeadset, vr::Prop_DriverShowsCollisionBounds_Bool, bVisible);
    m_bVisible = bVisible;
    return true;
}
