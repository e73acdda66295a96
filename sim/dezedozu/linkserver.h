#pragma once

// The started link: it serves the five sockets until it is told to stop. First-generation
// messages are answered for the link box; firmware requests and second-generation commands act
// on the station simulator's stations.

#include "dezedozu/settings/linksettings.h"

namespace dezedozu {

/// Returns when SIGTERM or SIGINT arrives; 1 when a socket could not be served. What it receives
/// is recorded in its folder, and in sServiceLog when that is not empty.
int ServeLink(const std::string& sFolder, const LinkSettings_t& settings,
              const std::string& sServiceLog);

} // namespace dezedozu
