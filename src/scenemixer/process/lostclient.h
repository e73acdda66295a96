#pragma once

#include "scenemixer/process/clientcontext.h"
#include "scenemixer/process/mixerparts.h"

/// Takes back what a client held: screenshot hooks, GPU objects, overrides and the scene focus,
/// which passes to unFallbackFocus (0 for nobody).
void ClearUpAfterClient(const MixerParts_t& parts, const CSceneMixerClientContext& client,
                        uint32_t unFallbackFocus);
