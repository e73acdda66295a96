#pragma once

#include "drivers/halden/oculusstate.h"

#include <string>

/// The headset type of the runtime's description (EOvrHmdType); 0 before the first session.
int32_t GetHmdType(const COculusState& state);

/// The product name of the description, else "Unknown(vendor id, product id)".
std::string GetHmdModelName(const COculusState& state);
