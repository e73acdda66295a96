/*
 * Turns the input paths of a binding file around for a user whose dominant hand is the left, and
 * passes them through unchanged otherwise. The constructor gathers pairs of path prefixes, and
 * FilterInputSourceName tries them in order before it falls back to a plain swap of the two hands.
 * The pairs stay fixed after construction.
 */
#include "vrcommon/input/loader/handflip.h"

#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/strings.h"

namespace {

bool HasXYOppositeAB(const std::string& sControllerType) {
    return sControllerType == "vive_cosmos_controller" || sControllerType == "hpmotioncontroller" ||
           sControllerType == "pico_controller";
}

// Works in both directions and keeps what follows the prefix. An empty result means that neither
// prefix fits, so the caller can try its next rule.
std::optional<std::string> SwapPrefix(const std::string& sPath, const std::string& sA,
                                      const std::string& sB) {
    if (StringHasPrefix(sPath, sA))
        return sB + sPath.substr(sA.size());
    if (StringHasPrefix(sPath, sB))
        return sA + sPath.substr(sB.size());
    return std::nullopt;
}

} // namespace

CHandFlip::CHandFlip(const Json::Value& inputProfile, const std::string& sControllerType,
                     vr::ETrackedControllerRole eDominantHand)
    : m_eDominantHand(eDominantHand) {
    // A profile with its own member, even an empty array, does not get these built-in pairs.
    if (!JsonHasMember(inputProfile, "mirror_mappings") && HasXYOppositeAB(sControllerType)) {
        m_mirrorMappings = {{"/user/hand/left/input/x", "/user/hand/right/input/a"},
                            {"/user/hand/left/input/y", "/user/hand/right/input/b"}};
    }
    for (const Json::Value& pair :
         ReadOptionalArray(inputProfile, "mirror_mappings",
                           "mirror_mappings field exists, but it is not an array")) {
        if (JsonAsArray(pair).size() != 2)
            FailLoad("mirror_mappings has an element that is not two strings.");
        m_mirrorMappings.emplace_back(JsonAsString(pair[0]), JsonAsString(pair[1]));
    }
}

std::string CHandFlip::FilterInputSourceName(const std::string& sPath) const {
    if (m_eDominantHand != vr::TrackedControllerRole_LeftHand) {
        LogWithLevel(LogLevel_Detail,
                     "FilterInputSourceName: m_eDominantHand(%d) != left.  skip:%s\n",
                     m_eDominantHand, sPath.c_str());
        return sPath;
    }
    // The pairs must come before the default flip, which would turn
    // "/user/hand/left/input/x/click" into ".../right/input/x/click" instead of
    // ".../right/input/a/click". The first pair that fits wins.
    for (const auto& [sFirst, sSecond] : m_mirrorMappings) {
        if (const auto flipped = SwapPrefix(sPath, sFirst, sSecond)) {
            LogWithLevel(LogLevel_Detail, "FilterInputSourceName: Explicit flip: %s::%s\n",
                         sPath.c_str(), flipped->c_str());
            return *flipped;
        }
    }
    if (const auto flipped = SwapPrefix(sPath, "/user/hand/right", "/user/hand/left")) {
        LogWithLevel(LogLevel_Detail, "FilterInputSourceName: Default flip: %s::%s\n",
                     sPath.c_str(), flipped->c_str());
        return *flipped;
    }
    LogWithLevel(LogLevel_Detail, "FilterInputSourceName: No flip: %s\n", sPath.c_str());
    return sPath;
}
