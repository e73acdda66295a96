#pragma once

#include "outside/nvapi.h"

#include <cstdint>

// The load of the GPU that drives the headset, through the first GPU maker's driver interface.
// Each vendor's answer is kept for the process, none too, without a lock: for one thread.

/// The GPU that drives the first direct-mode display of that EDID vendor; null when none does.
NvAPIHandle_t GetPhysicalGpuForVendorDisplays(uint32_t unEdidVendorId);

/// How busy that GPU's bus interface is, from 0 to 1. False without such a GPU, or when its
/// driver does not tell.
bool GetGpuBusUtilization(uint32_t unEdidVendorId, float* pflUtilization);
