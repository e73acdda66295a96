#pragma once

#include "os/error.h"

#include <functional>
#include <string>
#include <string_view>

namespace os {

/// The owner-only folder that makes a set of processes one running system: its sockets, locks and
/// shared objects all live there. It is made when missing, and refused when it is another user's.
CResult<std::string> GetRunFolder();

/// The run folder that a process of this user has under the given environment. Touches no file.
std::string ChooseRunFolder(const std::function<std::string(const char*)>& getVariable);

/// The file name in the run folder for an object's name, which may be long and hold any character.
std::string RunFileName(std::string_view sName, std::string_view sExtension);

} // namespace os
