/*
 * Reads what the server shares: a controller type's input profile, parsed from JSON afresh on each
 * call, and the tracking state, taken without a lock.
 */
#include "appcore/input/inputservices.h"

#include "appcore/connection/appcore.h"
#include "appcore/system/systemcontext.h"
#include "vrcore/json.h"

Json::Value InputServices_t::GetInputProfile(const std::string& sControllerType) const {
    Json::Value profile;
    const std::string sPath = "/controller_type/" + sControllerType + "/input_profile";
    // An empty text skips the parser and leaves the profile null.
    if (const std::string sText = Paths().GetString(vr::k_ulRootPathContainer, sPath);
        !sText.empty())
        Json_ParseString(sText, profile);
    return profile;
}

const TrackingState_t& InputServices_t::PeekTracking() const {
    return CTrackingLock::OrEmpty(connection.GetTrackingState().GetUnlocked());
}
