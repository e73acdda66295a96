#pragma once

#include "tandril/deviceenums.h"
#include "vrcommon/input/inputprofile.h"

// What an input profile gets for the members that its file leaves out.

/// What a device says about itself.
struct ProfileDevice_t {
    vr::ETrackedDeviceClass eClass;
    std::string sTrackingSystem;
    std::string sResourceRoot;
    std::string sControllerType;
    std::span<const ProfileComponent_t> components;
};

/// Writes the member only when it is absent.
void SetProfileDefault(Json::Value& object, const char* pchKey, Json::Value value);

/// Also marks in each input source which components the device really has.
void ApplyDeviceProfileDefaults(Json::Value& profile, const ProfileDevice_t& device);

void ApplyGeneralProfileDefaults(Json::Value& profile);
