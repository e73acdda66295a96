#pragma once

// A render model being put together: the shapes of its moving parts, and the information file
// that names its components, places them and ties them to input paths. Lengths are in metres,
// angles in degrees; a device looks along -z with +y up.

#include "solid.h"

#include "tandril/deviceenums.h"
#include "vrcore/json.h"

#include <map>
#include <optional>
#include <string>

struct Model_t {
    std::map<std::string, CSolid> parts; ///< The components that have a shape.
    Json::Value components;
};

/// Turns by pitch about x, then yaw about y, then roll about z, each in degrees.
vr::HmdMatrix34_t At(const vr::HmdVector3_t& position, float flPitch = 0, float flYaw = 0,
                     float flRoll = 0);

/// A component without a shape: a place that applications ask for, such as "tip".
Json::Value& AddPlace(Model_t& model, const char* pchName, const vr::HmdVector3_t& origin,
                      float flPitch = 0);

/// Returns its motion, for the caller to complete.
Json::Value& AddMovingPart(Model_t& model, const char* pchName, const vr::HmdVector3_t& origin,
                           const char* pchMotion, const CSolid& solid);

/// A round cap that sinks into the controller when its input path's click is pressed. Untilted
/// it lies on top and sinks along -y; flTilt turns it about x.
void AddButton(Model_t& model, const char* pchName, const char* pchPath,
               std::optional<vr::EVRButtonId> eButton, const vr::HmdVector3_t& center,
               float flRadius, EPaint ePaint, float flTilt = 0);

/// A stick that tilts with pchPath's x and y and sinks when clicked.
void AddThumbstick(Model_t& model, const char* pchName, const char* pchPath,
                   const vr::HmdVector3_t& center, float flTilt = 0);

/// A blade that turns back about its pivot as pchPath's value grows.
void AddTrigger(Model_t& model, const char* pchName, const char* pchPath, int nLegacyAxis,
                const vr::HmdVector3_t& center, const vr::HmdVector3_t& halfSize, float flPitch,
                const vr::HmdVector3_t& pivot);

/// A pad on the side of the handle that is pushed in along the outward direction.
void AddSidePad(Model_t& model, const char* pchName, const char* pchPath, int nLegacyAxis,
                const vr::HmdVector3_t& center, const vr::HmdVector3_t& halfSize, float flPitch,
                float flOutward);

/// The places every controller has: the grip through the closed hand, the tip ahead of it and the
/// base at the bottom of the handle.
void AddControllerPlaces(Model_t& model, const vr::HmdVector3_t& grip, float flHandlePitch,
                         const vr::HmdVector3_t& tip, const vr::HmdVector3_t& base);

/// The whole shape as one OBJ file with the shared palette, in a folder named after the model.
bool WriteModel(const std::string& sFolder, const CSolid& solid);

/// Each part in a file of its own, and all together for those who draw no components.
bool WriteModel(const std::string& sFolder, const Model_t& model);
