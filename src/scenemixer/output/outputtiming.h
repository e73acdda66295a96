#pragma once

#include <atomic>

/// In seconds. The render thread writes them, but for the debug commands; any thread reads.
struct OutputTiming_t {
    std::atomic<float> flFramePeriod = 0.0f;
    std::atomic<float> flSecondsFromVsyncToPhotons = 0.0f;
    std::atomic<float> flSecondsFromPhotonsToVblank = 0.0f;
    /// Added to every prediction: a display redirect's latency, or what a debug command set.
    std::atomic<float> flDisplayRedirectLatency = 0.0f;
    std::atomic<float> flVSyncToFlipSeconds = 0.0f; ///< 0 where the display does not tell.

    /// Reads the headset's vsync-to-photons time again; the frame period stands in for it.
    void RefreshSecondsFromVsyncToPhotons();

    /// Reads all three latencies from the headset and from a display redirect.
    void ReadLatencies();
};
