#pragma once

#include "hubctl/options.h"

/// Strings first, then numbers, then booleans. A write that fails is printed, and the later
/// writes and commands still run.
Outcome WriteSettings(const Options_t& options);

/// Whether a write of this run failed: the tool then ends with 1, whatever ran after it.
bool HasFailedSettingWrite();

/// A setting that cannot be read prints nothing.
Outcome ReadSettings(const Options_t& options);
