#pragma once

#include "hubctl/options.h"

/// Strings first, then numbers, then booleans.
Outcome WriteSettings(const Options_t& options);

/// A setting that cannot be read prints nothing.
Outcome ReadSettings(const Options_t& options);
