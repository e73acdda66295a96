/*
 * Maps earlier signatures onto the latest interface by filling in the arguments they lack, and
 * splits one overloaded call in two.
 */
#include "appcore/adapters/conversions/quarnprivate.h"

#include "appcore/adapters/latest.h"
#include "vrcore/strings.h"

namespace vr::adapters {

bool NotifyAppLaunchEvent_002(uint32_t unAppId, const char* pchEvent, void* pState) {
    IVRQuarnPrivate& store = Latest<IVRQuarnPrivate>();
    // The name is compared without regard to case, and a null name takes the notification path,
    // where the unchanged pointers are passed on.
    if (!StringEqualsIgnoreCase(EmptyIfNull(pchEvent), "ShouldKillTheaterProcessHack")) {
        store.NotifyAppLaunchEvent(unAppId, pchEvent, static_cast<const char*>(pState), nullptr);
        return false;
    }
    const bool bKill = store.ShouldKillTheaterPancakeProcess(unAppId);
    // The answer is returned in any case, so pState may be null here.
    if (pState)
        *static_cast<bool*>(pState) = bKill;
    return bKill;
}

bool PollNextEvent_024(VREvent_t* pEvent, uint32_t unEventSize, uint32_t* punCursor) {
    return Latest<IVRQuarnPrivate>().PollNextEvent(pEvent, unEventSize, punCursor, nullptr);
}

EVROverlayError TriggerLaserMouseHapticPreset_016(VROverlayHandle_t ulOverlay,
                                                  ELaserMouseHapticPreset ePreset) {
    return Latest<IVRQuarnPrivate>().TriggerLaserMouseHapticPreset(ulOverlay, ePreset, 0);
}

} // namespace vr::adapters
