#pragma once

#include "lattice/framerategovernor.h"

/// Paces frames as the scene application's section of the settings says.
class CVRFramerateGovernor final : public lattice::IFramerateGovernor {
public:
    void OnFrameTiming(uint64_t, const lattice::FrameTiming_t*) override;
    int32_t GetAdditionalFramesToPredict() override { return m_nFramesToPredict; }
    int32_t GetFramesToThrottle() override { return m_nFramesToThrottle; }

private:
    int32_t m_nFramesToPredict = 0;
    int32_t m_nFramesToThrottle = 0;
};
