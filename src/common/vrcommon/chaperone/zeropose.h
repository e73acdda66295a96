#pragma once

#include "tandril/geometry.h"

#include <optional>

namespace Json {
class Value;
}

/// Where a tracking origin lies in the raw space. It is always level: a position and a heading.
///
/// Mind the directions. The setter takes the origin's pose (raw from origin), and the getter gives
/// its inverse (origin from raw), which is what poses are multiplied by.
class CZeroPose {
public:
    bool IsValid() const { return m_bValid; }

    /// Drops pitch and roll. Refuses a pose that is not finite or more than 40 km away.
    bool SetFromPose(const vr::HmdMatrix34_t& rawFromOrigin);

    /// Origin from raw; nothing while the pose is not set.
    std::optional<vr::HmdMatrix34_t> GetMatrix() const;

    /// The negated position of the origin; 0 while the pose is not set.
    const vr::HmdVector3_t& GetTranslation() const { return m_translation; }

    /// {"translation": [x, y, z], "yaw": radians}; null stands for a pose that is not set.
    static std::optional<CZeroPose> FromJson(const Json::Value& json);
    Json::Value ToJson() const;

private:
    bool Set(const vr::HmdVector3_t& translation, float flYaw);

    bool m_bValid = false;
    float m_flYaw = 0;
    vr::HmdVector3_t m_translation{};
};
