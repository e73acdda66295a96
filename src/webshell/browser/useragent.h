#pragma once

#include <string>

/// What every view's requests name as their user agent: the engine, this system and its version.
std::string GetWebShellUserAgent();
