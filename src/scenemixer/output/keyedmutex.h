#pragma once

#include "gpu/context.h"

/// How long the compositor waits for another process before it goes on without the mutex.
inline constexpr std::chrono::milliseconds k_keyedMutexTimeout{10};

/// Takes key 0 and traces a failure. True when the device owns the mutex afterwards, as it also
/// does when the last owner died.
bool AcquireKeyedMutex(gpu::IKeyedMutex& mutex);

/// Releases with key 0 and traces a failure.
void ReleaseKeyedMutex(gpu::IKeyedMutex& mutex);

/// Copies texel (0, 0), which orders whoever reads the destination behind the work on the source.
void CopyFirstTexel(gpu::IContext& context, gpu::ITexture& destination, gpu::ITexture& source);
