/*
 * Turns volume callbacks of the audio devices into events in the queue. The object registers
 * itself on construction and unregisters before it shuts the audio devices down, so callbacks fall
 * between the two.
 */
#include "trackhub/core/audioevents.h"

using namespace vr;

namespace {

struct FlowEvents_t {
    EAudioFlow eFlow;
    EVREventType eVolumeEvent;
    EVREventType eMuteEvent;
};

constexpr FlowEvents_t k_flows[] = {
    {EAudioFlow::Playback, VREvent_Audio_PlaybackVolumeChanged, VREvent_Audio_PlaybackMuteChanged},
    {EAudioFlow::Recording, VREvent_Audio_RecordingVolumeChanged,
     VREvent_Audio_RecordingMuteChanged},
};

} // namespace

CAudioEvents::CAudioEvents(CEventQueue& events) : m_events(events) {
    VRAudioDevices_Init();
    VRAudioDevices()->RegisterVolumeCallback(this);
}

CAudioEvents::~CAudioEvents() {
    VRAudioDevices()->UnregisterVolumeCallback(this);
    VRAudioDevices_Shutdown();
}

void CAudioEvents::OnAudioVolumeChanged(const std::string& sId, float flVolume, bool bMuted) {
    for (const FlowEvents_t& flow : k_flows) {
        // Other devices are ignored. The loop goes on after a match, since one id could be the
        // default of both flows.
        if (sId != VRAudioDevices()->GetDefaultDeviceId(flow.eFlow))
            continue;
        VREventData_t volume{};
        volume.flVolume = flVolume;
        m_events.QueueEvent(flow.eVolumeEvent, k_unTrackedDeviceIndexInvalid, volume);
        // The callback does not say which of the two values changed, so both events are queued
        // each time.
        VREventData_t mute{};
        mute.bMuted = bMuted;
        m_events.QueueEvent(flow.eMuteEvent, k_unTrackedDeviceIndexInvalid, mute);
    }
}
