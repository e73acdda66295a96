#pragma once

#include "vrcommon/input/actionbindingcategory.h"

#include <string>

// Keys in an application's settings section. They remember, per controller type and category,
// which binding the user chose. The unknown category gives the key that all categories share.

std::string BuildAutosaveBindingUrl(std::string_view svControllerType,
                                    EActionBindingCategory eCategory);
std::string BuildCurrentBindingUrl(std::string_view svControllerType,
                                   EActionBindingCategory eCategory);
std::string BuildPreviousBindingUrl(std::string_view svControllerType,
                                    EActionBindingCategory eCategory);
std::string BuildNeedToUpdateAutosaveKey(std::string_view svControllerType,
                                         EActionBindingCategory eCategory);

/// With an item's id after it, names a binding that is shared through the store.
inline constexpr std::string_view k_svCraftyardUrlPrefix = "vr-input-craftyard://";

bool IsCraftyardUrl(std::string_view svUrl);

/// 0 when the URL names no item.
uint64_t GetCraftyardItemIdFromUrl(std::string_view svUrl);

/// "<app key>_<controller type>.json". Both come from outside: empty when either holds a path
/// separator or a terminator.
std::string GetBindingFileName(std::string_view svAppKey, std::string_view svControllerType);

/// The user's own copy of a binding, among the documents. Empty when the file can have no name.
std::string GetUserBindingFilePath(std::string_view svAppKey, std::string_view svControllerType);
