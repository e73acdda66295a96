/*
 * Gathers the frame interval and photon delays from the output's timing, and asks the system
 * layer, if there is one, whether it waits for its scene graph.
 */
#include "scenemixer/frameloop/frameloop.h"

#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/systemlayer/systemlayer.h"

PhotonTiming_t FrameLoop_t::RefreshTiming() const {
    OutputTiming_t& timing = Device().GetTiming();
    // Comes first, because the sum below reads the refreshed delay.
    timing.RefreshSecondsFromVsyncToPhotons();
    return {
        .flFrameInterval = timing.flFramePeriod,
        .flVsyncToPhotons = timing.flSecondsFromVsyncToPhotons + timing.flDisplayRedirectLatency,
        .flPhotonsToVblank = timing.flSecondsFromPhotonsToVblank,
    };
}

bool FrameLoop_t::IsWaitingForSceneGraph() const {
    return pSystemLayer && pSystemLayer->IsWaitingForSceneGraph();
}
