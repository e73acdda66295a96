#pragma once

#include "gpu/device.h"

#include <optional>

/// The adapter that the system says drives the headset. Empty, with the first message logged,
/// when the system names none; with the second when the layer does not list it.
std::optional<gpu::AdapterDesc_t> FindHeadsetAdapter(const char* pchIndexError,
                                                     const char* pchAdapterError);

/// A device of its own on that adapter; null, logged, when it cannot be made.
gpu::CRef<gpu::IDevice> CreateHeadsetDevice(const gpu::AdapterDesc_t& adapter);
