#pragma once

#include "tandril/applicationenums.h"
#include "tandril/chaperone.h"
#include "tandril/deviceenums.h"
#include "tandril/errors.h"
#include "tandril/eventtypes.h"
#include "tandril/initerror.h"
#include "tandril/inputenums.h"
#include "tandril/internal/systembehaviorflags.h"
#include "tandril/overlayenums.h"
#include "tandril/propertyids.h"

#include <string_view>

// The names of enumeration values, for logs, JSON and settings. A value without a name is described
// in a buffer that lasts until the same thread asks about another such value of that enumeration.

const char* EInputActionTypeToString(vr::EInputActionType eValue);
const char* EInputValueTypeToString(vr::EInputValueType eValue);
const char* EInputValueVisibilityToString(vr::EInputValueVisibility eValue);
const char* EVRScalarTypeToString(vr::EVRScalarType eValue);
const char* EVRScalarUnitsToString(vr::EVRScalarUnits eValue);
const char* EVRInputErrorToString(vr::EVRInputError eValue);
const char* ETrackedDeviceClassToString(vr::ETrackedDeviceClass eValue);
const char* ETrackedControllerRoleToString(vr::ETrackedControllerRole eValue);
const char* ETrackerRoleToString(vr::ETrackerRole eValue);
const char* EVRButtonIdToString(vr::EVRButtonId eValue);
const char* EVRControllerAxisTypeToString(vr::EVRControllerAxisType eValue);
const char* ETrackedPropertyErrorToString(vr::ETrackedPropertyError eValue);
const char* EVRApplicationTypeToString(vr::EVRApplicationType eValue);
const char* EVRApplicationErrorToString(vr::EVRApplicationError eValue);
const char* EVRSceneApplicationStateToString(vr::EVRSceneApplicationState eValue);
const char* EVRSettingsErrorToString(vr::EVRSettingsError eValue);
const char* ESceneMixerErrorToString(vr::ESceneMixerError eValue);
const char* EVROverlayErrorToString(vr::EVROverlayError eValue);
const char* VROverlayTypeToString(vr::VROverlayType eValue);
const char* EVRTrackedCameraErrorToString(vr::EVRTrackedCameraError eValue);
const char* EVRInitErrorToString(vr::EVRInitError eValue);
const char* EVRRenderModelErrorToString(vr::EVRRenderModelError eValue);
const char* ETrackedDevicePropertyToString(vr::ETrackedDeviceProperty eValue);
const char* PropertyTypeTagToString(vr::PropertyTypeTag eValue);
const char* EVREventTypeToString(vr::EVREventType eValue);

/// Empty for a value without a name.
const char* ChaperoneCalibrationStateName(vr::ChaperoneCalibrationState eState);
const char* SystemBehaviorFlagName(vr::ESystemBehaviorFlag eFlag);

/// The message for people where the error has one, else its name.
const char* EVRInitErrorToMessage(vr::EVRInitError eError);

// The reverse, ignoring ASCII case. An unknown name gives the value 0.

vr::EInputValueVisibility EInputValueVisibilityFromString(std::string_view sName);
vr::ETrackedControllerRole ETrackedControllerRoleFromString(std::string_view sName);
vr::ETrackedDeviceClass ETrackedDeviceClassFromString(std::string_view sName);
vr::ETrackerRole ETrackerRoleFromString(std::string_view sName);
