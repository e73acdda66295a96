#pragma once

#include "outside/nvapi.h"

#include <optional>
#include <vector>

/// The driver interface's entry point for that identifier, resolved once for the process. Null
/// where the library or the entry point is missing. For any thread.
void* NvAPI_QueryEntry(ENvAPIInterface eInterface);

template <typename Function>
Function NvAPI_Entry(ENvAPIInterface eInterface) {
    return reinterpret_cast<Function>(NvAPI_QueryEntry(eInterface));
}

/// The displays of that EDID vendor that are in direct mode. Grows the list for as long as the
/// driver asks, up to 1024 entries, and asks twice before it takes "none" for an answer. Nothing on
/// any failure, which it logs where the driver asked for too much room.
std::optional<std::vector<NvAPIDisplayHandle_t>>
NvAPI_EnumerateDirectModeDisplays(uint32_t unVendorId);
