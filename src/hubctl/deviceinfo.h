#pragma once

#include "hubctl/options.h"
#include "tandril/deviceenums.h"

Outcome PrintInfo(const Options_t& options);
Outcome PrintProperty(const Options_t& options);
Outcome DumpSensors(const Options_t& options);
Outcome DumpSensorsToMaya(const Options_t& options);
Outcome ShowModels(const Options_t& options);

/// A product id of 0 is any product. Needs no connection.
void PrintUsbPresence(uint16_t usVendorId, uint16_t usProductId);

/// One line for each button of the mask.
void PrintButtonNames(uint64_t ulMask, const char* pchIndent);
vr::EVRControllerAxisType GetAxisType(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis);
