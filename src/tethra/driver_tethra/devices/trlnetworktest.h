#pragma once

#include <string_view>

/// The bandwidth that the headset's network test found usable: the last item whose ping samples
/// were mostly low. Text: "result=bandwidth:ms,ms,...;bandwidth:ms,...". The default is 10.
struct TRLNetworkTestResult_t {
    bool bValid;
    float flSelected;
    float flRatioAbove60;
};

TRLNetworkTestResult_t TRLSelectNetworkTestBandwidth(std::string_view svText);
