#pragma once

#include "tandril/inputtypes.h"
#include "tandril/internal/appcoreinternal.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/sharedstate/trackingstate.h"

#include <json/value.h>

class CAppCore;
class CLocalizationManager;
class CRenderModelManager;

namespace vr {
class CVRSystemLatest;
}

/// The other objects of the client library that input works with.
struct InputServices_t {
    vr::CPathAccessor Paths() const { return vr::CPathAccessor(&paths); }
    vr::CPropertyAccessor Properties() const { return vr::CPropertyAccessor(&properties); }

    /// The container of the device at a path such as "/user/hand/left"; invalid without one.
    vr::PropertyContainerHandle_t FindDevice(vr::PathKey_t devicePath) const {
        return Paths().Get<uint64_t>(vr::k_ulRootPathContainer, devicePath);
    }
    std::string GetControllerType(vr::PropertyContainerHandle_t ulDevice) const {
        return Properties().GetString(ulDevice, vr::Prop_ControllerType_String);
    }
    /// As the server publishes it; null for a type that it does not know.
    Json::Value GetInputProfile(const std::string& sControllerType) const;
    /// For single words that need not agree with any other.
    const TrackingState_t& PeekTracking() const;

    CAppCore& connection;
    vr::IAppCoreInternal& core;
    vr::CVRSystemLatest& system;
    vr::IVRPaths& paths;
    vr::IVRProperties& properties;
    CRenderModelManager& renderModels;
    const CLocalizationManager& localization;
};
