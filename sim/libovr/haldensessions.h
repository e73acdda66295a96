#pragma once

#include "outside/libovrtypes.h"

#include <cstdint>

// What both APIs do alike as sessions begin and end: the runtime, its compositor and its panel
// take part in each.

/// Ends every session, and the panel with them.
void HaldenShutdown();
/// The headset's panel is on from its first session until the runtime shuts down.
OvrResult_t HaldenCreateSession(OvrSession_t* pSession, uint64_t* pulAdapterLuid);
/// A session that is not live is left alone.
void HaldenDestroySession(OvrSession_t session);
