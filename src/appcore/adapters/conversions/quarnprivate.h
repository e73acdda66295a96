#pragma once

#include "tandril/quarnprivate.h"

namespace vr::adapters {

/// One event name makes this a question about the process `unAppId`, whose answer is also written
/// to the bool at `pState`. Otherwise `pState` is the state's text.
bool NotifyAppLaunchEvent_002(uint32_t unAppId, const char* pchEvent, void* pState);

bool PollNextEvent_024(VREvent_t* pEvent, uint32_t unEventSize, uint32_t* punCursor);
EVROverlayError TriggerLaserMouseHapticPreset_016(VROverlayHandle_t ulOverlay,
                                                  ELaserMouseHapticPreset ePreset);

} // namespace vr::adapters
