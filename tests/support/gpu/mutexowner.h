#pragma once

#include "gpu/device.h"

#include <optional>

namespace support {

/// The process that owns the keyed mutex of a shared resource, as the handle's record in the run
/// folder names it; nothing while the mutex is free or abandoned, or when no process holds the
/// handle. An owner that is still releasing counts, since its release has not yet taken effect.
std::optional<uint32_t> FindMutexOwner(gpu::SharedHandle_t hShared);

} // namespace support
