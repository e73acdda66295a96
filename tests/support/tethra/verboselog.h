#pragma once

// The streaming driver's verbose log as a reader finds it: one JSON object whose top-level keys
// each stand on a line of their own after a tab.

#include <regex>
#include <string>
#include <vector>

namespace support {

/// In the order written, for a session with a headset device; without one, "eyeTracking",
/// "networkBandwidthTest" and "networkBandwidthTarget" are left out.
inline const std::vector<std::string> k_verboseLogKeys = {"logVersion",
                                                          "thisVersion",
                                                          "remoteVersion",
                                                          "nowUS",
                                                          "nowTS",
                                                          "deltaTimingLog",
                                                          "latencyLog",
                                                          "sPingHistogramv1",
                                                          "sAllTimePingHistogramSumOS",
                                                          "sAllTimePingHistogramSum",
                                                          "cPingHistogramv1",
                                                          "sRXFailHistogramv1",
                                                          "cRXFailHistogramv1",
                                                          "encTimeHistogramv1",
                                                          "inputDebugDigital",
                                                          "inputDebugAnalog",
                                                          "eyeTracking",
                                                          "soundData",
                                                          "networkBandwidthTest",
                                                          "networkBandwidthTarget",
                                                          "variables"};

/// The top-level keys of a verbose log, in the order written.
inline std::vector<std::string> VerboseLogTopLevelKeys(const std::string& sText) {
    static const std::regex k_key("^\\t\"([A-Za-z0-9]+)\" : ", std::regex::multiline);
    std::vector<std::string> keys;
    for (auto it = std::sregex_iterator(sText.begin(), sText.end(), k_key);
         it != std::sregex_iterator(); ++it)
        keys.push_back((*it)[1]);
    return keys;
}

} // namespace support
