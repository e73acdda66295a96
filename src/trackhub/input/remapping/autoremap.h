#pragma once

#include <json/forwards.h>

#include <string>

struct ControllerTypeInfo_t;

/// Rewrites a binding file for one controller type so that it uses the components of another. Its
/// "controller_type" is left to the caller. False, with a line in the log, when that type has no
/// layout for it or the file has no bindings.
///
/// For the authors of layouts, the last file is kept as it was before and after, in "openxr" under
/// the user's configuration folder.
bool AutoRemapBinding(const std::string& sFromType, const ControllerTypeInfo_t& toType,
                      Json::Value& binding);
