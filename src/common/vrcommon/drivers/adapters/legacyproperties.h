#pragma once

#include "tandril/legacy/driverdevice.h"
#include "tandril/propertyaccessor.h"

/// Asks the device for every property that existed in its day, and writes each value or error to
/// the device's container.
void CopyLegacyProperties(vr::ITrackedDeviceServerDriver_004& device,
                          const vr::CPropertyAccessor& properties,
                          vr::TrackedDeviceIndex_t unDevice);

std::string ReadLegacyString(vr::ITrackedDeviceServerDriver_004& device,
                             vr::ETrackedDeviceProperty eProperty,
                             vr::ETrackedPropertyError* peError);
