#pragma once

#include <json/value.h>

class CInputDevices;
class CControllerTypes;
struct InputServices_t;

/// An array that describes each device with input: its type, profile, paths and components.
Json::Value GetInputDevicesJson(const InputServices_t& services, CInputDevices& devices,
                                const CControllerTypes& types);
