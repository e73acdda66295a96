#pragma once

#include "gpu/context.h"

/// How long the compositor waits for another process before it goes on without the mutex.
inline constexpr std::chrono::milliseconds k_keyedMutexTimeout{10};

/// The same for a texture that another process hands over to be read or drawn into. A release
/// takes effect only once the releasing device's work has finished, and the Direct3D model leaves
/// that wait to the GPU: under load it takes well over the time above, and going on sooner races
/// that work. Only a process that has stopped keeps the compositor this long.
inline constexpr std::chrono::seconds k_handOverTimeout{1};

/// Takes key 0 and traces a failure. True when the device owns the mutex afterwards, as it also
/// does when the last owner died.
bool AcquireKeyedMutex(gpu::IKeyedMutex& mutex, gpu::Timeout_t timeout = k_keyedMutexTimeout);

/// Releases with key 0 and traces a failure.
void ReleaseKeyedMutex(gpu::IKeyedMutex& mutex);

/// Copies texel (0, 0), which orders whoever reads the destination behind the work on the source.
void CopyFirstTexel(gpu::IContext& context, gpu::ITexture& destination, gpu::ITexture& source);
