/*
 * Resets the seated and standing zero poses when the headset goes from not worn to worn after a
 * long enough break. RunFrame gathers the sensor's reading and the time, and Update decides from
 * these and its own memory of the last call.
 */
#include "scenemixer/systemlayer/autocenter.h"

#include "tandril/chaperone.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

namespace vr {

namespace {

constinit const CLazyPathHandle g_proximity("/proximity");

} // namespace

void CAutoCenter::RunFrame() {
    IVRChaperone* pChaperone = vr_internal::VRChaperone();
    if (!pChaperone || !m_enabled.Get())
        return;
    const bool bWorn = IsHeadsetWorn(CPropertyAccessor(vr_internal::VRProperties()),
                                     CPathAccessor(vr_internal::VRPaths()));
    if (!Update(bWorn, GetSecondsSinceStart()))
        return;
    LogInfo("Headset put on. Resetting zero pose\n");
    for (const ETrackingUniverseOrigin eOrigin : {TrackingUniverseSeated, TrackingUniverseStanding})
        pChaperone->ResetZeroPoseForOrigin(eOrigin);
}

bool CAutoCenter::Update(bool bWorn, double flNow) {
    const bool bPutOn = bWorn && !m_bWorn;
    // This has to be worked out before m_flLastWorn is overwritten below. Last worn at 10 s, a
    // headset put on at 12 s is the same wearing, but at 14 s it is a new one. The first wearing
    // counts as after a break.
    const bool bAfterBreak = !m_flLastWorn || flNow - *m_flLastWorn > k_flRewearSeconds;
    m_bWorn = bWorn;
    if (bWorn)
        m_flLastWorn = flNow;
    return bPutOn && bAfterBreak;
}

bool CAutoCenter::IsHeadsetWorn(const CPropertyAccessor& properties, const CPathAccessor& paths) {
    const PathHandle_t ulProximity = g_proximity.Get();
    if (ulProximity == k_ulInvalidPathHandle)
        return false;
    InputValue_t value{};
    const PropertyInfo_t info =
        paths.Read(properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
                   ulProximity, &value, sizeof(value));
    // A failed read or a value of another type counts as not worn.
    return info.eError == TrackedProp_Success && info.unTag == k_unInputValuePropertyTag &&
           value.eType == InputValueType_Boolean && value.unBoolean != 0;
}

} // namespace vr
