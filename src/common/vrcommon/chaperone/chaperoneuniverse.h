#pragma once

#include "tandril/tracking.h"
#include "vrcommon/chaperone/chaperonebounds.h"
#include "vrcommon/chaperone/zeropose.h"

#include <map>
#include <optional>
#include <string>

/// The play area of one room: its tracking origins, its size and its walls.
///
/// Size and walls are measured from the setup-standing origin, which is where the standing origin
/// lay at room setup. So the user can recentre the standing origin and the walls stay in place.
/// As with CZeroPose, setters take an origin's pose and getters give the inverse.
class CChaperoneUniverse {
public:
    explicit CChaperoneUniverse(uint64_t ulId) : m_ulId(ulId) {}

    uint64_t GetId() const { return m_ulId; }
    void SetTimeToNow();

    std::optional<vr::HmdMatrix34_t> GetSeatedZeroPose() const { return m_seated.GetMatrix(); }
    std::optional<vr::HmdMatrix34_t> GetStandingZeroPose() const { return m_standing.GetMatrix(); }
    std::optional<vr::HmdMatrix34_t> GetSetupStandingZeroPose() const {
        return m_setupStanding.GetMatrix();
    }

    /// False for the raw origin, and for a pose that CZeroPose refuses.
    bool SetZeroPose(vr::ETrackingUniverseOrigin eOrigin, const vr::HmdMatrix34_t& rawFromOrigin);
    bool SetSetupStandingZeroPose(const vr::HmdMatrix34_t& rawFromOrigin);

    /// Re-expresses every origin that is set in a new raw space.
    void ApplyTransform(const vr::HmdMatrix34_t& oldFromNewRaw);

    /// Whether the seated and the standing origin lie within a kilometre of the raw one.
    bool IsOriginNearZero() const;

    /// Along x and z; nothing while either is 0.
    std::optional<vr::HmdVector2_t> GetPlayAreaSize() const;
    void SetPlayAreaSize(const vr::HmdVector2_t& size) { m_playAreaSize = size; }

    const ChaperoneBounds_t& GetBounds() const { return m_bounds; }
    void SetBounds(ChaperoneBounds_t bounds) { m_bounds = std::move(bounds); }

    /// Round walls, and the square inside them. Without a positive radius, the default play area.
    void SetRoundPlayArea(float flRadius);

    /// Names the driver's play area that this one is, or was edited from; 0 for none.
    uint32_t GetDriverChecksum() const { return m_unDriverChecksum; }
    void SetDriverChecksum(uint32_t unChecksum) { m_unDriverChecksum = unChecksum; }

    /// One element of a play-area file's "universes". Nothing when it lacks an id or is malformed.
    static std::optional<CChaperoneUniverse> FromJson(const Json::Value& json);
    Json::Value ToJson() const;

    /// The same without the setup-standing origin, so that the standing one takes its place.
    Json::Value ToCommitJson() const;

private:
    bool ReadPlayArea(const Json::Value& json);

    uint64_t m_ulId;
    std::string m_sTime;
    CZeroPose m_seated;
    CZeroPose m_standing;
    CZeroPose m_setupStanding;
    vr::HmdVector2_t m_playAreaSize{};
    ChaperoneBounds_t m_bounds;
    uint32_t m_unDriverChecksum = 0;
};

using ChaperoneUniverses_t = std::map<uint64_t, CChaperoneUniverse>;

/// Null when there is none of that id.
CChaperoneUniverse* FindChaperoneUniverse(ChaperoneUniverses_t& universes, uint64_t ulId);

/// Reads a play-area file's document; nothing when it is none. Elements that are no universe fail
/// it too, unless there is an array to put them in.
std::optional<ChaperoneUniverses_t> ReadChaperoneDocument(const Json::Value& document,
                                                          Json::Value* pUnreadable = nullptr);
Json::Value WriteChaperoneDocument(const ChaperoneUniverses_t& universes);
