/*
 * Smooths a signal in two passes: the low-passed speed sets the cut-off with which the value
 * itself is then low-passed.
 */
#include "vrcommon/math/oneeurofilter.h"

#include "vrcommon/math/scalar.h"

namespace {

// The weight of the new sample grows with the cut-off; it is 1/2 where the rate equals 2 pi times
// the cut-off.
float LowPass(float flLast, float flSample, float flCutoff, float flRate) {
    const float flAlpha = 1 / (1 + flRate / (2 * k_flPi * flCutoff));
    return flAlpha * flSample + (1 - flAlpha) * flLast;
}

} // namespace

void COneEuroFilter::SetParameters(float flMinCutoff, float flBeta, float flDerivativeCutoff) {
    m_flMinCutoff = flMinCutoff;
    m_flBeta = flBeta;
    m_flDerivativeCutoff = flDerivativeCutoff;
}

float COneEuroFilter::Filter(float flRate, float flValue) {
    if (m_bFirstSample) {
        m_bFirstSample = false;
        m_flDerivative = 0;
        return m_flValue = flValue;
    }
    // Needs the previous output, so it runs before m_flValue is overwritten.
    m_flDerivative =
        LowPass(m_flDerivative, (flValue - m_flValue) * flRate, m_flDerivativeCutoff, flRate);
    const float flCutoff = m_flMinCutoff + m_flBeta * std::abs(m_flDerivative);
    return m_flValue = LowPass(m_flValue, flValue, flCutoff, flRate);
}
