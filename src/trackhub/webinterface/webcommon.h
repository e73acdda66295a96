#pragma once

#include "vrcore/paths.h"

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
