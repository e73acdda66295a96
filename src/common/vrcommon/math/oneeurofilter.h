#pragma once

/// The One Euro filter: a low-pass whose cut-off rises with the signal's speed, so that it takes
/// the jitter out of slow movement and follows fast movement with little lag.
class COneEuroFilter {
public:
    /// The cut-offs are in Hz. Beta is what each unit of speed adds to the minimum cut-off.
    COneEuroFilter(float flMinCutoff, float flBeta, float flDerivativeCutoff) {
        SetParameters(flMinCutoff, flBeta, flDerivativeCutoff);
    }

    /// Keeps the state.
    void SetParameters(float flMinCutoff, float flBeta, float flDerivativeCutoff);

    /// The next sample passes unchanged, as the first one does.
    void Reset() { m_bFirstSample = true; }

    /// The rate is one over the seconds since the last sample.
    float Filter(float flRate, float flValue);

private:
    float m_flMinCutoff;
    float m_flBeta;
    float m_flDerivativeCutoff;

    bool m_bFirstSample = true;
    float m_flValue = 0;
    float m_flDerivative = 0;
};
