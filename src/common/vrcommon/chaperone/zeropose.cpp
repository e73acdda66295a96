#include "vrcommon/chaperone/zeropose.h"

#include "vrcommon/math/matrix34.h"
#include "vrcore/json.h"

bool CZeroPose::Set(const vr::HmdVector3_t& translation, float flYaw) {
    constexpr float k_flMaxDistanceMeters = 40'000;
    if (!(Vector_Length(translation) <= k_flMaxDistanceMeters) || !std::isfinite(flYaw))
        return false;
    m_bValid = true;
    m_flYaw = flYaw;
    m_translation = translation;
    return true;
}

bool CZeroPose::SetFromPose(const vr::HmdMatrix34_t& rawFromOrigin) {
    return Set(-Matrix34_GetTranslation(rawFromOrigin),
               -Matrix34_GetYaw(Matrix34_InvertRigid(rawFromOrigin)));
}

std::optional<vr::HmdMatrix34_t> CZeroPose::GetMatrix() const {
    if (!m_bValid)
        return std::nullopt;
    return Matrix34_FromYaw(-m_flYaw) * Matrix34_FromTranslation(m_translation);
}

std::optional<CZeroPose> CZeroPose::FromJson(const Json::Value& json) {
    CZeroPose pose;
    if (json.isNull())
        return pose;
    vr::HmdVector3_t translation;
    if (!JsonToFloats(JsonMember(json, "translation"), translation.v) ||
        !pose.Set(translation, JsonGetFloat(json, "yaw", NAN))) {
        return std::nullopt;
    }
    return pose;
}

Json::Value CZeroPose::ToJson() const {
    Json::Value json;
    if (m_bValid) {
        json["translation"] = FloatsToJson(m_translation.v);
        json["yaw"] = m_flYaw;
    }
    return json;
}
