/*
 * Copies an event's data out of shared memory and makes its flags hold 0 or 1. The event's type is
 * looked up in a table that names the record its data carries, and a switch then corrects the
 * flags of that record alone. CEventRingReader::Read calls it on its own copy of a record, after
 * it has left the ring's lock.
 */
#include "vrcommon/sharedstate/eventdataflags.h"

#include "vrcore/ipc/sharedflag.h"

#include <algorithm>
#include <iterator>

using namespace vr;

namespace {

/// The records of the event data that hold flags.
enum class EFlaggedRecord { None, TouchPad, Process, RoomSetupStep, Muted };

// An event type whose data holds a flag needs an entry in the table below, or its flags are passed
// on as they were written.
struct FlaggedEvent_t {
    EVREventType eType;
    EFlaggedRecord eRecord;
};

/// The event types whose data is one of those records. Every other type carries none of them.
constexpr FlaggedEvent_t k_flaggedEvents[] = {
    {VREvent_TouchPadMove, EFlaggedRecord::TouchPad},
    {VREvent_InputFocusCaptured, EFlaggedRecord::Process},
    {VREvent_InputFocusReleased, EFlaggedRecord::Process},
    {VREvent_SceneApplicationChanged, EFlaggedRecord::Process},
    {VREvent_InputFocusChanged, EFlaggedRecord::Process},
    {VREvent_SceneApplicationUsingWrongGraphicsAdapter, EFlaggedRecord::Process},
    {VREvent_SceneAppPipeDisconnected, EFlaggedRecord::Process},
    {VREvent_Quit, EFlaggedRecord::Process},
    {VREvent_ProcessQuit, EFlaggedRecord::Process},
    {VREvent_QuitAcknowledged, EFlaggedRecord::Process},
    {VREvent_RoomSetupStep, EFlaggedRecord::RoomSetupStep},
    {VREvent_ProcessConnected, EFlaggedRecord::Process},
    {VREvent_ProcessDisconnected, EFlaggedRecord::Process},
    {VREvent_Compositor_ApplicationNotResponding, EFlaggedRecord::Process},
    {VREvent_Compositor_ApplicationResumed, EFlaggedRecord::Process},
    {VREvent_Audio_PlaybackMuteChanged, EFlaggedRecord::Muted},
    {VREvent_Audio_RecordingMuteChanged, EFlaggedRecord::Muted},
};

EFlaggedRecord FlaggedRecordOf(EVREventType eType) {
    // A type that is not in the table, even a damaged one, gives None, so its data stays a plain
    // copy.
    const auto found = std::ranges::find(k_flaggedEvents, eType, &FlaggedEvent_t::eType);
    return found == std::end(k_flaggedEvents) ? EFlaggedRecord::None : found->eRecord;
}

} // namespace

VREventData_t ReadSharedEventData(EVREventType eType, const VREventData_t& data) {
    // In place, since assigning a record would not keep the bytes between its fields.
    VREventData_t copy = CopySharedRecord(data);
    switch (FlaggedRecordOf(eType)) {
    case EFlaggedRecord::None:
        break;
    case EFlaggedRecord::TouchPad:
        MakeSharedFlagsSound(copy.touchPad, &TouchPadEventData_t::bFingerDown);
        break;
    case EFlaggedRecord::Process:
        // For VREvent_Quit, a bForced byte of 7 becomes 1, while the process record's other fields
        // keep what was written.
        MakeSharedFlagsSound(copy.process, &ProcessEventData_t::bForced,
                             &ProcessEventData_t::bConnectionLost);
        break;
    case EFlaggedRecord::RoomSetupStep:
        MakeSharedFlagsSound(copy.roomSetupStep, &RoomSetupStepEventData_t::bFlag);
        break;
    case EFlaggedRecord::Muted:
        // This flag is a member of the event data itself, so the whole copy is passed instead of a
        // record within it.
        MakeSharedFlagsSound(copy, &VREventData_t::bMuted);
        break;
    }
    return copy;
}
