/*
 * Opens the compositor's events, queues fade requests for the system layer and signals overlay
 * vsyncs. Open must have succeeded before SendOverlayVSyncEvent, which uses the events without
 * checking them.
 */
#include "scenemixer/context/mixercontext.h"

#include "vrcore/tracing.h"

bool MixerEvents_t::Open() {
    const auto OpenInto = [](std::unique_ptr<IPC::IEvent>& pEvent, const CompositorEvent_t& event) {
        pEvent = event.Open();
        return pEvent != nullptr;
    };
    // Stops at the first event that fails to open, leaving the later pointers unset.
    return OpenInto(pNewFrame, k_newFrameEvent) && OpenInto(pNewPose, k_newPoseEvent) &&
           OpenInto(pNewTextureSetState, k_newTextureSetStateEvent) &&
           OpenInto(pOverlayVsync, k_overlayVsyncEvent) &&
           OpenInto(indexedOverlayVsync[0], k_indexedOverlayVsyncEvents[0]) &&
           OpenInto(indexedOverlayVsync[1], k_indexedOverlayVsyncEvents[1]);
}

void CMixerContext::SetSceneAlphaTarget(float flTarget) {
    Json::Value message;
    message["type"] = "set_scene_alpha_target";
    message["target"] = flTarget;
    m_systemLayerOutbox.Send(std::move(message));
}

void CMixerContext::FadeGrid(float flSeconds, bool bFadeIn) {
    m_systemLayerOutbox.Send(BuildFadeGridMessage(flSeconds, bFadeIn));
}

void CMixerContext::FadeToColor(float flSeconds, const vr::HmdColor_t& color, EFadeType eType) {
    m_systemLayerOutbox.Send(BuildFadeToColorMessage(flSeconds, color, eType));
}

void CMixerContext::SendOverlayVSyncEvent() {
    events.pOverlayVsync->Set();

    const auto pState = compositorState.Lock();
    // The published index names the event that is reset here and set by the next call. With index
    // 0, event 0 is reset and event 1 set; the next call publishes 1 and sets event 0. The lock is
    // held throughout, so whoever takes it sees index and events in step.
    pState->unOverlayVsyncIndex = m_unOverlayVsyncIndex;
    EtwWriteStringF("[Compositor] SendOverlayVSyncEvent[%d]", m_unOverlayVsyncIndex);
    events.indexedOverlayVsync[m_unOverlayVsyncIndex]->Reset();
    m_unOverlayVsyncIndex ^= 1;
    events.indexedOverlayVsync[m_unOverlayVsyncIndex]->Set();
}
