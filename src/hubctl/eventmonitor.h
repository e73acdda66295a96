#pragma once

#include "hubctl/options.h"

Outcome ShowEventsUntilQuit(const Options_t& options);

/// Waits, with no system running, for a driver to ask for one; and starts it if the options say so.
Outcome RunWatchdogMode(const Options_t& options);
