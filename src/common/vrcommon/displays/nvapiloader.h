#pragma once

#include "outside/nvapi.h"

/// The driver interface's entry point for that identifier, resolved once for the process. Null
/// where the library or the entry point is missing. For any thread.
void* NvAPI_QueryEntry(ENvAPIInterface eInterface);

template <typename Function>
Function NvAPI_Entry(ENvAPIInterface eInterface) {
    return reinterpret_cast<Function>(NvAPI_QueryEntry(eInterface));
}
