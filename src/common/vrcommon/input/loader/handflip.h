#pragma once

#include "tandril/deviceenums.h"

#include <json/value.h>

#include <string>
#include <vector>

/// Moves the paths of a binding file, which is written for the right-handed, to the user's hands.
class CHandFlip {
public:
    /// The profile's "mirror_mappings" pair controls that have another name on the other hand. A
    /// flaw in them ends in FailLoad.
    CHandFlip(const Json::Value& inputProfile, const std::string& sControllerType,
              vr::ETrackedControllerRole eDominantHand);

    std::string FilterInputSourceName(const std::string& sPath) const;

private:
    vr::ETrackedControllerRole m_eDominantHand;
    std::vector<std::pair<std::string, std::string>> m_mirrorMappings;
};
