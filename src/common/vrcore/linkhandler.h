#pragma once

#include "os/error.h"

#include <string>

/// Has this user's desktop open "lumetra://" links with the link handler of the runtime whose
/// programs lie in the folder: the start-up helper and the status app do so for their own.
os::CStatus RegisterLinkHandler(const std::string& sProgramFolder);
