#pragma once

#include "tandril/propertyids.h"

#include <vector>

/// Whether the property says which device this is. A restricted report holds only these.
bool IsDeviceIdentityProperty(vr::ETrackedDeviceProperty eProperty);

/// The properties of a device report, in the order in which it shows them.
std::vector<vr::ETrackedDeviceProperty> GetReportedDevicePropertyIds();
