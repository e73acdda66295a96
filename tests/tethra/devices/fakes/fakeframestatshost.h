#pragma once

// The session as the frame statistics see it, with a clock and figures that the test sets.

#include "tethra/driver_tethra/session/itrlframestatshost.h"

#include <map>
#include <string>
#include <vector>

namespace fakes {

class CFrameStatsHost : public ITRLFrameStatsHost {
public:
    /// 0: the session has no frame period of its own.
    explicit CFrameStatsHost(int32_t nFramePeriod = 0) : nFramePeriodUs(nFramePeriod) {}

    uint32_t HeadsetToPcTime(uint32_t unHeadsetTime) const override {
        return unHeadsetTime - unHeadsetAheadUs;
    }
    int32_t GetRoundTrip() const override { return nRoundTripUs; }
    int32_t GetLatencyPeak() const override { return nLatencyPeak; }
    int32_t GetFramePeriod() const override { return nFramePeriodUs; }
    uint32_t GetPhaseReference() const override { return 0; }
    void WriteHeadsetPath(const char* pchPath, float flValue) override { paths[pchPath] = flValue; }
    void OnFrameShown(uint32_t unSubmitTime) override { shownSubmitTimes.push_back(unSubmitTime); }

    /// How far the headset's clock runs ahead of the PC's.
    uint32_t unHeadsetAheadUs = 0;
    int32_t nRoundTripUs = 0;
    int32_t nLatencyPeak = 0;
    int32_t nFramePeriodUs;
    std::map<std::string, float> paths;
    std::vector<uint32_t> shownSubmitTimes;
};

} // namespace fakes
