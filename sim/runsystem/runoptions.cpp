/*
 * Turns the arguments into RunOptions_t, starting from the struct's defaults. Parse hands one
 * option and its value at a time to ApplyOption until it meets "--", and takes what follows as the
 * program. The first pair that is refused ends the parse with the usage text and no options.
 */
#include "runsystem/runoptions.h"

#include "vrcore/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr char k_pchUsage[] =
    "Usage: scripts/run [--tethra | --halden] [--base-stations] "
    "[--station-radio external|linkbox] [--controller-cable] [--seconds N] [--picture FILE] "
    "[--set SECTION.KEY=VALUE]... [-- PROGRAM ARG...]\n";

std::optional<double> ParseNumber(std::string_view svText) {
    double flValue = 0;
    const auto [pchEnd, eError] = std::from_chars(svText.begin(), svText.end(), flValue);
    // from_chars stops at the first character that does not fit, so 5s reads as 5 and is refused
    // for its rest. It also reads inf and nan, which isfinite turns away.
    if (eError != std::errc() || pchEnd != svText.end() || !std::isfinite(flValue))
        return std::nullopt;
    return flValue;
}

Json::Value ParseSettingValue(const std::string& sText) {
    if (sText == "true" || sText == "false")
        return sText == "true";
    const std::optional<double> flNumber = ParseNumber(sText);
    return flNumber ? Json::Value(*flNumber) : Json::Value(sText);
}

/// An application's section has dots in its name, so the last dot is the one that separates.
bool AddSetting(Json::Value& settings, const std::string& sAssignment) {
    const size_t unEquals = sAssignment.find('=');
    // The search runs back from the equals sign, so a dot in the value does not count: a.b.c=1.5
    // gives section a.b, key c and value 1.5.
    const size_t unDot = sAssignment.rfind('.', unEquals);
    // An empty section or key is refused; an empty value is not, and is stored as an empty string.
    if (unEquals == std::string::npos || unDot == std::string::npos || unDot == 0 ||
        unDot + 1 == unEquals) {
        return false;
    }
    settings[sAssignment.substr(0, unDot)][sAssignment.substr(unDot + 1, unEquals - unDot - 1)] =
        ParseSettingValue(sAssignment.substr(unEquals + 1));
    return true;
}

bool ApplyOption(RunOptions_t& options, const std::string& sOption, const std::string& sValue) {
    if (sOption == "--seconds") {
        options.flSeconds = ParseNumber(sValue);
        // An empty optional compares less than 0, so text that is no number fails here together
        // with zero and negatives.
        return options.flSeconds > 0;
    }
    if (sOption == "--wait-for-headset") {
        options.flHeadsetSeconds = ParseNumber(sValue);
        return options.flHeadsetSeconds > 0;
    }
    if (sOption == "--picture") {
        options.sPictureFile = sValue;
        return !sValue.empty();
    }
    return sOption == "--set" && AddSetting(options.settings, sValue);
}

} // namespace

std::optional<RunOptions_t> RunOptions_t::Parse(std::span<const std::string> arguments) {
    RunOptions_t options;
    for (; !arguments.empty() && arguments[0] != "--"; arguments = arguments.subspan(2)) {
        if (arguments.size() < 2 || !ApplyOption(options, arguments[0], arguments[1])) {
            std::fprintf(stderr, "Bad option or value: %s\n%s", arguments[0].c_str(), k_pchUsage);
            return std::nullopt;
        }
    }
    // A lone "--" leaves the default program in place.
    if (arguments.size() > 1)
        options.program.assign(arguments.begin() + 1, arguments.end());
    return options;
}
