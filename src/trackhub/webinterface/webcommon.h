#pragma once

#include "vrcore/paths.h"

#include <algorithm>
#include <string_view>

/// Where web pages find a resource: "{driver}/a.png" at "/driver/a.png", others under "/system".
inline std::string GetResourceUri(std::string_view svResourcePath) {
    std::string_view svRoot = "system";
    const size_t unClose = svResourcePath.find('}');
    if (svResourcePath.starts_with('{') && unClose != std::string_view::npos) {
        svRoot = svResourcePath.substr(1, unClose - 1);
        svResourcePath.remove_prefix(unClose + 1);
    }
    const std::string sRest = FixPathSlashes(svResourcePath, '/');
    return "/" + std::string(svRoot) + (sRest.starts_with('/') ? "" : "/") + sRest;
}

/// A NUL would end a name early wherever it is passed on as C text, and a line break would make
/// another line of a log: paths and names that the web interface takes hold no control characters.
inline bool HoldsControlCharacter(std::string_view svText) {
    return std::ranges::any_of(
        svText, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}
