/*
 * Parses the headset's network test text and picks a bandwidth from it. The text is cut at ';'
 * into items, each item at ':' into a bandwidth and its ping samples, and those at ','. Items are
 * judged in order and a later passing one replaces an earlier one, while the share of slow samples
 * is summed over the items read. A malformed item ends the loop but keeps what was selected so
 * far.
 */
#include "tethra/driver_tethra/devices/trlnetworktest.h"

#include "vrcore/log.h"

#include <charconv>
#include <string>
#include <vector>

namespace {

constexpr float k_flDefaultBandwidth = 10;
constexpr size_t k_unMinSamples = 10;

// Returns at least one part, since empty text yields one empty string; "a;" yields "a" and "".
std::vector<std::string> Split(std::string_view svText, char chSeparator) {
    std::vector<std::string> parts;
    size_t unStart = 0;
    while (true) {
        const size_t unEnd = svText.find(chSeparator, unStart);
        parts.emplace_back(svText.substr(unStart, unEnd - unStart));
        if (unEnd == std::string_view::npos)
            return parts;
        unStart = unEnd + 1;
    }
}

// Text that does not start with a number leaves the 0, which the sample loop then skips.
float ToFloat(const std::string& sText) {
    float flValue = 0;
    std::from_chars(sText.data(), sText.data() + sText.size(), flValue);
    return flValue;
}

} // namespace

TRLNetworkTestResult_t TRLSelectNetworkTestBandwidth(std::string_view svText) {
    std::vector<std::string> items = Split(svText, ';');
    if (svText.empty() || items.empty()) {
        LogInfo("Invalid network test; no;\n");
        return {false, k_flDefaultBandwidth, 0};
    }
    const std::vector<std::string> head = Split(items[0], '=');
    if (head.size() != 2) {
        LogInfo("Invalid network test; no = on first.\n");
        return {false, k_flDefaultBandwidth, 0};
    }
    LogInfo("Client Network Test Result: %s\n", head[0].c_str());
    // With its prefix removed, the first item has the same form as the others.
    items[0] = head[1];

    float flSelected = k_flDefaultBandwidth;
    size_t unPositive = 0, unAbove60 = 0;
    for (size_t unItem = 0; unItem < items.size(); ++unItem) {
        LogInfo("\t%s\n", items[unItem].c_str());
        const std::vector<std::string> parts = Split(items[unItem], ':');
        if (parts.size() != 2) {
            LogInfo("Warning on network test item #%d (No:)\n", static_cast<int>(unItem));
            // The result still counts as valid. The empty item after a trailing ';' ends here too.
            break;
        }
        const std::vector<std::string> samples = Split(parts[1], ',');
        if (samples.size() < k_unMinSamples) {
            LogInfo("Warning on network test item #%d (Insufficient ping tests)\n",
                    static_cast<int>(unItem));
            break;
        }
        size_t unItemPositive = 0, unBelow20 = 0, unItemAbove60 = 0;
        for (const std::string& sSample : samples) {
            const float flMs = ToFloat(sSample);
            if (!(flMs > 0))
                continue;
            ++unItemPositive;
            unBelow20 += flMs < 20;
            unItemAbove60 += flMs > 60;
        }
        unPositive += unItemPositive;
        unAbove60 += unItemAbove60;
        // With 10 positive samples at least 9 must be below 20 and none above 60; with 30, at
        // least 25 and at most one.
        if (unItemPositive > 0 && unBelow20 > 0.8 * unItemPositive &&
            unItemAbove60 < 0.04 * unItemPositive)
            flSelected = ToFloat(parts[0]);
    }
    const float flRatio = unPositive ? static_cast<float>(unAbove60) / unPositive : 0;
    LogInfo("Bandwidth Selected: %f; Ratio above 60ms: %f\n", flSelected, flRatio);
    return {true, flSelected, flRatio};
}
