#pragma once

#include "outside/openxr.h"

#include <map>
#include <optional>
#include <set>
#include <string>

class CQxrInstance;

inline constexpr char k_pchTrackerProfile[] = "/interaction_profiles/htc/vive_tracker_htcx";

/// A kind of device, with what an application may bind on it.
struct InteractionProfile_t {
    bool IsLegalInputPath(const std::string& sBinding) const {
        return legalTypes.contains(sBinding);
    }
    bool Accepts(const std::string& sBinding, XrActionType eType) const;

    std::string sPath;
    std::string sControllerType; ///< The input system's name for it; empty when it has none.
    std::map<std::string, std::set<XrActionType>> legalTypes;
};

/// As that instance's extensions make it. Nothing for one that they do not offer.
std::optional<InteractionProfile_t> FindInteractionProfile(const CQxrInstance& instance,
                                                           const std::string& sPath);

/// Whether the path has the form of a profile's, and names a vendor of whom no profile is known.
bool IsProfileOfUnknownVendor(std::string_view svPath);
