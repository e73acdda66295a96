#pragma once

#include <optional>
#include <string>

/// Writes the named set of other makers' device models into sFolder, one folder per model.
/// Nothing for a name that is no set; else whether every file was written.
///
///   "tethra"            the streamed controllers and the hand tracker's marker
///   "halden"            the outside maker's Touch-style controllers and tracking cameras
///   "veyra_controller"  the two halves of the Veyra controller
std::optional<bool> WriteDeviceModelSet(const std::string& sSet, const std::string& sFolder);
