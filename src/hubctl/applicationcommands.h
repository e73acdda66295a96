#pragma once

#include "hubctl/options.h"

Outcome AddManifest(const Options_t& options);
Outcome DumpApplications(const Options_t& options);
Outcome RunPrelaunchCheck(const Options_t& options);

/// Makes this tool the default handler of a content type, and then restores the old one.
Outcome RunGameTheaterSample(const Options_t& options);
