/*
 * Answers controller polls and sends haptic pulses, asking legacy input first and falling back to
 * the shared tracking block or the server. A poll yields the state together with its time, and
 * that time selects the pose, so that buttons and pose belong to the same moment. Pulses that
 * reach the fallback are thinned out for each device and axis before they are sent.
 */
#include "appcore/system/systemcontrollers.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "vrcommon/sharedstate/hapticpulse.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <cstring>

using namespace vr;

// The index must be in range already, as it is used on the shared array unchecked.
ILegacyInputPeer::TimedState_t CSystemControllers::ReadState(TrackedDeviceIndex_t unDevice) const {
    if (ILegacyInputPeer* pLegacyInput = m_context.peers.pLegacyInput) {
        if (const auto timed = pLegacyInput->GetControllerState(unDevice))
            return *timed;
    }
    // The temporary lock lasts to the end of this statement, so the sample is copied whole.
    const ControllerSample_t sample = m_context.LockTracking()->controllers[unDevice];
    return {sample.state, TicksToSecondsSinceStart(sample.nTicks)};
}

bool CSystemControllers::GetControllerStateInternal(ETrackingUniverseOrigin eOrigin,
                                                    TrackedDeviceIndex_t unDevice,
                                                    VRControllerState_t* pState,
                                                    uint32_t unStateSize,
                                                    TrackedDevicePose_t* pPose) const {
    if (unDevice >= k_unMaxTrackedDeviceCount || !pState)
        return false;
    // Clearing comes before the remaining checks, so a disconnected device or blocked input leaves
    // no old buttons behind.
    std::memset(pState, 0, unStateSize);

    auto [state, flTime] = ReadState(unDevice);
    if (!m_context.PeekTracking().devices[unDevice].bConnected || !m_context.IsInputAvailable())
        return false;
    // Neither press nor touch of the system button reaches an ordinary application, unless the
    // event ring says that all get it.
    if (!m_context.IsSystemButtonSentToAll() && !m_context.bIsCompositor) {
        state.ulButtonsPressed &= ~ButtonMask(k_EButton_System);
        state.ulButtonsTouched &= ~ButtonMask(k_EButton_System);
    }

    if (pPose)
        *pPose = m_poses.GetPastPose(eOrigin, flTime, unDevice);
    // On a size mismatch the call still succeeds, and the pose is still filled in.
    if (unStateSize == sizeof(state))
        *pState = state;
    return true;
}

void CSystemControllers::TriggerHapticPulse(TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                                            uint16_t usMicroseconds) {
    ILegacyInputPeer* pLegacyInput = m_context.peers.pLegacyInput;
    if (pLegacyInput && pLegacyInput->TriggerHapticPulse(unDevice, unAxis, usMicroseconds))
        return;
    if (unDevice >= k_unMaxTrackedDeviceCount || unAxis >= k_unControllerStateAxisCount)
        return;

    std::atomic<int64_t>& nLastTicks = m_pulseTicks[unDevice][unAxis];
    const int64_t nNow = GetTicks();
    // A dropped pulse does not move the stored time. With pulses at 0, 3 and 6 ms the second is
    // dropped and the third goes out, so a steady stream is thinned and not silenced.
    if (nNow - nLastTicks < k_nShortestPulseIntervalTicks)
        return;
    nLastTicks = nNow;

    LogVerboseHaptic("HAPTICDEBUG %s:%d device: 0x%x\t axis: 0x%x\t duration: %u us\n", __FILE__,
                     __LINE__, unDevice, unAxis, usMicroseconds);
    CVRMsg_TriggerHapticPulse request;
    request.set_device_index(unDevice);
    request.set_axis_id(unAxis);
    request.set_duration_us(usMicroseconds);
    m_context.connection.SendMessage<VRMsg_TriggerHapticPulse>(request);
}
