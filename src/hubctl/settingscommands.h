#pragma once

#include "hubctl/options.h"

/// Strings first, then numbers, then booleans. A write that fails is printed and noted as a
/// failed command, and the later writes and commands still run.
Outcome WriteSettings(const Options_t& options);

/// A setting that cannot be read prints nothing.
Outcome ReadSettings(const Options_t& options);
